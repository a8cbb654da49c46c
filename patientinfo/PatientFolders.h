#pragma once
// Patient folders in the data path: where a patient's folder is, writing
// its "File.INI", the names and messages of a deleted patient's backup under
// "Deleted Patients", and the parameters that start the 3D program. The
// moves themselves are in PatientFolderMoves.
#include <set>
#include <string>
#include <vector>

#include "patientstore/PatientId.h"

class PatientRecord;

// path made absolute (against the current folder) with a trailing "/".
std::string AbsoluteFolderPath(const std::string& path);
// The folder of a patient: the data path made absolute, the name of the
// folder that the ID names in it regardless of letter case (the ID itself
// when there is none yet, PatientFolderNameIn), a "/".
std::string PatientDirectoryOf(const std::string& dataPath, const std::string& id);

// The names of the entries of the data path as the keys of the IDs they name
// (PatientIdKey); none for an empty or missing data path.
std::set<std::string> FoldedEntryNames(const std::string& dataPath);

// The first free name for id in the backup folder: id, "id (2)", "id (3)"...
std::string BackupFolderName(const std::string& backupFolder, const std::string& id);

enum class BackupResult { NoFolder, Moved, CannotCreateBackupFolder, CannotWrite, CannotMove };
// What a backup did, for its message and its undoing.
struct PatientFolderBackup {
    std::string folder;        // the patient's folder (no trailing "/")
    std::string movedTo;       // the folder it became, once moved
    std::string backupFolder;  // "Deleted Patients" in the data path
    bool madeBackupFolder = false; // "Deleted Patients" was made for it
    std::string unwritable;    // CannotWrite: the folder that cannot be written
    int error = 0;             // the system's reason of a failure
};
// The failure of a backup in words: the message, the folder and the reason.
std::string BackupFailureMessage(BackupResult result, const PatientFolderBackup& done);

// Makes the patient folder (one level) when missing and writes the record
// into its "File.INI". Throws vcl::Exception naming the folder and the
// system's reason when the folder cannot be made or written.
void WritePatientFolder(const std::string& folder, const PatientRecord& record);

// The arguments that start the 3D program on a folder ending in "/": -DX and
// the folder followed by "DX" (which the 3D program drops again). They reach
// it as they are, so the folder is the one opened whatever characters its
// patient's ID holds (quotes, backslashes, blanks, a leading "-").
std::vector<std::string> Vld3DArguments(const std::string& folder);
// The same as the parameter text a person reads: -DX and the folder followed
// by "DX", in double quotes (QuotedParameter, so that SplitParameters gives
// Vld3DArguments back).
std::string Vld3DParameters(const std::string& folder);
