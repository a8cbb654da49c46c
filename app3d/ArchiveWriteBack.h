#pragma once
// The end of a session: a changed archive session is written back into its
// patient archive under the progress window.
namespace CX3D {
class PatientDirectoryHandle;
}

// When the handle reports changes, runs its SaveChanges under the cancellable
// progress window "Exporting patient changes...". A failure is shown with
// the reason; after a failure or a cancel the archive is as it was, the
// changed files are kept in a lasting folder and the user is told which.
void SavePatientChangesAtClose(CX3D::PatientDirectoryHandle& handle);

// The texts of the failure and cancel boxes (the folder is appended).
extern const char* const WriteBackFailedMessage;
extern const char* const ChangesKeptMessage;
