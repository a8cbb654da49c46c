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
    auto* main = static_cast<TAPPCalyxa3D*>(window);
    main->showMaximized();
    main->OpenPatientSession(std::move(handle), progress);
}
