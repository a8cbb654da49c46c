#pragma once
// Patient folders in the data path: where a patient's folder is, writing
// its "File.INI", the backup of a deleted patient's folder under "Deleted
// Patients", the rename of a folder when the ID changes, and the parameters
// that start the 3D program.
#include <string>

class PatientRecord;

// path made absolute (against the current folder) with a trailing "/".
std::string AbsoluteFolderPath(const std::string& path);
// The folder of a patient: the data path made absolute, the ID, a "/".
std::string PatientDirectoryOf(const std::string& dataPath, const std::string& id);

// The first free name for id in the backup folder: id, "id (2)", "id (3)"...
std::string BackupFolderName(const std::string& backupFolder, const std::string& id);

enum class BackupResult { NoFolder, Moved, CannotCreateBackupFolder, CannotMove };
// Moves the patient's folder (when there is one) into "Deleted Patients";
// movedTo (when given) receives the folder it became.
BackupResult BackupPatientFolder(const std::string& dataPath, const std::string& id,
                                 std::string* movedTo = nullptr);
// Moves a backed-up folder back to the patient's folder (a deletion that
// did not happen); false when it cannot.
bool RestorePatientFolder(const std::string& dataPath, const std::string& id, const std::string& backup);

// Makes the patient folder (one level) when missing and writes the record
// into its "File.INI". Throws vcl::Exception naming the folder and the
// system's reason when the folder cannot be made or written.
void WritePatientFolder(const std::string& folder, const PatientRecord& record);

enum class RenameResult { NoOldFolder, NewExists, Renamed, Failed };
// Renames the folder of oldId to newId inside the data path. NewExists when
// newId has a folder already (whether or not oldId has one).
RenameResult RenamePatientFolder(const std::string& dataPath, const std::string& oldId, const std::string& newId);

// The parameter text that starts the 3D program on a folder ending in "/":
// -DX and the folder followed by "DX", in double quotes.
std::string Vld3DParameters(const std::string& folder);
