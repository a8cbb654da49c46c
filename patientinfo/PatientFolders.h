#pragma once
// Patient folders in the data path: where a patient's folder is, the backup
// of a deleted patient's folder under "Deleted Patients", the rename of a
// folder when the ID changes, and the parameters that start the 3D program.
#include <string>

// path made absolute (against the current folder) with a trailing "/".
std::string AbsoluteFolderPath(const std::string& path);
// The folder of a patient: the data path made absolute, the ID, a "/".
std::string PatientDirectoryOf(const std::string& dataPath, const std::string& id);

// The first free name for id in the backup folder: id, "id (2)", "id (3)"...
std::string BackupFolderName(const std::string& backupFolder, const std::string& id);

enum class BackupResult { NoFolder, Moved, CannotCreateBackupFolder, CannotMove };
// Moves the patient's folder (when there is one) into "Deleted Patients".
BackupResult BackupPatientFolder(const std::string& dataPath, const std::string& id);

enum class RenameResult { NoOldFolder, NewExists, Renamed, Failed };
// Renames the folder of oldId to newId inside the data path. NewExists when
// newId has a folder already (whether or not oldId has one).
RenameResult RenamePatientFolder(const std::string& dataPath, const std::string& oldId, const std::string& newId);

// The parameter text that starts the 3D program on a folder ending in "/":
// -DX and the folder followed by "DX", in double quotes.
std::string Vld3DParameters(const std::string& folder);
