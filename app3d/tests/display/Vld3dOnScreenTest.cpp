// The built vld3d started on the sample patient, as the README's run command
// does, on the display with its window manager.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AppTestSupport.h"
#include "platform/ProcessRunner.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TestWatch.h"
#include "platform/tests/ScopedEnv.h"
#include "patientstore/tests/KillPoints.h"

#include <QProcess>
#include <map>

namespace {

// The sample's gums: a strong pink.
int CountGumPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            count += qRed(p) > 150 && qRed(p) > qGreen(p) + 50 && qRed(p) > qBlue(p) + 40;
        }
    return count;
}

// The lines of the output that come from VTK.
std::string VtkLines(const std::string& output)
{
    std::istringstream lines(output);
    std::string found;
    for (std::string line; std::getline(lines, line);) {
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower.find("vtk") != std::string::npos)
            found += line + "\n";
    }
    return found;
}

TEST(Vld3dOnScreen, StartingOnTheSamplePatientPutsNoVtkMessageOnTheTerminal)
{
    if (!apptest::HasDisplay())
        GTEST_SKIP() << "needs an X display with OpenGL";
    apptest::SampleDataPath data; // a private home whose settings point at the sample's data path
    const std::string closeFile = data.Path() + "close";
    ScopedEnv close("VLD_TEST_CLOSE_FILE", closeFile);
    ScopedEnv boxes("VLD_MESSAGEBOX_LOG", data.Path() + "boxes.log");

    // Closed once the screen shows the 3D views with the sample's models.
    QElapsedTimer clock;
    clock.start();
    bool shown = false;
    platform::ProcessOptions options;
    options.output = platform::ProcessOutput::Capture;
    const platform::ProcessResult result =
        platform::RunProcess(VLD3D_PROGRAM, {"-DX", data.SamplePatient() + "DX"}, options, [&] {
            if (!shown && std::filesystem::exists(closeFile + ".ready") &&
                CountGumPixels(onscreen::Grab(QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->size()))) >
                    2000) {
                shown = true;
                std::ofstream(closeFile) << "";
            }
            return clock.elapsed() > 180000; // three minutes, as every wait on the screen
        });
    EXPECT_TRUE(shown) << "the models never appeared on screen";
    EXPECT_FALSE(result.canceled) << "vld3d had not closed " << clock.elapsed() / 1000 << " s after its start";
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(VtkLines(result.output), "") << result.output;
    EXPECT_FALSE(std::filesystem::exists(data.Path() + "boxes.log"));
}

// The built vld3d with the patient 000777 open: an archive of the patient
// OTHER1 dragged from a file manager onto its main window. Before anything
// is written vld3d asks, naming both patients; the box log answers with the
// default, No: the open patient's folder stays byte for byte as it was, and
// the import's results (the archive canceled) are shown.
TEST(Vld3dOnScreen, AnArchiveOfAnotherPatientDroppedOnTheMainWindowIsAskedAboutAndNoLeavesThePatient)
{
    if (!apptest::HasDisplay() || !onscreen::CanSendInput())
        GTEST_SKIP() << "needs an X display with OpenGL and xdotool";
    apptest::SampleDataPath data;
    const std::string open = MakeSamplePatient(data.Path(), "000777");
    {
        TPatientINI ini(open);
        ini.FirstName = "Ann";
        ini.LastName = "Lee";
        ini.PracticeName = "Example Practice"; // nothing for the first load to fill in
        ini.Save();
    }
    const std::string archive = apptest::SampleArchive(data.Path(), "other", "OTHER1");
    const std::string closeFile = data.Path() + "close";
    const std::string clicks = data.Path() + "clicks.log";
    const std::string boxes = data.Path() + "boxes.log";
    ScopedEnv close("VLD_TEST_CLOSE_FILE", closeFile);
    ScopedEnv boxLog("VLD_MESSAGEBOX_LOG", boxes);
    ScopedEnv script("VLD_TEST_CLICKS", "ImportSeriesDialog.ImportButton;ImportErrorDialog.CloseButton");
    ScopedEnv clickLog("VLD_TEST_CLICK_LOG", clicks);

    std::map<std::string, std::string> before;
    std::string dropped;
    QElapsedTimer clock;
    clock.start();
    const platform::ProcessResult result =
        platform::RunProcess(VLD3D_PROGRAM, {"-DX", open + "DX"}, {}, [&] {
            if (dropped.empty() && std::filesystem::exists(closeFile + ".ready")) {
                before = TreeSnapshot(open);
                // The main window fills the screen: its middle is the view area.
                const QPoint middle = QGuiApplication::primaryScreen()->geometry().center();
                QProcess probe;
                probe.start(DRAG_FILES_PROBE, {QString::number(middle.x()), QString::number(middle.y()),
                                               QString::fromStdString(archive)});
                std::string seen;
                if (!probe.waitForFinished(300000)) {
                    // What the screen showed while the drag was still on its way.
                    seen = " the drag had not ended after 300 s; " + testwatch::WhatWasSeen();
                    testwatch::KillTree(pid_t(probe.processId()));
                    probe.waitForFinished(10000);
                    // Its press is not left held by the X server for the tests after.
                    onscreen::Xdotool({"mouseup", "1"});
                }
                dropped = probe.readAllStandardOutput().trimmed().toStdString();
                if (dropped != "copy")
                    dropped += " (" + probe.readAllStandardError().trimmed().toStdString() + ")" + seen;
            }
            if (!dropped.empty() && ReadWholeFile(clicks).find("ImportErrorDialog.CloseButton") != std::string::npos)
                std::ofstream(closeFile) << "";
            return clock.elapsed() > 240000;
        });
    EXPECT_EQ(dropped, "copy");
    EXPECT_FALSE(result.canceled);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadWholeFile(clicks), "ImportSeriesDialog.ImportButton\nImportErrorDialog.CloseButton\n");
    // One box, captioned by the window (which names the shown series).
    const std::string said = ReadWholeFile(boxes);
    EXPECT_EQ(said.rfind("Ann Lee (000777) - ", 0), 0u) << said;
    EXPECT_EQ(said.substr(std::min(said.find('\t'), said.size())),
              "\tWarning\tYesNo\tThe archive holds the patient (ID OTHER1), not the open patient Ann Lee (ID 000777).  "
              "Do you want to import its models into the open patient all the same?  Its series then become series "
              "of Ann Lee (ID 000777).\n");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(TreeSnapshot(open), before) << "the open patient's folder changed";
}

} // namespace
