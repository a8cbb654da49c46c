// The patient window on screens of 120, 144 and 192 pixels per inch, on a
// screen of 800 x 600 and on one of 1920 x 1080 at twice Qt's scale: the
// window lies within the work area as the screen shows it, and on each page
// every caption and column title is whole and every control lies within the
// control that holds it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
#include <QWindow>

#include <cstdlib>
#include <optional>

#include "platform/tests/EventPump.h"
#include "PatientWindowFixture.h"
#include "general/tests/WholeControls.h"
#include "platform/WindowOnScreen.h"
#include "platform/tests/ScreenOfItsOwn.h"

namespace {

using HighResolutionPatientWindow = PatientWindowTest;

// Run by the tests below in a program of their own for each screen (Qt reads
// QT_FONT_DPI and QT_SCALE_FACTOR once per process, on an X display).
TEST_F(HighResolutionPatientWindow, OnThisScreenEveryPageIsWhole)
{
    const char* resolution = std::getenv("QT_FONT_DPI");
    if (!resolution || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "run by HighResolutionPatientWindow's other tests";
    AddPatient("000123", "Sample", "Patient");
    TAppCX& w = ShownWindow();
    EXPECT_EQ(w.PixelsPerInch(), std::atoi(resolution));
    // Framed and placed by the window manager (in its own time), as the
    // screen shows it.
    const QRect workArea = w.screen()->availableGeometry();
    const auto frame = [&w]() -> std::optional<QRect> {
        const std::optional<platform::WindowOnScreen> shown = platform::ShownWindow(&w);
        if (!shown || !shown->framed || !w.windowHandle()->isExposed())
            return std::nullopt;
        return shown->Frame();
    };
    QElapsedTimer waited;
    waited.start();
    while (!(frame() && workArea.contains(*frame())) && waited.elapsed() < 180000)
        testpump::PumpEvents();
    ASSERT_TRUE(frame()) << "the window manager never framed the window";
    const QRect f = *frame();
    EXPECT_TRUE(workArea.contains(f)) << "the window " << f.x() << "," << f.y() << " " << f.width() << "x"
                                      << f.height() << " reaches out of the screen's work area "
                                      << workArea.width() << "x" << workArea.height();
    for (int page = 0; page < w.PageControl1->count(); ++page) {
        if (!w.PageControl1->isTabEnabled(page))
            continue;
        SCOPED_TRACE(w.PageControl1->tabText(page).toStdString());
        w.PageControl1->setCurrentIndex(page);
        testpump::PumpEventsFor(300);
        std::vector<std::string> faults;
        wholecontrols::CollectFaults(&w, faults);
        for (const std::string& fault : faults)
            ADD_FAILURE() << fault;
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(HighResolutionPatientWindow, EveryPageIsWholeAt120_144And192PixelsPerInch)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    for (int resolution : {120, 144, 192}) {
        SCOPED_TRACE(resolution);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_FONT_DPI", QString::number(resolution));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QCoreApplication::applicationFilePath(),
                      {"--gtest_filter=HighResolutionPatientWindow.OnThisScreenEveryPageIsWhole"});
        ASSERT_TRUE(program.waitForFinished(300000));
        const std::string output = program.readAll().toStdString();
        EXPECT_EQ(program.exitCode(), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    }
}

// Each on a display of its own: a small screen, and a large one at twice
// Qt's scale (half as many of Qt's pixels as the screen has).
TEST_F(HighResolutionPatientWindow, WithinTheWorkAreaOfASmallScreen)
{
    if (!std::getenv("DISPLAY") || !ownscreen::Available())
        GTEST_SKIP() << "needs an X display, Xvfb and openbox";
    ownscreen::ExpectPassesOnSmallScreens("HighResolutionPatientWindow.OnThisScreenEveryPageIsWhole", 300000);
}

} // namespace
