#include "ImportFiles.h"

#include <filesystem>

#include "ArchiveCheck.h"
#include "ArchiveIntegrityQuestion.h"
#include "ArchiveMerge.h"
#include "ArchivePatient.h"
#include "MergeRecordStep.h"
#include "ImportDialogs.h"
#include "MeshCheck.h"
#include "SeriesInfo.h"
#include "TempDirectory.h"
#include "general/CommonDialogs.h"
#include "general/Exceptions.h"
#include "general/HandlerFrame.h"
#include "general/ProgressCallback.h"
#include "general/ProgressForm.h"
#include "platform/Guid.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

std::string MissingPatientDirectoryMessage(const std::string& directory)
{
    return "The models cannot be imported because the patient directory \"" + directory + "\" does not exist.";
}

namespace {

const char* const kImportDialogGuid = "{02B6BF6C-F8A8-4F80-BBC5-7BB766CD5871}";
const char* const kArchiveFilter = "Velder Dental Council Patient Archives (*.vld)|*.vld";

std::string FileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

bool ChooseImportFiles(bool allowModels, std::set<std::string>& files)
{
    const std::string filter =
        allowModels ? BuildSupportedFormatsFilter(true) + "|" + kArchiveFilter + "|" + BuildModelFormatFilter() +
                          "|All files (*.*)|*.*"
                    : std::string(kArchiveFilter) + "|All files (*.*)|*.*";
    platform::Guid guid {};
    platform::TryStringToGuid(kImportDialogGuid, guid);
    return OpenFilesDialog(GetActiveFormWindow(), guid, filter, "vld", "Import 3D Models", "Import", &files);
}

// Takes the series that lack model files, or an arch that the patient's
// series of that day has, out of dates; says which and why ("" when every
// series is whole).
std::string LeaveOutIncompleteSeries(const std::string& sourceDirectory, const std::string& patientDirectory,
                                     std::set<platform::TDateTime>& dates)
{
    std::string why;
    for (const SeriesInfo& series : ReadSeriesNames(sourceDirectory, dates)) {
        const std::vector<std::string> missing = MissingSeriesModels(sourceDirectory, series.Date, patientDirectory);
        if (missing.empty())
            continue;
        dates.erase(series.Date);
        why += (why.empty() ? "" : "  ") + IncompleteSeriesMessage(series, missing);
    }
    return why;
}

// One archive: unpacked into its own work directory, its series chosen and
// their models tested, the target asked for, then merged. The work directory
// goes with the block. Returns why chosen series were left out ("" when
// every one was merged whole); throws when none could be.
std::string ImportOneArchive(const std::string& archive, PatientInfoCallback patientInfo,
                             TargetDirectoryCallback targetDirectory, void* userData, bool& changeId, bool& importAll,
                             zelutil::ProgressCallback* step)
{
    TempDirectory work;
    {
        zelutil::RangedProgressCallback extraction(step, 0.0, 0.15, true);
        ExtractPatientArchiveChecked(archive, work.GetPath(), &extraction);
    }
    // Every later step reads the patient's dates: a bad one is named here,
    // with the archive it comes from.
    CheckArchivePatientDates(work.GetPath(), FileNameOf(archive));
    // An archive refused for its patient ID is refused before any dialog of it opens.
    ArchivesGoToTheirPatientFolders::CheckArchive(work.GetPath(), FileNameOf(archive), changeId);
    // Nothing to choose: the series dialog is not offered.
    if (GetPatientDirectorySeries(work.GetPath()).empty())
        throw vcl::Exception(ArchiveWithoutSeriesText(FileNameOf(archive)) + ", so nothing was imported from it.");

    bool useFileNameAsId = changeId;
    bool importAllSeries = importAll;
    std::set<platform::TDateTime> dates;
    if (!CurrentImportDialogs().ChooseArchiveSeries(work.GetPath(), FileNameOf(archive), patientInfo, userData,
                                                    !importAll, useFileNameAsId, importAllSeries, dates))
        throw zelutil::CanceledException();
    changeId = useFileNameAsId;
    importAll = importAllSeries;

    // Only whole series replace or add a series of the patient. The patient
    // the archive belongs to is only looked up here; nothing is made for it yet.
    const bool chose = !dates.empty();
    const std::string patient = patientInfo ? platform::Trim(patientInfo(userData, work.GetPath())) : std::string();
    std::string leftOut = LeaveOutIncompleteSeries(work.GetPath(), patient, dates);
    if (chose && dates.empty())
        throw vcl::Exception(leftOut);
    if (!leftOut.empty())
        leftOut += "  The other chosen series were imported.";

    // The models are tested before the caller is asked for the target, which
    // may make a patient record and folder: an archive that fails them leaves
    // nothing made for it.
    {
        zelutil::RangedProgressCallback integrity(step, 0.15, 0.83, true);
        CheckArchiveMeshesAsking(work.GetPath(), dates, &integrity);
    }
    // The merge cannot stop: a cancel taken since the last step is answered here.
    zelutil::LoopProgressCallback::ThrowIfCanceled(step->Report(0.83, true));

    const std::string target = targetDirectory ? targetDirectory(userData, work.GetPath()) : std::string();
    if (target.empty())
        throw zelutil::CanceledException();

    MeshCheckMode tested = MeshCheckSkip;
    zelutil::RangedProgressCallback merge(step, 0.83, 1.0, true);
    // With what the target's program adds to the merge's change (vld: the
    // patient's record), finished once the change is on disk.
    MergeWithRecordStep(target, work.GetPath(), dates, &tested, &merge);
    return leftOut;
}

} // namespace

