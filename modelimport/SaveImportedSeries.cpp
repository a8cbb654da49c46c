/*
 * Saves imported meshes as a new series inside a progress task. The meshes are reoriented on a
 * copy during the first tenth of the progress and then saved. An integrity failure on the first
 * attempt asks the user through AskIntegrity. By the answer it saves again with a cancellable
 * test, saves untested, or cancels. Errors other than cancels and vcl::EExternal end in an error
 * box instead of leaving the task.
 */
#include "SaveImportedSeries.h"

#include "general/CommonDialogs.h"
#include "general/Exceptions.h"
#include "general/ProgressCallback.h"
#include "general/Cx3dtavrimo.h"
#include "platform/VclExceptions.h"

std::string IntegrityQuestionText(const std::string& message)
{
    return message + "\r\n\r\nThe imported data has integrity problems.  " + GetProductDisplayName() +
           " may not function correctly if it is imported.  You may Abort or Ignore and import as-is (NOT "
           "RECOMMENDED).";
}

namespace {

void SaveWithQuestion(SaveImportedSeriesData& data, zelutil::ProgressCallback* progress)
{
    // Reorienting works on this copy, so the caller's Meshes stay as they were, and a second
    // attempt saves the same reoriented meshes.
    NewMeshMap meshes = data.Meshes;
    {
        zelutil::RangedProgressCallback first(progress, 0.0, 0.1, true);
        ReorientNewMeshes(data.System, meshes, &first);
    }
    zelutil::RangedProgressCallback rest(progress, 0.1, 1.0, true);
    MeshCheckMode mode = data.Mode;
    try {
        SaveNewSeries(data.PatientDirectory, data.Series, &meshes, &mode, &rest);
        return;
    } catch (const EMeshIntegrityError& e) {
        const int answer = data.AskIntegrity ? data.AskIntegrity(IntegrityQuestionText(e.Message())) : IntegrityAbort;
        if (answer == IntegrityRetry)
            mode = MeshCheckTestCancelable;
        else if (answer == IntegrityIgnore)
            mode = MeshCheckSkip;
        else
            throw zelutil::CanceledException();
    }
    // Restart takes the second attempt's progress back to the start of its range; a cancel
    // requested at that point ends the task.
    zelutil::LoopProgressCallback::ThrowIfCanceled(rest.Restart(0, true));
    SaveNewSeries(data.PatientDirectory, data.Series, &meshes, &mode, &rest);
}

} // namespace

void SaveImportedSeriesTask(zelutil::ProgressCallback* progress, void* userData)
{
    auto& data = *static_cast<SaveImportedSeriesData*>(userData);
    data.Success = false;
    // A failed save (a read-only folder, a full disk, a second integrity
    // failure) is shown and leaves the dialog open; it never ends the program.
    try {
        SaveWithQuestion(data, progress);
        data.Success = true;
    } catch (const zelutil::CanceledException&) {
        throw;
    } catch (const vcl::EExternal&) {
        throw;
    } catch (const vcl::Exception& e) {
        ShowMessageBoxForActiveForm(e.Message(), MessageBoxIcon::Error, MessageBoxButtons::OK,
                                    MessageBoxDefaultButton::First);
    } catch (const std::exception& e) {
        ShowMessageBoxForActiveForm(e.what(), MessageBoxIcon::Error, MessageBoxButtons::OK,
                                    MessageBoxDefaultButton::First);
    }
}
