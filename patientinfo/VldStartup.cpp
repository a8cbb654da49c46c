#include "VldStartup.h"

#include <QApplication>
#include <QFileInfo>
#include <memory>

#include "Main1.h"
#include "SessionPrivateFolder.h"
#include "common/GlyphBitmapScaling.h"
#include "common/GraphicsAdapterCheck.h"
#include "common/graphics/vtkZELLogOutputWindow.h"
#include "common/vtkZELFactory.h"
#include "general/CommonDialogs.h"
#include "general/GuardedApplication.h"
#include "general/SharedUtility.h"
#include "general/TestHooks.h"
#include "general/Threadcleanup.h"
#include "modelimport/InstallImportDialogs.h"
#include "patientstore/AbandonedFiles.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStoreNotice.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationWatch.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

const char* const VldInstanceGuid = "{9C3E5B7A-41D2-4F86-B0A3-6E2D8C17F54B}";

namespace {

// How long the session's end waits for the window to close in order (its
// placeholder rows, private folder and typing) before vld ends anyway.
const int SessionEndGraceSeconds = 10;

void ShowStartError(const std::string& text)
{
    ShowMessageBox(nullptr, text, MessageBoxIcon::Error, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
}

} // namespace

int RunVld(int argc, char** argv)
{
    // A termination asks the window to close in order (its placeholder rows
    // and private folder go with it), also one that arrives while the window
    // is being set up: the handlers are in place before anyone can find it.
    // A window too busy to close (waiting for a database server that does
    // not answer) does not keep vld alive past the session's end.
    platform::InstallTerminationWatch(RequestPatientWindowClose, SessionEndGraceSeconds, ProgramLogPath("vld"));
    MaskFloatingPointExceptions();
    RegisterZELFactory();
    RouteVtkMessagesToLog(ProgramLogPath("vld"));
    platform::LogMessageBoxesTo(ProgramLogPath("vld"));
    TZELForm::DisableQtHighDpiScaling();
    TGuardedApplication app(argc, argv);
    // Read before anything saves a setting: a store kept aside by that save
    // is named as it will be.
    const std::vector<std::string> storeNotices = platform::SettingsStoreNotices();
    std::unique_ptr<platform::SingleInstanceLock> lock;
    std::unique_ptr<TAppCX> form;
    try {
        TZELForm::RegisterGlobalFixes();
        TZELForm::Application().MainFormOnTaskBar = true;
        TZELForm::Application().ModalPopupMode = pmAuto;
        // No application display name: Qt would append it to the caption of
        // every window, and the captions are the forms' own.
        ApplyApplicationStyle();
        InstallTestHooks();
        InstallGlyphBitmapScaling();
        InstallImportDialogs();

        platform::Guid guid;
        platform::TryStringToGuid(VldInstanceGuid, guid);
        lock = AcquireSingleInstanceMutex(guid);
        if (!lock)
            return 0;
        for (const std::string& notice : storeNotices)
            ShowMessageBox(nullptr, notice, MessageBoxIcon::Warning, MessageBoxButtons::OK,
                           MessageBoxDefaultButton::First);
        SweepAbandonedWorkDirectories();
        SweepAbandonedSessionFolders();
        if (CheckGraphicsAdapterBlacklist())
            return 0;

        // Switches are case-sensitive; anything else (such as "0") is a plain start.
        const bool isNew = argc > 1 && std::string(argv[1]) == "-New";
        std::string importPath = argc > 2 && std::string(argv[1]) == "-Import" ? argv[2] : "";
        // Made absolute here, so that the archiver never sees a name that could read as a switch.
        if (!importPath.empty())
            importPath = platform::FromQString(QFileInfo(platform::ToQString(importPath)).absoluteFilePath());

        form = std::make_unique<TAppCX>(nullptr);
        TZELForm::Application().MainForm = form.get();
        form->InitFromCommandLine(isNew, importPath);
        form->show();
        app.exec();
    } catch (const vcl::Exception& e) {
        ShowStartError(e.Message());
    } catch (const std::exception& e) {
        ShowStartError(e.what());
    }
    form.reset();
    lock.reset();
    return 0;
}
