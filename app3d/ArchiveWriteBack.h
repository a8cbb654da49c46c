#pragma once
// The end of a session: a changed archive session is written back into its
// patient archive under the progress window.
namespace CX3D {
class PatientDirectoryHandle;
}

// When the handle reports changes, runs its SaveChanges under the cancellable
// progress window "Exporting patient changes...". A failure is shown with
// the reason; after a failure the archive is as it was, the changed files
// are kept in a lasting folder and the user is told which. A cancel asks
// whether to close without saving the changes: false when the user would
// rather stay (nothing is moved then), true when the window may close.
bool SavePatientChangesAtClose(CX3D::PatientDirectoryHandle& handle);

// The question after a cancelled write-back.
extern const char* const CloseWithoutSavingQuestion;

// The texts of the failure and cancel boxes (the folder is appended).
extern const char* const WriteBackFailedMessage;
extern const char* const ChangesKeptMessage;
