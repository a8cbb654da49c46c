#include "HandlerFrame.h"

#include <cstdio>
#include <unistd.h>

#include "CommonDialogs.h"
#include "Cx3dtavrimo.h"
#include "platform/WorkDirectories.h"

namespace zelutil {

void ShowFatalErrorAndExit(const std::string& message)
{
    // Work directories go first, so that nothing is left behind even when
    // the process is killed while the box is up.
    platform::DeleteRegisteredWorkDirectories();
    try {
        platform::PresentMessageBox(nullptr, GetApplicationTitle(), message, MessageBoxIcon::Error,
                                    MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    } catch (...) {
        // The process ends the same way when not even the box can be shown.
    }
    std::fflush(nullptr);
    _exit(0);
}

void ShowActionError(QWidget* owner, const std::exception& e)
{
    ShowMessageBox(owner, e.what(), MessageBoxIcon::Error, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
}

bool RunAction(const std::function<void()>& fn)
{
    try {
        RunInInnerHandler(fn);
        return true;
    } catch (const std::exception& e) {
        ShowActionError(GetActiveFormWindow(), e);
        return false;
    }
}

bool RunAction(QWidget* owner, const std::function<void()>& fn)
{
    try {
        RunInInnerHandler(fn);
        return true;
    } catch (const std::exception& e) {
        ShowActionError(owner, e);
        return false;
    }
}

} // namespace zelutil
