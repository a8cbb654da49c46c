// The patient window on screens of 120, 144 and 192 pixels per inch: on each
// page every caption and column title is whole and every control lies within
// the control that holds it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTabWidget>
#include <QWindow>

#include <cstdlib>

#include "PatientWindowFixture.h"
#include "general/tests/WholeControls.h"

namespace {

void ProcessEventsFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

using HighResolutionPatientWindow = PatientWindowTest;

// Run by the test below in a program of its own for each resolution (Qt
// reads QT_FONT_DPI once per process, on an X display).
TEST_F(HighResolutionPatientWindow, OnThisScreenEveryPageIsWhole)
{
    const char* resolution = std::getenv("QT_FONT_DPI");
    if (!resolution || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "run by HighResolutionPatientWindow.EveryPageIsWholeAt120_144And192PixelsPerInch";
    AddPatient("000123", "Sample", "Patient");
    TAppCX& w = ShownWindow();
    EXPECT_EQ(w.PixelsPerInch(), std::atoi(resolution));
    for (int page = 0; page < w.PageControl1->count(); ++page) {
        if (!w.PageControl1->isTabEnabled(page))
            continue;
        SCOPED_TRACE(w.PageControl1->tabText(page).toStdString());
        w.PageControl1->setCurrentIndex(page);
        ProcessEventsFor(300);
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
        ASSERT_TRUE(program.waitForFinished(120000));
        const std::string output = program.readAll().toStdString();
        EXPECT_EQ(program.exitCode(), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    }
}

} // namespace
