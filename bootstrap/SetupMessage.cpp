/*
 * ShowSetupMessage always writes the text to standard error first. A Qt presenter with no
 * application gets a temporary QApplication, but only when a display variable is set; otherwise
 * the function returns after the standard error line. Any other presenter is used as it is.
 */
#include "SetupMessage.h"

#include "platform/MessageBox.h"
#include "platform/VclExceptions.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace waypost {

namespace {

bool DisplayAvailable()
{
    // Any one of the three variables being non-empty counts as a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && value[0])
            return true;
    }
    return false;
}

} // namespace

std::string FailureMessage(int step, int error)
{
    char text[1024];
    // Step 60 with error 2 gives "Waypost failed with error 60, 2.".
    std::snprintf(text, sizeof text, "Waypost failed with error %d, %d.", step, error);
    return text;
}

void ShowSetupMessage(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    platform::MessageBoxPresenter& presenter = platform::CurrentMessageBoxPresenter();
    std::unique_ptr<QApplication> application;
    if (dynamic_cast<platform::QtMessageBoxPresenter*>(&presenter) && !QCoreApplication::instance()) {
        if (!DisplayAvailable())
            return;
        // They are static because QApplication keeps references to argc and argv, which must
        // outlive it.
        static int argc = 1;
        static char name[] = "waypost";
        static char* argv[] = {name, nullptr};
        // The temporary application is destroyed when the function returns, after the box closes.
        application = std::make_unique<QApplication>(argc, argv);
    }
    try {
        presenter.Show(nullptr, kSetupCaption, text, platform::MessageBoxIcon::Warning,
                       platform::MessageBoxButtons::OK, platform::MessageBoxDefaultButton::First);
    } catch (const vcl::EOSError&) {
        // The message-box log could not be written; standard error has the text.
    }
}

} // namespace waypost
