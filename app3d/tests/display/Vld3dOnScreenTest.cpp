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
#include "platform/tests/ScopedEnv.h"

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
            return clock.elapsed() > 60000;
        });
    EXPECT_TRUE(shown) << "the models never appeared on screen";
    EXPECT_FALSE(result.canceled);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(VtkLines(result.output), "") << result.output;
    EXPECT_FALSE(std::filesystem::exists(data.Path() + "boxes.log"));
}

} // namespace
