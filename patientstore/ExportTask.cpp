/*
 * Runs the Export command of a patient. RunPatientExport reads the patient's ID from its INI, asks
 * for a ".vld" path and collects every series date. It then hands a params object to
 * PatientExportTask under the modal progress form. The task calls ExportPatientDirectory and sets
 * Succeeded only when that call returns; a cancel ends it in silence, and any other error ends it
 * in a message box. Back in RunPatientExport, Succeeded and whether there were any series dates
 * choose the closing message.
 */
#include "ExportTask.h"

#include <cerrno>

#include "Archiver.h"
#include "Patini.h"
#include "SeriesInfo.h"
#include "general/CommonDialogs.h"
#include "general/Exceptions.h"
#include "general/HandlerFrame.h"
#include "general/ProgressForm.h"
#include "platform/Guid.h"
#include "platform/Strings.h"
#include "platform/SystemErrorText.h"

const char* const PatientArchiveFilter =
    "Velder Dental Council Patient Archives (*.vld)|*.vld|All files (*.*)|*.*";

namespace {

platform::Guid ExportDialogGuid()
{
    platform::Guid guid;
    platform::TryStringToGuid("{E13AA83D-FE9F-43A5-8F33-22B0B8D36D5E}", guid);
    return guid;
}

// A lack of room where the archive was to be written names that file: the
// person chooses another place or makes room there.
std::string ExportFailureMessage(const std::string& archivePath, const std::exception& e)
{
    // Only a VCLException can carry an archiver error; any other std::exception goes straight to
    // the generic text with its what().
    const auto* caught = dynamic_cast<const VCLException*>(&e);
    const auto* archiver = caught ? dynamic_cast<const EArchiverError*>(caught->Clone()) : nullptr;
    // ENOSPC (no space), EDQUOT (quota exceeded) and EFBIG (file too large) are the lack-of-room
    // errors; only these name the archive path, followed by the plain reason for that number.
    if (archiver && (archiver->ErrorNumber() == ENOSPC || archiver->ErrorNumber() == EDQUOT ||
                     archiver->ErrorNumber() == EFBIG))
        return "The patient could not be exported to \"" + archivePath +
               "\": " + platform::PlainErrorReason(archiver->ErrorNumber()) + ".";
    return std::string("The patient could not be exported.  ") + e.what();
}

} // namespace

// The ID "" gives "Patient.vld", and "P7" gives "P7.vld".
std::string DefaultArchiveFileName(const std::string& patientId)
{
    // Without an ID the name would be the hidden file ".vld"; give it a
    // visible stem the user can see and change.
    return (patientId.empty() ? std::string("Patient") : patientId) + ".vld";
}

std::string ExportWithoutSeriesText(const std::string& patientId, const std::string& archivePath)
{
    // A blank or all-space ID gives "This patient"; any other ID is used as given, untrimmed.
    const std::string patient = platform::Trim(patientId).empty() ? "This patient" : "The patient " + patientId;
    return patient + " has no 3D model series, so the archive \"" + archivePath +
           "\" holds only the patient's information, and no import takes it.  Import the patient's models first, "
           "then export again.";
}

void PatientExportTask(zelutil::ProgressCallback* progress, void* userData)
{
    auto* params = static_cast<PatientDirectoryExportActionParams*>(userData);
    // The dynamic type of params decides the kind of export: only a
    // PatientDirectoryWebExportActionParams sets web.
    const bool web = dynamic_cast<PatientDirectoryWebExportActionParams*>(params) != nullptr;
    try {
        zelutil::RunInInnerHandler([&] {
            // mode is passed by address from MeshCheckSkip; its value after the call is not read.
            MeshCheckMode mode = MeshCheckSkip;
            ExportPatientDirectory(params->PatientDirectory, params->SeriesDates, params->Categories,
                                   params->ArchivePath, &mode, web, progress, params->TargetReduction, nullptr);
            // Set only after ExportPatientDirectory returns, so a cancel or a throw leaves
            // Succeeded false for RunPatientExport to read.
            params->Succeeded = true;
        });
    } catch (const zelutil::CanceledException&) {
        // The user asked for it: nothing to say.
    } catch (const std::exception& e) {
        // The failure is shown here, inside the task, so the caller only sees Succeeded still
        // false.
        ShowMessageBoxForActiveForm(ExportFailureMessage(params->ArchivePath, e), MessageBoxIcon::Error,
                                    MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    }
}

bool RunPatientExport(const std::string& patientDirectory)
{
    std::string id;
    {
        // The INI object lives only in this block, so it is gone before the save dialog opens;
        // only the ID is kept.
        TPatientINI ini(patientDirectory);
        id = ini.ID;
    }
    std::string path;
    // A dismissed save dialog ends the command with false before any export work starts.
    if (!SaveFileDialog(GetActiveFormWindow(), ExportDialogGuid(), PatientArchiveFilter, "vld",
                        DefaultArchiveFileName(id), "Export Models", "Export", &path))
        return false;

    PatientDirectoryExportActionParams params;
    params.PatientDirectory = patientDirectory;
    // Every series of the directory goes into the archive; Categories and TargetReduction stay as
    // constructed (0.0, no reduction).
    params.SeriesDates = GetSeriesDates(GetPatientDirectorySeries(patientDirectory));
    params.ArchivePath = path;
    RunWithProgressForm(&PatientExportTask, &params, "Exporting models...", true);
    // This case is tested first, so an export without series never says "The export is complete."
    if (params.Succeeded && params.SeriesDates.empty())
        // Such an archive is written all the same, but every import refuses it.
        ShowMessageBox(GetActiveFormWindow(), ExportWithoutSeriesText(id, path), MessageBoxIcon::Warning,
                       MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    else if (params.Succeeded)
        ShowMessageBox(GetActiveFormWindow(), "The export is complete.", MessageBoxIcon::Information,
                       MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    // False after a cancel too, and after a failure whose message the task has already shown.
    return params.Succeeded;
}
