/*
 * Every event the application delivers goes through DeliverGuarded, which runs Qt's own delivery
 * inside the inner handler and turns whatever escapes into an error box.
 */
#include "GuardedApplication.h"

#include "CommonDialogs.h"
#include "HandlerFrame.h"

TGuardedApplication::TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event)
{
    return zelutil::DeliverGuarded([&] { return QApplication::notify(receiver, event); });
}

namespace zelutil {

bool DeliverGuarded(const std::function<bool()>& deliver)
{
    std::string message;
    try {
        return RunInInnerHandler(deliver);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        // Exceptions of other types, which the inner handler passes on unchanged, get this fixed
        // text.
        message = "The action stopped at an error of an unknown kind.  Nothing more is known of it.";
    }
    // Shown once the exception is gone: the box runs an event loop of its own.
    ShowMessageBox(GetActiveFormWindow(), message, MessageBoxIcon::Error, MessageBoxButtons::OK,
                   MessageBoxDefaultButton::First);
    return true;
}

} // namespace zelutil
