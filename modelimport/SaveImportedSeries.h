#pragma once
// The save task of the role dialog: the meshes are turned into the system's
// coordinate system and saved as a new series; when they fail the integrity
// tests the user is asked whether to abort or save them as they are.
#include <functional>
#include <string>

#include "patientstore/MeshCheck.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/SeriesSave.h"

namespace zelutil {
class ProgressCallback;
}

// Answers of the integrity question (the integrity dialog's results).
enum IntegrityAnswer : int {
    IntegrityCancel = 2, // the window was closed
    IntegrityAbort = 3,
    IntegrityRetry = 4,  // "Repair": test again with cancellable progress
    IntegrityIgnore = 5, // save as it is, untested
};

struct SaveImportedSeriesData {
    std::string PatientDirectory;
    SeriesInfo Series;
    NewMeshMap Meshes; // the caller's map; the task saves a reoriented copy
    ExternalCoordinateSystem System = VelderCoordinates;
    MeshCheckMode Mode = MeshCheckTest; // of the first attempt
    // Shows the question text and returns an IntegrityAnswer; null answers Abort.
    std::function<int(const std::string& question)> AskIntegrity;
    bool Success = false;
};

// The question shown with the integrity error's message.
std::string IntegrityQuestionText(const std::string& message);

// The task (userData: SaveImportedSeriesData). A cancel, an Abort or a closed
// question ends it with zelutil::CanceledException. Any other error, also one
// of the second attempt, is shown in an error box; Success stays false, and
// the series save leaves the patient directory as it was.
void SaveImportedSeriesTask(zelutil::ProgressCallback* progress, void* userData);
