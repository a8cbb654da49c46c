#pragma once
// The one Import command of both programs: model files go to the generic
// model import dialog, everything else is a patient archive whose chosen
// series are merged into the patient directory that the caller names.
#include <set>
#include <string>

#include "ImportReport.h"

namespace zelutil {
class ProgressCallback;
}

// The message for model files whose target directory does not exist.
std::string MissingPatientDirectoryMessage(const std::string& directory);

// Imports files (or, for an empty set, those chosen in the open dialog
// "Import 3D Models"). With allowModels, ".stl", ".ply" and ".obj" files (any
// case) are model files; every other file is an archive. Archives are
// imported under the progress window and reported in the import-result
// dialog; then the model files go to the model import dialog for the
// directory that targetDirectory gives for "" (a directory that does not
// exist is named in an error box and nothing is read). importDone is called when
// anything was imported. Throws zelutil::CanceledException when the archive
// import was cancelled or ended by an error it has already shown.
void ImportFiles(const std::set<std::string>& files, bool allowModels, PatientInfoCallback patientInfo,
                 TargetDirectoryCallback targetDirectory, ImportDoneCallback importDone, void* userData);

// Imports the archives under the progress window "Importing patients...";
// imported tells whether at least one was merged. Throws
// zelutil::CanceledException when the task was cancelled.
void ImportPatientArchives(const std::set<std::string>& archives, ImportErrorList& rows,
                           PatientInfoCallback patientInfo, TargetDirectoryCallback targetDirectory, void* userData,
                           bool& imported);

// The record that ImportPatientArchivesTask works on.
struct ImportPatientArchivesParams {
    std::set<std::string> Archives;
    ImportErrorList* Rows = nullptr;
    PatientInfoCallback PatientInfo = nullptr;
    TargetDirectoryCallback TargetDirectory = nullptr;
    void* UserData = nullptr;
    bool Imported = false;
    bool Canceled = false;
};
void ImportPatientArchivesTask(zelutil::ProgressCallback* progress, void* userData);

// The per-archive loop: one row per archive. A cancel request at the start
// of an archive's step throws zelutil::CanceledException; every other error
// of an archive becomes its failure row. Where archives go to the folders
// their IDs name (ArchivesGoToTheirPatientFolders), one refused for its ID
// gets its row before any dialog of it opens.
void ImportPatientArchiveList(const std::set<std::string>& archives, ImportErrorList* rows,
                              PatientInfoCallback patientInfo, TargetDirectoryCallback targetDirectory,
                              void* userData, bool* imported, zelutil::ProgressCallback* progress);
