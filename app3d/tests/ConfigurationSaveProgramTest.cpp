// vld3d's Configuration dialog saving "CX.ini" as a person meets it on the
// desktop: OK writes only what the person changed, onto the file as it is
// then (vld may have saved meanwhile); a file damaged meanwhile is kept aside
// and the settings in use are written in its place; a file or folder that
// cannot be written is said in a box and the log, and the dialog stays open
// with what was typed. The program never ends at such a fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>

#include "App3dTestSupport.h"
#include "StoreTestSupport.h"
#include "Vld3dProcess.h"
#include "general/SharedUtility.h"
#include "platform/IniFile.h"
#include "platform/tests/TestHome.h"
#include "platform/tests/Unwritable.h"
#include "platform/tests/XDesktop.h"

namespace fs = std::filesystem;

namespace {

const char* const Caption = "VLD Model Conversion Utility";

class ConfigurationSaveProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!xdesktop::Available())
            GTEST_SKIP() << "needs an X display with xdotool and xprop";
        data2 = Folder("data2");
        data3 = Folder("data3");
        boxes = home.Path("boxes.log");
        app3dtest::SetDataPath(data2);
        app3dtest::SetDataPathConfigured(true);
    }

    std::string Folder(const std::string& name)
    {
        const std::string folder = home.Root() + "/" + name + "/";
        fs::create_directories(folder);
        return folder;
    }
    static std::string Ini() { return GetSharedIniPath(); }
    static std::string Saved(const char* key)
    {
        return platform::IniFile(Ini()).ReadString(cxini::Section, key, "(none)");
    }
    std::string Log() const { return home.Root() + "/state/Calyxa 3D/vld3d.log"; }
    std::vector<std::string> Boxes() const { return vld3dtest::Lines(boxes); }

    // A configuration start. Once the dialog is on the screen, meanwhile runs
    // (what happens elsewhere while it is open); the person then types into
    // the data path box in place of its text (unless typed is empty) and
    // presses Return, the dialog's OK. Each time a box has been answered and
    // the dialog is still there, afterBox runs and Return is pressed again
    // (Escape once afterBox returns false).
    void Configure(const std::function<void()>& meanwhile, const std::string& typed,
                   const std::function<bool()>& afterBox = {})
    {
        std::string window;
        size_t answered = 0;
        vld3dtest::Vld3dEnd end;
        const bool ended = vld3dtest::RunVld3d(
            VLD3D_PROGRAM, {"-CONFIG"}, boxes,
            [&] {
                if (window.empty()) {
                    for (const std::string& id : xdesktop::WindowsOfClass("vld3d"))
                        if (xdesktop::Title(id, "_NET_WM_NAME").find("Configuration") != std::string::npos)
                            window = id;
                    if (window.empty())
                        return false;
                    answered = Boxes().size();
                    if (meanwhile)
                        meanwhile();
                    if (!typed.empty()) {
                        xdesktop::PressKey(window, "ctrl+a");
                        xdesktop::TypeText(window, typed);
                    }
                    xdesktop::PressKey(window, "Return");
                    return false;
                }
                // A box was answered while the dialog stayed: the next step.
                if (Boxes().size() == answered)
                    return false;
                answered = Boxes().size();
                const bool again = afterBox && afterBox();
                xdesktop::PressKey(window, again ? "Return" : "Escape");
                return false;
            },
            &end);
        EXPECT_TRUE(ended) << "vld3d did not end";
        EXPECT_FALSE(window.empty()) << "no Configuration dialog was seen";
        EXPECT_EQ(end.exitCode, 0) << end.Text();
    }

    TestHome home;
    PrivateTemp temp;
    std::string data2, data3, boxes;
};

} // namespace

