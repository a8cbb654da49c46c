#pragma once
// What the program that names an archive merge's target adds to the merge's
// one change of the patient folder: its own record of the patient and a note
// of its own, both under the folder's lock, and what it does once the change
// is on disk (or dropped). The import of vld hands its database record in
// this way, so that a kill at any moment leaves the folder and the record as
// before or as after.
#include <functional>
#include <set>
#include <string>

#include "MeshCheck.h"
#include "platform/DateTime.h"

namespace zelutil {
class ProgressCallback;
}

class PatientFolderChange;
class TPatientINI;

struct MergeRecordStep {
    // Under the folder's lock, with "File.INI" as it is now: the program's
    // record of the patient goes over it, before the archive's values do.
    std::function<void(TPatientINI& patient)> record;
    // More files of the same change.
    std::function<void(PatientFolderChange& change)> stage;
    // After the change is on disk.
    std::function<void()> committed;
    // After the merge failed or was refused: nothing of it took effect.
    std::function<void()> dropped;
};

// The step of the next merge into targetDirectory, handed over by whoever
// names that target (the import's target callback) and taken by the import
// right before it merges. A step set again for the same target replaces it.
void SetMergeRecordStep(const std::string& targetDirectory, MergeRecordStep step);
// The step set for targetDirectory (empty when none), which is then forgotten.
MergeRecordStep TakeMergeRecordStep(const std::string& targetDirectory);

// MergePatientDirectory with the step set for targetDirectory: its
// committed is called once the merge is on disk, its dropped when the
// merge failed (and the error passes on).
void MergeWithRecordStep(const std::string& targetDirectory, const std::string& sourceDirectory,
                         const std::set<platform::TDateTime>& seriesDates, MeshCheckMode* checkMode,
                         zelutil::ProgressCallback* progress);
