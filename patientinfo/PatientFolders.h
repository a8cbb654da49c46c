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
// What a backup did, for its message and its undoing.
struct PatientFolderBackup {
    std::string folder;        // the patient's folder (no trailing "/")
    std::string movedTo;       // the folder it became, once moved
    std::string backupFolder;  // "Deleted Patients" in the data path
    bool madeBackupFolder = false; // "Deleted Patients" was made for it
    int error = 0;             // the system's reason of a failure
};
// Moves the patient's folder (when there is one) into "Deleted Patients",
// which is made when missing and removed again when the move fails.
BackupResult BackupPatientFolder(const std::string& dataPath, const std::string& id,
                                 PatientFolderBackup* done = nullptr);
// The failure of a backup in words: the message, the folder and the reason.
std::string BackupFailureMessage(BackupResult result, const PatientFolderBackup& done);

// Makes the patient folder (one level) when missing and writes the record
// into its "File.INI". Throws vcl::Exception naming the folder and the
// system's reason when the folder cannot be made or written.
void WritePatientFolder(const std::string& folder, const PatientRecord& record);

enum class RenameResult { NoOldFolder, NewExists, Renamed, Failed };
// Renames the folder of oldId to newId inside the data path. NewExists when
// newId has a folder already (whether or not oldId has one). error (when
// given) receives the system's reason of a failure.
RenameResult RenamePatientFolder(const std::string& dataPath, const std::string& oldId, const std::string& newId,
                                 int* error = nullptr);

// The parameter text that starts the 3D program on a folder ending in "/":
// -DX and the folder followed by "DX", in double quotes.
std::string Vld3DParameters(const std::string& folder);
