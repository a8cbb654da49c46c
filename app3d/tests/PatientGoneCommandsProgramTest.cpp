// The patient folder goes (deleted, or its ID changed, in the patient
// information program on another workstation) while vld3d shows it: every
// command met next says so first, before its own dialog or its own work,
// and the program's log keeps it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <filesystem>

#include "App3dTestSupport.h"
#include "SamplePatient.h"
#include "StoreTestSupport.h"
#include "Vld3dProcess.h"
#include "platform/tests/TestHome.h"
#include "platform/tests/XDesktop.h"

namespace fs = std::filesystem;

namespace {

TEST(PatientGoneCommandsProgramTest, EachCommandSaysFirstThatThePatientWent)
{
    struct Case {
        const char* command;
        const char* clicks;   // the command's button, clicked once "go" exists ("" for closing)
        bool endsByItself;    // the program ends after the command (else it waits in a window of its own)
        const char* handedOn; // the request the stand-in patient information program gets ("" none)
        const char* shown;    // the window shown before the folder goes ("" the main window)
    };
    const Case cases[] = {
        {"Tools, Import Series...", "APPCalyxa3D.ToolButton5;Tools.ImportButton@", false, "", "Tools"},
        {"Print", "APPCalyxa3D.PrintPopupMenuBtn@", false, "", ""},
        {"Open Patient", "APPCalyxa3D.BtnLoadPat@", true, "0", ""},
        {"New Patient", "APPCalyxa3D.BtnNewPat@", true, "-New", ""},
        {"closing the window", "", true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        TestHome home;
        PrivateTemp temp;
        const std::string patients = home.Root() + "/patients/";
        fs::create_directories(patients);
        app3dtest::SetDataPath(patients);
        app3dtest::SetDataPathConfigured(true);
        const std::string folder = MakeSamplePatient(patients, "000123");
        const std::string gone = patients + "elsewhere";

        // A copy of the program with a stand-in patient information program beside it.
        const std::string bin = temp.Folder("bin");
        fs::copy_file(VLD3D_PROGRAM, bin + "/vld3d");
        const std::string handed = home.Path("handed");
        WriteTextFile(bin + "/vld", "#!/bin/sh\necho \"$*\" > '" + handed + "'\n");
        fs::permissions(bin + "/vld", fs::perms::owner_all);

        const std::string go = home.Path("go");
        const std::string close = std::string(c.clicks).empty() ? go : home.Path("close");
        ScopedEnv clicks("VLD_TEST_CLICKS", c.clicks[0] ? c.clicks + go : "");
        if (c.shown[0] && !xdesktop::Available())
            continue; // a window of its own is found through xdotool
        ScopedEnv closeFile("VLD_TEST_CLOSE_FILE", close);
        const std::string boxes = home.Path("boxes.log");
        const std::string said = "The patient folder " + patients + "000123/ no longer exists.";
        bool moved = false;
        bool lookedFor = false;
        std::string fileDialog;
        const auto shown = [&] {
            return !c.shown[0] ||
                   !xdesktop::Output("xdotool", {"search", "--name", QString("^%1$").arg(c.shown)}).empty();
        };
        vld3dtest::Vld3dEnd end;
        ASSERT_TRUE(vld3dtest::RunVld3d(bin + "/vld3d", {"-DX", folder + "DX"}, boxes, [&] {
            if (!moved && fs::exists(close + ".ready") && shown()) {
                // Renamed elsewhere, as vld's ID change there does.
                fs::rename(patients + "000123", gone);
                WriteTextFile(go, "");
                moved = true;
            }
            if (c.endsByItself || ReadTextFile(boxes).find(said) == std::string::npos)
                return false;
            // Said: the import's file dialog, which the click opens at once
            // when nothing is said first, must not be there.
            if (!lookedFor && xdesktop::Available())
                fileDialog = xdesktop::Output("xdotool", {"search", "--name", "^Import 3D Models$"});
            lookedFor = true;
            return true;
        }, &end));
        EXPECT_EQ(fileDialog, "") << "the file dialog came first";
        ASSERT_TRUE(moved) << "vld3d ended before the folder was moved: " << end.Text() << "\nboxes:\n"
                           << ReadTextFile(boxes) << "\nlog:\n"
                           << ReadTextFile(home.Root() + "/state/Calyxa 3D/vld3d.log");
        const std::vector<std::string> lines = vld3dtest::Lines(boxes);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.front().find("\tError\tOK\t" + said), std::string::npos) << ReadTextFile(boxes);
        EXPECT_EQ(lines.size(), 1u) << ReadTextFile(boxes);
        if (c.handedOn[0]) {
            // The stand-in runs detached: wait for what it was handed.
            QElapsedTimer waited;
            waited.start();
            while (!fs::exists(handed) && waited.elapsed() < 30000)
                QThread::msleep(50);
        }
        EXPECT_EQ(ReadTextFile(handed), c.handedOn[0] ? c.handedOn + std::string("\n") : "");
        // Dated, on one line, in the program's log.
        const std::string log = ReadTextFile(home.Root() + "/state/Calyxa 3D/vld3d.log");
        EXPECT_NE(log.find(" Error: " + said), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(patients + "000123")) << "the folder was made anew";
    }
}

} // namespace