void ImportPatientArchiveList(const std::set<std::string>& archives, ImportErrorList* rows,
                              PatientInfoCallback patientInfo, TargetDirectoryCallback targetDirectory,
                              void* userData, bool* imported, zelutil::ProgressCallback* progress)
{
    rows->clear();
    // Carried from one archive to the next within this call.
    bool changeId = false;
    bool importAll = false;
    bool canceled = false;

    const int count = static_cast<int>(archives.size());
    int i = 0;
    for (const std::string& archive : archives) {
        zelutil::LoopProgressCallback step(progress, i++, count, true);
        std::string notes;
        const ImportRowNotes collect(&notes);
        // What the callbacks made for the archive is said whatever its outcome.
        const auto withNotes = [&notes](ImportError row) {
            if (!notes.empty())
                row.Message += "  " + notes;
            return row;
        };
        try {
            zelutil::RunInInnerHandler([&]() {
                if (canceled)
                    throw zelutil::CanceledException();
                const std::string leftOut =
                    ImportOneArchive(archive, patientInfo, targetDirectory, userData, changeId, importAll, &step);
                *imported = true;
                // "Successful." only when every chosen series came in whole.
                rows->push_back(
                    withNotes(leftOut.empty() ? MakeImportSuccess(archive) : MakeImportFailure(archive, leftOut)));
            });
        } catch (const zelutil::CanceledException&) {
            canceled = true;
            rows->push_back(withNotes(MakeImportCanceled(archive)));
        } catch (const zelutil::OperatingSystemException& e) {
            zelutil::ShowFatalErrorAndExit(e.what());
        } catch (const std::exception& e) {
            rows->push_back(withNotes(MakeImportFailure(archive, e.what())));
        }
    }
}

void ImportPatientArchivesTask(zelutil::ProgressCallback* progress, void* userData)
{
    auto* params = static_cast<ImportPatientArchivesParams*>(userData);
    try {
        try {
            zelutil::RunInInnerHandler([&]() {
                ImportPatientArchiveList(params->Archives, params->Rows, params->PatientInfo, params->TargetDirectory,
                                         params->UserData, &params->Imported, progress);
            });
        } catch (const zelutil::OperatingSystemException& e) {
            zelutil::ShowFatalErrorAndExit(e.what());
        }
    } catch (const zelutil::CanceledException&) {
        params->Canceled = true;
    } catch (const std::exception& e) {
        ShowMessageBoxForActiveForm(e.what(), MessageBoxIcon::Error, MessageBoxButtons::OK,
                                    MessageBoxDefaultButton::First);
        params->Canceled = true;
    }
}

void ImportPatientArchives(const std::set<std::string>& archives, ImportErrorList& rows,
                           PatientInfoCallback patientInfo, TargetDirectoryCallback targetDirectory, void* userData,
                           bool& imported)
{
    imported = false;
    rows.clear();
    if (archives.empty())
        return;
    ImportPatientArchivesParams params;
    params.Archives = archives;
    params.Rows = &rows;
    params.PatientInfo = patientInfo;
    params.TargetDirectory = targetDirectory;
    params.UserData = userData;
    RunWithProgressForm(ImportPatientArchivesTask, &params, "Importing patients...", true);
    imported = params.Imported;
    if (params.Canceled)
        throw zelutil::CanceledException();
}

void ImportFiles(const std::set<std::string>& files, bool allowModels, PatientInfoCallback patientInfo,
                 TargetDirectoryCallback targetDirectory, ImportDoneCallback importDone, void* userData)
{
    std::set<std::string> chosen = files;
    if (chosen.empty() && !ChooseImportFiles(allowModels, chosen))
        return;

    std::set<std::string> archives;
    std::set<std::string> models;
    for (const std::string& file : chosen)
        (allowModels && IsModelFileName(file) ? models : archives).insert(file);

    ImportErrorList rows;
    bool archivesImported = false;
    ImportPatientArchives(archives, rows, patientInfo, targetDirectory, userData, archivesImported);
    if (!rows.empty())
        CurrentImportDialogs().ShowImportResult(rows);

    bool modelsImported = false;
    if (!models.empty()) {
        if (patientInfo)
            patientInfo(userData, std::string());
        const std::string target = targetDirectory ? targetDirectory(userData, std::string()) : std::string();
        std::error_code error;
        if (!target.empty() && !std::filesystem::is_directory(target, error)) {
            // Said before the models are read, not as the save fails at the end.
            ShowMessageBoxForActiveForm(MissingPatientDirectoryMessage(target), MessageBoxIcon::Error,
                                        MessageBoxButtons::OK, MessageBoxDefaultButton::First);
        } else if (!target.empty()) {
            modelsImported = CurrentImportDialogs().ImportGenericModels(target, models);
        }
    }
    if ((archivesImported || modelsImported) && importDone)
        importDone(userData);
}
