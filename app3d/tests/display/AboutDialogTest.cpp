// The about dialog on the screen: a click on its e-mail link reaches the
// desktop's URL handler, and a handler that cannot start is reported.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "AppTestSupport.h"
#include "app3d/Aboutdialog.h"
#include "platform/tests/TempFolder.h"

namespace {

// An xdg-open of the test's own, first on PATH. Qt looks the handler up once
// per process and keeps its path, so every test rewrites this same file.
class DesktopHandler {
public:
    static DesktopHandler& Instance()
    {
        static DesktopHandler handler;
        return handler;
    }
    // A handler that appends its arguments to the record.
    void Records()
    {
        std::remove(Record().c_str());
        Write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + Record() + "'\n");
    }
    // A handler whose interpreter does not exist: it cannot be started.
    void CannotStart() { Write("#!/nonexistent/interpreter\n"); }
    std::string Recorded() const { return ReadWholeFile(Record()); }

private:
    DesktopHandler() : folder_("/tmp", "vld-xdg-open-")
    {
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (folder_.Root() + (path ? ":" + std::string(path) : std::string())).c_str(), 1);
    }
    std::string Record() const { return folder_.Root() + "/opened"; }
    void Write(const std::string& script)
    {
        const std::string program = folder_.Root() + "/xdg-open";
        std::ofstream(program, std::ios::trunc) << script;
        ::chmod(program.c_str(), 0755);
    }
    TempFolder folder_;
};

// Pumps events until done() holds, at most five seconds.
bool WaitUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A left click of the X server's pointer at the middle of the widget. (No
// "--sync": it waits long for a move to where the pointer already is.)
void ClickWithThePointer(QWidget* widget)
{
    const QPoint p = widget->mapToGlobal(widget->rect().center());
    EXPECT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"}),
              0);
}

// The dialog made and shown on the screen, placed by the window manager.
std::unique_ptr<TAboutDialog> ShowAbout()
{
    auto about = std::make_unique<TAboutDialog>(nullptr);
    about->FSkipOwnerCheck = true; // shown without its modal run
    about->show();
    EXPECT_TRUE(WaitUntil([&] { return about->windowHandle() && about->windowHandle()->isExposed(); }));
    about->activateWindow();
    apptest::ProcessEventsFor(200);
    return about;
}

class AboutDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!apptest::HasDisplay())
            GTEST_SKIP() << "needs an X display";
    }

    testenv::PresenterScope boxes;
};

TEST_F(AboutDialogTest, TheEMailLinkGoesToTheDesktopsUrlHandler)
{
    DesktopHandler::Instance().Records();
    auto about = ShowAbout();
    ClickWithThePointer(about->VLDEMailLink);
    EXPECT_TRUE(WaitUntil([] { return !DesktopHandler::Instance().Recorded().empty(); }));
    EXPECT_EQ(DesktopHandler::Instance().Recorded(), "mailto:" + std::string(SubmissionEMailAddress) + "\n");
    EXPECT_TRUE(boxes.presenter->boxes.empty());
    EXPECT_TRUE(about->isVisible());
}

TEST_F(AboutDialogTest, AHandlerThatCannotStartIsReportedAndTheDialogStaysOpen)
{
    DesktopHandler::Instance().CannotStart();
    auto about = ShowAbout();
    ClickWithThePointer(about->VLDEMailLink);
    ASSERT_TRUE(WaitUntil([&] { return !boxes.presenter->boxes.empty(); }));
    const testenv::ShownBox& box = boxes.presenter->boxes[0];
    EXPECT_EQ(box.text, "No application is associated with the link \"mailto:" +
                            std::string(SubmissionEMailAddress) + "\".");
    EXPECT_EQ(box.icon, platform::MessageBoxIcon::Error);
    EXPECT_EQ(box.owner, about.get());
    EXPECT_TRUE(about->isVisible());
}

} // namespace
