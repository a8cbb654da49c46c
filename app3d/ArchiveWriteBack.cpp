/*
 * Writes a modified patient session back when the window closes. SavePatientChangesAtClose hands a
 * WriteBack record to SaveChangesTask, which runs under the progress form and records whether the
 * save succeeded, was cancelled or failed with a message. The caller then uses that record to
 * decide whether to ask, whether to report the folder that keeps the changes, and whether the
 * window may close.
 */
#include "ArchiveWriteBack.h"

#include <string>

#include "PatientDirectoryHandle.h"
#include "general/CommonDialogs.h"
#include "general/Exceptions.h"
#include "general/HandlerFrame.h"
#include "general/ProgressForm.h"

const char* const WriteBackFailedMessage =
    "The modified patient data could not be saved back into the patient archive.  ";
const char* const ChangesKeptMessage = "Your changes were kept in the folder ";
const char* const CloseWithoutSavingQuestion =
    "The changes were not saved into the patient archive.  Close without saving them?";

namespace {

// The outcome shared by the progress task and its caller. One run sets at most one of saved,
// canceled and error.
struct WriteBack {
    CX3D::PatientDirectoryHandle* handle = nullptr;
    bool saved = false;
    bool canceled = false;
    std::string error;
};

void SaveChangesTask(zelutil::ProgressCallback* progress, void* userData)
{
    auto* job = static_cast<WriteBack*>(userData);
    try {
        // A cancel arrives as CanceledException from inside SaveChanges. Any other std::exception
        // is kept as error text for the caller instead of leaving the task.
        zelutil::RunInInnerHandler([&] { job->handle->SaveChanges(*progress); });
        job->saved = true;
    } catch (const zelutil::CanceledException&) {
        job->canceled = true;
    } catch (const std::exception& e) {
        job->error = e.what();
    }
}

} // namespace

bool SavePatientChangesAtClose(CX3D::PatientDirectoryHandle& handle)
{
    if (!handle.IsModified())
        return true;
    WriteBack job;
    job.handle = &handle;
    RunWithProgressForm(SaveChangesTask, &job, "Exporting patient changes...", true);
    if (job.saved)
        return true;
    // Only a cancel asks the question. Any answer other than Yes returns false before KeepChanges
    // is called, so nothing is moved and the window stays open.
    if (job.canceled && ShowMessageBoxForActiveForm(CloseWithoutSavingQuestion, MessageBoxIcon::Warning,
                                                    MessageBoxButtons::YesNo,
                                                    MessageBoxDefaultButton::Second) != MessageBoxResult::Yes)
        return false;
    // Only an archive handle can keep its changes. Other handles give an empty folder, and the
    // messages then leave out the folder sentence.
    auto* archive = dynamic_cast<CX3D::PatientArchiveHandle*>(&handle);
    const std::string kept = archive ? archive->KeepChanges() : std::string();
    const std::string where = kept.empty() ? std::string() : ChangesKeptMessage + ("\"" + kept + "\".");
    if (job.canceled) {
        if (!where.empty())
            ShowMessageBoxForActiveForm("The patient archive was not changed.  " + where, MessageBoxIcon::Information,
                                        MessageBoxButtons::OK, MessageBoxDefaultButton::First);
        return true;
    }
    std::string text = WriteBackFailedMessage + job.error;
    if (!where.empty())
        text += "\n\n" + where;
    ShowMessageBoxForActiveForm(text, MessageBoxIcon::Error, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    // After a reported failure the window may still close.
    return true;
}