TEST_F(ConfigurationSaveProgramTest, OkWritesOnlyWhatThePersonChangedOntoTheFileAsItIsThen)
{
    // vld's Config page saves another data path while the dialog is open; OK without typing keeps it.
    Configure([&] { platform::IniFile(Ini()).WriteString(cxini::Section, cxini::DataPath, data3); }, "");
    EXPECT_EQ(Saved(cxini::DataPath), data3);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});

    // Typed: the data path typed is written, and what vld saved besides stays.
    const std::string data4 = Folder("data4");
    Configure([&] { platform::IniFile(Ini()).WriteString(cxini::Section, cxini::DataBase, "/practice/db/"); },
              data4);
    EXPECT_EQ(Saved(cxini::DataPath), data4);
    EXPECT_EQ(Saved(cxini::DataBase), "/practice/db/");
}

TEST_F(ConfigurationSaveProgramTest, AFileDamagedWhileTheDialogIsOpenIsKeptAsideAndTheSettingsAreWrittenWhole)
{
    platform::IniFile(Ini()).WriteString(cxini::Section, cxini::DataBase, "/practice/db/");
    const std::string damaged = "\x01\x02 junk \xFE\r\n";
    Configure([&] { WriteTextFile(Ini(), damaged); }, data3);
    EXPECT_EQ(ReadTextFile(Ini() + ".unreadable"), damaged);
    EXPECT_EQ(Saved(cxini::DataPath), data3);
    EXPECT_EQ(Saved(cxini::DataBase), "/practice/db/");
    const std::vector<std::string> said = Boxes();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind(std::string(Caption) + "\tWarning\tOK\tThe settings file " + Ini() + " could not be read", 0),
              0u)
        << said[0];
    EXPECT_NE(said[0].find("It is kept as it was under the name " + Ini() + ".unreadable, and the settings in use, "
                           "with what was typed, were saved in " + Ini() + " anew."),
              std::string::npos)
        << said[0];
}

// The settings folder (or the file) cannot be written: the box says so and
// why, the log has it, and the dialog stays with what was typed, so that an
// OK once the fault is mended saves it.
TEST_F(ConfigurationSaveProgramTest, WhatCannotBeWrittenIsSaidAndTheDialogStaysWithTheTyping)
{
    const std::string folder = fs::path(Ini()).parent_path().string();
    const struct {
        const char* what;
        bool fileThere;
        bool folderUnwritable;
        std::string why;
    } cases[] = {
        {"a folder that takes no file", true, true, ""},
        {"the first day, a folder that takes no file", false, true, ""},
        {"a read-only file", true, false, " (the file is read-only)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(boxes);
        fs::remove(Log());
        fs::remove(Ini());
        if (c.fileThere)
            app3dtest::SetDataPath(data2);
        std::unique_ptr<Unwritable> fault;
        if (c.folderUnwritable) {
            fault = std::make_unique<Unwritable>(folder);
            if (!fault->Works())
                GTEST_SKIP() << "this file system cannot refuse a write here";
        } else {
            ASSERT_EQ(::chmod(Ini().c_str(), 0444), 0);
        }
        const std::string before = c.fileThere ? ReadTextFile(Ini()) : std::string();
        bool mended = false;
        Configure({}, data3, [&] {
            if (mended)
                return false;
            // Still as it was while the box was up; then the fault is mended.
            EXPECT_EQ(fs::exists(Ini()), c.fileThere);
            if (c.fileThere) {
                EXPECT_EQ(ReadTextFile(Ini()), before);
            }
            fault.reset();
            ::chmod(Ini().c_str(), 0644);
            mended = true;
            return true;
        });
        EXPECT_TRUE(mended) << "no box while the dialog stayed";
        const std::vector<std::string> said = Boxes();
        ASSERT_EQ(said.size(), 1u);
        const std::string text = "The settings could not be saved.  Unable to write to " + Ini();
        EXPECT_EQ(said[0].rfind(std::string(Caption) + "\tError\tOK\t" + text, 0), 0u) << said[0];
        if (!c.why.empty()) {
            EXPECT_EQ(said[0], std::string(Caption) + "\tError\tOK\t" + text + c.why);
        }
        EXPECT_NE(ReadTextFile(Log()).find(text), std::string::npos) << ReadTextFile(Log());
        // What was typed was kept: the OK after the fault was mended saved it.
        EXPECT_EQ(Saved(cxini::DataPath), data3);
    }
}
