#include "Vld3dStartup.h"

#include <QApplication>
#include <QScreen>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

#include "PatientDirectoryHandle.h"
#include "StartupMainWindow.h"
#include "StartupOptions.h"
#include "common/GlyphBitmapScaling.h"
#include "common/GraphicsAdapterCheck.h"
#include "common/graphics/vtkZELLogOutputWindow.h"
#include "common/vtkZELFactory.h"
#include "general/GuardedApplication.h"
#include "general/HandlerFrame.h"
#include "general/ProgressCallback.h"
#include "general/ProgressForm.h"
#include "general/SharedUtility.h"
#include "general/TestHooks.h"
#include "general/Threadcleanup.h"
#include "general/ZELForm.h"
#include "modelimport/InstallImportDialogs.h"
#include "patientstore/AbandonedFiles.h"
#include "general/CommonDialogs.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStoreNotice.h"
#include "platform/SingleInstance.h"
#include "platform/Strings.h"

const char* const Vld3dInstanceGuid = "{8C1F4E2A-3B7D-4F96-A5E0-6D2C9B71F348}";

bool HasComServerSwitch(const std::vector<std::string>& arguments)
{
    for (const std::string& a : arguments) {
        if (a.size() < 2 || (a[0] != '-' && a[0] != '/'))
            continue;
        const std::string name = a.substr(1);
        if (platform::SameText(name, "REGSERVER") || platform::SameText(name, "UNREGSERVER"))
            return true;
    }
    return false;
}

void OpenStartupPatientTask(zelutil::ProgressCallback* progress, void* userData)
{
    auto* holder = static_cast<std::unique_ptr<CX3D::PatientDirectoryHandle>*>(userData);
    QWidget* window = CreateStartupMainWindow();
    progress->Report(0.1, false);
    progress->Report(0.15, false);
    zelutil::RangedProgressCallback rest(progress, 0.15, 1.0, false);
    auto* archive = dynamic_cast<CX3D::PatientArchiveHandle*>(holder->get());
    OpenStartupSession(window, std::move(*holder), &rest);
    // The patient is open: from now on the user's changes live in the
    // extracted copy, which only a successful write-back may delete.
    if (archive)
        archive->KeepFolderOnFatalError();
}

int RunVld3d(int argc, char** argv)
{
    MaskFloatingPointExceptions();
    RegisterZELFactory();
    RouteVtkMessagesToLog(ProgramLogPath("vld3d"));
    platform::LogMessageBoxesTo(ProgramLogPath("vld3d"));
    TZELForm::RegisterGlobalFixes();

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (HasComServerSwitch(arguments))
        return 0; // there is no COM server to register on this platform

    TZELForm::DisableQtHighDpiScaling();
    // The 3D views need their OpenGL format before the first context is made.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    TGuardedApplication app(argc, argv);
    QApplication::setApplicationName("vld3d");
    // Read before anything saves a setting: a store kept aside by that save
    // is named as it will be.
    const std::vector<std::string> storeNotices = platform::SettingsStoreNotices();
    TZELForm::Application().MainFormOnTaskBar = true;
    TZELForm::Application().ModalPopupMode = pmAuto;
    ApplyApplicationStyle();
    InstallTestHooks();
    InstallGlyphBitmapScaling();
    // The store's Import command shows the model import dialogs.
    InstallImportDialogs();

    platform::Guid guid;
    platform::TryStringToGuid(Vld3dInstanceGuid, guid);
    const std::unique_ptr<platform::SingleInstanceLock> instance = AcquireSingleInstanceMutex(guid);
    if (!instance)
        return 0;
    // Said before the data path is asked for: the defaults the person is
    // about to see are not the settings that could not be read.
    for (const std::string& notice : storeNotices)
        ShowMessageBox(nullptr, notice, MessageBoxIcon::Warning, MessageBoxButtons::OK,
                       MessageBoxDefaultButton::First);
    SweepAbandonedWorkDirectories();
    if (CheckGraphicsAdapterBlacklist())
        return 0;

    std::unique_ptr<CX3D::StartupOptions> options;
    std::unique_ptr<CX3D::PatientDirectoryHandle> handle;
    zelutil::RunAction([&] {
        options = ParseStartupOptions(arguments); // as given, before Qt took its own options
        if (RunConfigurationStep(*options))
            return;
        handle = OpenSessionDirectory(*options);
        if (!handle)
            return;
        RunWithProgressForm(OpenStartupPatientTask, &handle, "Opening patient...", false);
        if (QWidget* main = TZELForm::Application().MainForm) {
            // Shown only now: closing it must end the message loop below. It
            // fills the work area first, for displays without a window manager
            // to carry out the maximised state.
            if (const QScreen* screen = main->screen())
                main->setGeometry(screen->availableGeometry());
            main->showMaximized();
            QApplication::exec();
        }
    });
    handle.reset();
    options.reset();

    // The main window owns the session: freeing it deletes an archive's copy.
    delete TZELForm::Application().MainForm.data();
    TZELForm::Application().MainForm = nullptr;
    return 0;
}
