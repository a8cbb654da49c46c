// The about dialog on the screen: a click on its e-mail link reaches the
// desktop's URL handler, a handler that cannot start is reported, and on
// screens of 96 and 192 pixels per inch every control is whole and apart
// from the others.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "AppTestSupport.h"
#include "app3d/Aboutdialog.h"
#include "platform/tests/OnScreen.h"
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

// Long enough for a loaded machine; the waits end as soon as their condition holds.
constexpr int kLongestWait = 180000;

// A left click of the X server's pointer at the middle of the widget; the
// pointer then rests on the dialog's corner.
void ClickWithThePointer(QWidget* widget)
{
    EXPECT_TRUE(onscreen::Click(widget, widget->window()->mapToGlobal(QPoint(2, 2))));
}

// The dialog made and shown on the screen, placed by the window manager:
// active, and where the window manager put it for a while.
std::unique_ptr<TAboutDialog> ShowAbout()
{
    auto about = std::make_unique<TAboutDialog>(nullptr);
    about->FSkipOwnerCheck = true; // shown without its modal run
    about->show();
    EXPECT_TRUE(onscreen::WaitUntil(
        [&] { return about->windowHandle() && about->windowHandle()->isExposed(); }, kLongestWait));
    about->activateWindow();
    QPoint placed = about->mapToGlobal(QPoint(0, 0));
    QElapsedTimer still;
    still.start();
    EXPECT_TRUE(onscreen::WaitUntil(
        [&] {
            const QPoint now = about->mapToGlobal(QPoint(0, 0));
            if (now != placed) {
                placed = now;
                still.restart();
            }
            return about->isActiveWindow() && still.elapsed() >= 300;
        },
        kLongestWait))
        << "the dialog never came to rest, active";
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
    EXPECT_TRUE(onscreen::WaitUntil([] { return !DesktopHandler::Instance().Recorded().empty(); }, kLongestWait));
    EXPECT_EQ(DesktopHandler::Instance().Recorded(), "mailto:" + std::string(SubmissionEMailAddress) + "\n");
    EXPECT_TRUE(boxes.presenter->boxes.empty());
    EXPECT_TRUE(about->isVisible());
}

TEST_F(AboutDialogTest, AHandlerThatCannotStartIsReportedAndTheDialogStaysOpen)
{
    DesktopHandler::Instance().CannotStart();
    auto about = ShowAbout();
    ClickWithThePointer(about->VLDEMailLink);
    ASSERT_TRUE(onscreen::WaitUntil([&] { return !boxes.presenter->boxes.empty(); }, kLongestWait));
    const testenv::ShownBox& box = boxes.presenter->boxes[0];
    EXPECT_EQ(box.text, "No application is associated with the link \"mailto:" +
                            std::string(SubmissionEMailAddress) + "\".");
    EXPECT_EQ(box.icon, platform::MessageBoxIcon::Error);
    EXPECT_EQ(box.owner, about.get());
    EXPECT_TRUE(about->isVisible());
}

// Where a control's content does not fit it: "" when it does.
std::string WhatDoesNotFit(QWidget* widget)
{
    const QSize size = widget->size();
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        const QRect room = label->contentsRect();
        const QPixmap picture = label->pixmap(Qt::ReturnByValue);
        if (!picture.isNull())
            return picture.width() <= room.width() && picture.height() <= room.height() ? "" : "picture";
        if (label->wordWrap())
            return label->heightForWidth(size.width()) <= size.height() ? "" : "wrapped text";
        const QFontMetrics metrics(label->font());
        const bool fits = metrics.horizontalAdvance(label->text()) <= room.width() && metrics.height() <= room.height();
        return fits ? "" : "text";
    }
    const QSize needed = widget->sizeHint();
    return needed.width() <= size.width() && needed.height() <= size.height() ? "" : "size hint";
}

// The layout on a screen of the resolution that QT_FONT_DPI gives this
// program (Qt reads it once per process): the test below runs it in a program
// of its own for each resolution.
TEST(AboutDialogOnThisScreen, EveryControlIsWholeAndApart)
{
    const char* resolution = std::getenv("QT_FONT_DPI");
    if (!resolution || !apptest::HasDisplay())
        GTEST_SKIP() << "run by AboutDialogTest.EveryControlIsWholeAndApartAt96And192PixelsPerInch";
    auto about = ShowAbout();
    ASSERT_EQ(about->PixelsPerInch(), std::atoi(resolution));

    std::vector<QWidget*> shown;
    for (QWidget* child : about->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            shown.push_back(child);
    ASSERT_EQ(shown.size(), 9u); // picture, name, description, link, disclaimer, notice, version, two buttons
    for (size_t i = 0; i < shown.size(); ++i) {
        const std::string name = shown[i]->objectName().toStdString();
        EXPECT_TRUE(about->rect().contains(shown[i]->geometry())) << name << " leaves the dialog";
        EXPECT_EQ(WhatDoesNotFit(shown[i]), "") << name << " is cut off";
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << name << " overlaps " << shown[j]->objectName().toStdString();
    }
    EXPECT_TRUE(about->screen()->availableGeometry().contains(about->frameGeometry())) << "not whole on the screen";
}

TEST_F(AboutDialogTest, EveryControlIsWholeAndApartAt96And192PixelsPerInch)
{
    for (int resolution : {96, 192}) {
        SCOPED_TRACE(resolution);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_FONT_DPI", QString::number(resolution));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QCoreApplication::applicationFilePath(),
                      {"--gtest_filter=AboutDialogOnThisScreen.EveryControlIsWholeAndApart"});
        ASSERT_TRUE(program.waitForFinished(180000)) << "the test program had not ended after 3 min; its output:\n"
                                                   << program.readAll().toStdString();
        const std::string output = program.readAll().toStdString();
        EXPECT_EQ(program.exitCode(), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
        EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
    }
}

} // namespace
