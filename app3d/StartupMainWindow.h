#pragma once
// The hand-over from the start-up to the main window (TAPPCalyxa3D); only
// the two functions below know which window that is. The start-up shows the
// window once its progress window has gone.
#include <memory>

class QWidget;
namespace CX3D {
class PatientDirectoryHandle;
}
namespace zelutil {
class ProgressCallback;
}

// Creates the main window and makes it the application's main form.
QWidget* CreateStartupMainWindow();
// The window adopts the session's handle and loads the patient, reporting
// the whole range of progress.
void OpenStartupSession(QWidget* window, std::unique_ptr<CX3D::PatientDirectoryHandle> handle,
                        zelutil::ProgressCallback* progress);
