// The built vld3d as a person runs it: Tools, "Import Series...", a scan with
// holes picked in the file dialog, the series named in "Save New Scan", and
// Enter (Abort) at the integrity question. The question and its answer are in
// vld3d.log, and the role dialog offers "Save New Scan..." again: Enter there
// brings it back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include "App3dTestSupport.h"
#include "SamplePatient.h"
#include "StoreTestSupport.h"
#include "Vld3dProcess.h"
#include "platform/tests/TestHome.h"
#include "platform/tests/TypedKeys.h"
#include "platform/tests/XDesktop.h"

namespace fs = std::filesystem;

namespace {

// An open tube of 120 triangles as an ASCII STL: one object with two open
// ends, so that an upper model made of it has voids.
std::string OpenTube()
{
    std::ostringstream stl;
    stl << "solid tube\n";
    const int sides = 60;
    auto point = [](int i, double z) {
        const double a = 2 * M_PI * (i % sides) / sides;
        std::ostringstream p;
        p << 10 * std::cos(a) << " " << 10 * std::sin(a) << " " << z;
        return p.str();
    };
    auto facet = [&](const std::string& a, const std::string& b, const std::string& c) {
        stl << "facet normal 0 0 0\nouter loop\nvertex " << a << "\nvertex " << b << "\nvertex " << c
            << "\nendloop\nendfacet\n";
    };
    for (int i = 0; i < sides; ++i) {
        facet(point(i, 0), point(i + 1, 0), point(i + 1, 8));
        facet(point(i, 0), point(i + 1, 8), point(i, 8));
    }
    stl << "endsolid tube\n";
    return stl.str();
}

// The shown window with this title ("" when there is none).
std::string ShownWindow(const char* title)
{
    const std::vector<std::string> found =
        xdesktop::Words(xdesktop::Output("xdotool", {"search", "--onlyvisible", "--name", QString("^%1$").arg(title)}));
    return found.empty() ? std::string() : found.front();
}

std::set<std::string> FilesOf(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

TEST(IntegrityQuestionProgramTest, TheAnswerIsLoggedAndSaveNewScanIsOfferedAgain)
{
    if (!xdesktop::Available())
        GTEST_SKIP() << "needs an X display with xdotool and xprop";
    TestHome home;
    const std::string patients = home.Root() + "/patients/";
    fs::create_directories(patients);
    app3dtest::SetDataPath(patients);
    app3dtest::SetDataPathConfigured(true);
    const std::string folder = MakeSamplePatient(patients, "000123");
    const std::string scan = home.Path("tube.stl");
    WriteTextFile(scan, OpenTube());
    const std::set<std::string> before = FilesOf(folder);

    ScopedEnv clicks("VLD_TEST_CLICKS", "APPCalyxa3D.ToolButton5;Tools.ImportButton;ImportGenericModelsDialog."
                                        "ImportButton;ImportGenericModelSeriesDialog.UpperModelButton");
    const std::string boxes = home.Path("boxes.log");
    ScopedEnv keys("VLD_TEST_KEY_LOG", home.Path("keys.log"));
    const std::string log = home.Root() + "/state/Calyxa 3D/vld3d.log";
    enum { PickFile, NameSeries, AnswerAbort, TryAgain, SeriesAgain, Done } stage = PickFile;
    vld3dtest::Vld3dEnd end;
    const bool ended = vld3dtest::RunVld3d(
        VLD3D_PROGRAM, {"-DX", folder + "DX"}, boxes,
        [&] {
            switch (stage) {
            case PickFile:
                if (const std::string w = ShownWindow("Import 3D Models"); !w.empty()) {
                    typedkeys::TypeText(w, scan, home.Path("keys.log"));
                    xdesktop::PressKey(w, "Return");
                    stage = NameSeries;
                }
                break;
            case NameSeries:
                if (const std::string w = ShownWindow("Save New Scan"); !w.empty()) {
                    // Into "Series Name:" (Alt+N), then Save.
                    xdesktop::PressKey(w, "alt+n");
                    typedkeys::TypeText(w, "Scan", home.Path("keys.log"));
                    xdesktop::PressKey(w, "Return");
                    stage = AnswerAbort;
                }
                break;
            case AnswerAbort:
                if (const std::string w = ShownWindow("Mesh Integrity Problems"); !w.empty()) {
                    xdesktop::PressKey(w, "Return");
                    stage = TryAgain;
                }
                break;
            case TryAgain:
                // Once the question has gone, the person presses Enter in the role dialog.
                if (const std::string w = ShownWindow("Import Series");
                    !w.empty() && ShownWindow("Mesh Integrity Problems").empty() &&
                    ShownWindow("Saving new series...").empty()) {
                    xdesktop::PressKey(w, "Return");
                    stage = SeriesAgain;
                }
                break;
            case SeriesAgain:
                if (!ShownWindow("Save New Scan").empty()) {
                    stage = Done;
                    return true;
                }
                break;
            case Done:
                return true;
            }
            return false;
        },
        &end);
    ASSERT_TRUE(ended) << "stage " << stage << "\nboxes:\n" << ReadTextFile(boxes) << "\nlog:\n" << ReadTextFile(log);
    EXPECT_EQ(stage, Done) << end.Text() << "\nboxes:\n" << ReadTextFile(boxes) << "\nlog:\n" << ReadTextFile(log);
    const std::string written = ReadTextFile(log);
    EXPECT_NE(written.find(" Warning: Mesh Integrity Problems: The upper model has been tested to see if it is "
                           "watertight."),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("(NOT RECOMMENDED).  Answer: Abort\n"), std::string::npos) << written;
    EXPECT_EQ(FilesOf(folder), before) << "nothing is saved after Abort";
}

// A person who types the series name as soon as "Save New Scan" shows, and
// who, after Abort at the integrity question, only presses Enter twice: the
// name typed first is still there, so the save goes on to the question again
// without any box asking for a name.
TEST(IntegrityQuestionProgramTest, SaveNewScanTakesTheNameAtOnceAndKeepsItForTheNextTry)
{
    if (!xdesktop::Available())
        GTEST_SKIP() << "needs an X display with xdotool and xprop";
    TestHome home;
    const std::string patients = home.Root() + "/patients/";
    fs::create_directories(patients);
    app3dtest::SetDataPath(patients);
    app3dtest::SetDataPathConfigured(true);
    const std::string folder = MakeSamplePatient(patients, "000123");
    const std::string scan = home.Path("tube.stl");
    WriteTextFile(scan, OpenTube());
    const std::set<std::string> before = FilesOf(folder);

    ScopedEnv clicks("VLD_TEST_CLICKS", "APPCalyxa3D.ToolButton5;Tools.ImportButton;ImportGenericModelsDialog."
                                        "ImportButton;ImportGenericModelSeriesDialog.UpperModelButton");
    const std::string boxes = home.Path("boxes.log");
    ScopedEnv keys("VLD_TEST_KEY_LOG", home.Path("keys.log"));
    enum { PickFile, NameSeries, AnswerAbort, TryAgain, SaveAgain, AskedAgain } stage = PickFile;
    // A window takes the keys once the window manager has made it the active
    // one and it has stayed so for a few looks (its widgets have the focus).
    int activeLooks = 0;
    const auto takesKeys = [&activeLooks](const std::string& w) {
        activeLooks = !w.empty() && xdesktop::ActiveWindow() == w ? activeLooks + 1 : 0;
        return activeLooks >= 4;
    };
    vld3dtest::Vld3dEnd end;
    const bool ended = vld3dtest::RunVld3d(
        VLD3D_PROGRAM, {"-DX", folder + "DX"}, boxes,
        [&] {
            switch (stage) {
            case PickFile:
                if (const std::string w = ShownWindow("Import 3D Models"); !w.empty()) {
                    typedkeys::TypeText(w, scan, home.Path("keys.log"));
                    xdesktop::PressKey(w, "Return");
                    stage = NameSeries;
                }
                break;
            case NameSeries:
                if (const std::string w = ShownWindow("Save New Scan"); takesKeys(w)) {
                    // Typed straight away, then Save.
                    typedkeys::TypeText(w, "Scan", home.Path("keys.log"));
                    xdesktop::PressKey(w, "Return");
                    stage = AnswerAbort;
                }
                break;
            case AnswerAbort:
                if (const std::string w = ShownWindow("Mesh Integrity Problems"); !w.empty()) {
                    xdesktop::PressKey(w, "Return");
                    stage = TryAgain;
                }
                break;
            case TryAgain:
                if (const std::string w = ShownWindow("Import Series");
                    !w.empty() && ShownWindow("Mesh Integrity Problems").empty() &&
                    ShownWindow("Saving new series...").empty()) {
                    xdesktop::PressKey(w, "Return");
                    stage = SaveAgain;
                }
                break;
            case SaveAgain:
                if (const std::string w = ShownWindow("Save New Scan"); takesKeys(w)) {
                    xdesktop::PressKey(w, "Return");
                    stage = AskedAgain;
                }
                break;
            case AskedAgain:
                return !ShownWindow("Mesh Integrity Problems").empty();
            }
            return false;
        },
        &end);
    ASSERT_TRUE(ended) << "stage " << stage << "\nboxes:\n" << ReadTextFile(boxes);
    EXPECT_EQ(stage, AskedAgain) << end.Text() << "\nboxes:\n" << ReadTextFile(boxes);
    EXPECT_EQ(ReadTextFile(boxes).find("Please enter a name for the series."), std::string::npos)
        << ReadTextFile(boxes);
    EXPECT_EQ(ReadTextFile(boxes).find("This series already exists."), std::string::npos) << ReadTextFile(boxes);
    EXPECT_EQ(FilesOf(folder), before) << "nothing is saved before the question is answered";
}
