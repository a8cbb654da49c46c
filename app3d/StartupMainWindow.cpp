#include "StartupMainWindow.h"

#include "PatientDirectoryHandle.h"
#include "PatientStandInWindow.h"
#include "general/ProgressCallback.h"

QWidget* CreateStartupMainWindow()
{
    auto* window = new TPatientStandInWindow;
    TZELForm::Application().MainForm = window;
    return window;
}

void OpenStartupSession(QWidget* window, std::unique_ptr<CX3D::PatientDirectoryHandle> handle,
                        zelutil::ProgressCallback* progress)
{
    auto* standIn = static_cast<TPatientStandInWindow*>(window);
    standIn->OpenPatient(std::move(handle));
    standIn->show();
    progress->Report(1.0, false);
}
