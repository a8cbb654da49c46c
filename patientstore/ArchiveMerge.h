#pragma once
// Bringing a patient archive back: unpacking a whole archive under the
// progress window, and merging chosen series of an unpacked archive into an
// existing patient directory after their meshes passed the integrity tests.
#include <set>
#include <string>
#include <vector>

#include "MeshCheck.h"
#include "platform/DateTime.h"

namespace zelutil {
class ProgressCallback;
}
struct SeriesInfo;
struct MergeRecordStep;

// The task record of ExtractPatientDirectoryArchive.
struct ExtractPatientDirectoryArchiveParams {
    std::string ArchivePath;
    std::string DestinationDirectory;
    bool Canceled = false;
};

// Unpacks the archive into the destination under the progress window "Opening
// patient archive...". The archive is listed and checked first and unpacked
// into a fresh work directory, whose checked files are then moved into the
// destination. Throws zelutil::CanceledException when the user cancelled.
void ExtractPatientDirectoryArchive(const std::string& archivePath, const std::string& destinationDirectory);
// Its task; userData is an ExtractPatientDirectoryArchiveParams.
void ExtractPatientDirectoryArchiveTask(zelutil::ProgressCallback* progress, void* userData);

// Tests every model of the series of seriesDates in sourceDirectory (an
// unpacked archive) with *checkMode over the whole of progress (cancellable).
// The first failure throws EMeshIntegrityError whose text names the model's
// file before the finding.
void CheckArchiveMeshes(const std::string& sourceDirectory, const std::set<platform::TDateTime>& seriesDates,
                        MeshCheckMode* checkMode, zelutil::ProgressCallback* progress);

// The model files that the series of date in sourceDirectory (an unpacked
// archive) lacks: for each kind of model of which the archive holds any file
// of that day (the model, its texture or settings, a tooth of it), the main
// model that the store would show and export must be there as a file; and
// when patientDirectory is given, each arch (upper, lower) that the patient's
// series of that day has must be there too (the patient's model is named).
// Empty when the series is whole.
std::vector<std::string> MissingSeriesModels(const std::string& sourceDirectory, platform::TDateTime date,
                                             const std::string& patientDirectory = std::string());

// "The series <name (date)> was not imported because its model file "<file>"
// is missing from the archive." (or files "<a>" and "<b>" are).
std::string IncompleteSeriesMessage(const SeriesInfo& series, const std::vector<std::string>& missing);

// Copies the series of seriesDates from sourceDirectory (an unpacked archive)
// into targetDirectory, with their companion files, their names and the
// source's patient record: the values the source holds replace the target's,
// the target keeps the others (and its ID No. when it has one). A series is
// only merged whole: one that lacks model files (MissingSeriesModels, with
// the target's arches) throws vcl::Exception (IncompleteSeriesMessage)
// before anything is tested or changed. Of the target's files of a merged
// day only those go that the archive's take the place of: a model whose mesh
// it brings (with its companions), and a model of a kind it brings that would
// be shown instead of the archive's; every other file of the day stays.
// Unless *checkMode is 2 every model of those series is tested first
// (CheckArchiveMeshes over 0.0 to 0.8 of progress). The
// incoming files are copied in under temporary names before any old file is
// touched, so an error before they are in place leaves the target unchanged.
// A null checkMode tests without cancellable progress. recordStep: what
// the target's program adds to the change (its record under the lock, its
// own files); its committed and dropped are the caller's to call.
void MergePatientDirectory(const std::string& targetDirectory, const std::string& sourceDirectory,
                           const std::set<platform::TDateTime>& seriesDates, MeshCheckMode* checkMode,
                           zelutil::ProgressCallback* progress, const MergeRecordStep* recordStep = nullptr);
