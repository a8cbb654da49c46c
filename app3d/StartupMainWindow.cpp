#include "StartupMainWindow.h"

#include "Main.h"
#include "PatientDirectoryHandle.h"
#include "general/ProgressCallback.h"
#include "general/ZELForm.h"

QWidget* CreateStartupMainWindow()
{
    auto* window = new TAPPCalyxa3D;
    TZELForm::Application().MainForm = window;
    return window;
}

void OpenStartupSession(QWidget* window, std::unique_ptr<CX3D::PatientDirectoryHandle> handle,
                        zelutil::ProgressCallback* progress)
{
    // The window is shown once the start-up's progress window has gone.
    static_cast<TAPPCalyxa3D*>(window)->OpenPatientSession(std::move(handle), progress);
}
