// vld3d's Configuration dialog saving "CX.ini" as a person meets it on the
// desktop: OK writes only what the person changed, onto the file as it is
// then (vld may have saved meanwhile); a file damaged meanwhile is kept aside
// and the settings in use are written in its place; a file or folder that
// cannot be written is said in a box and the log, and the dialog stays open
// with what was typed. The program never ends at such a fault.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <QElapsedTimer>
#include <fcntl.h>
#include <unistd.h>

#include "App3dTestSupport.h"
#include "StoreTestSupport.h"
#include "SamplePatient.h"
#include "Vld3dProcess.h"
#include "general/SharedUtility.h"
#include "platform/IniFile.h"
#include "platform/tests/CursorShown.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TestHome.h"
#include "platform/tests/TypedKeys.h"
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
                        typedkeys::TypeText(window, typed, home.Path("keys.log"));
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

    // The dialog's window, "" while none is shown.
    static std::string ConfigurationWindow()
    {
        for (const std::string& id : xdesktop::WindowsOfClass("vld3d"))
            if (xdesktop::Title(id, "_NET_WM_NAME").find("Configuration") != std::string::npos)
                return id;
        return {};
    }

    // vld3d on a patient, its main window shown; then before runs (what
    // happens to the settings meanwhile), the person clicks Configure, types
    // into the data path box in place of its text and presses Return, the
    // dialog's OK. Once the dialog is gone, the window is closed.
    void ConfigureFromMainWindow(const std::function<void()>& before, const std::string& typed)
    {
        const std::string folder = MakeSamplePatient(data2, "000123");
        const std::string go = home.Path("go");
        const std::string close = home.Path("close");
        fs::remove(go);
        fs::remove(close);
        fs::remove(close + ".ready");
        ScopedEnv clicks("VLD_TEST_CLICKS", "APPCalyxa3D.BtnConfig@" + go);
        ScopedEnv closeFile("VLD_TEST_CLOSE_FILE", close);
        bool seen = false;
        vld3dtest::Vld3dEnd end;
        const bool ended = vld3dtest::RunVld3d(
            VLD3D_PROGRAM, {"-DX", folder + "DX"}, boxes,
            [&] {
                if (!fs::exists(go)) {
                    if (!fs::exists(close + ".ready"))
                        return false;
                    before();
                    WriteTextFile(go, "");
                    return false;
                }
                const std::string window = ConfigurationWindow();
                if (!seen) {
                    if (window.empty())
                        return false;
                    seen = true;
                    xdesktop::PressKey(window, "ctrl+a");
                    typedkeys::TypeText(window, typed, home.Path("keys.log"));
                    xdesktop::PressKey(window, "Return");
                    return false;
                }
                if (window.empty() && !fs::exists(close))
                    WriteTextFile(close, "");
                return false;
            },
            &end, 300000); // a patient's models drawn on a busy machine
        EXPECT_TRUE(ended) << "vld3d did not end";
        EXPECT_TRUE(seen) << "no Configuration dialog was seen";
        EXPECT_EQ(end.exitCode, 0) << end.Text();
    }

    TestHome home;
    ScopedEnv keys{"VLD_TEST_KEY_LOG", home.Path("keys.log")}; // the keys vld3d takes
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

// "CX.ini" damaged after vld3d read it, before Configure is clicked: the box
// is empty (the dialog says why), and OK keeps the damaged file aside and
// writes the settings vld3d read, with the data path typed; never the typed
// data path alone.
TEST_F(ConfigurationSaveProgramTest, ADamagedFileMetAtConfigureIsWrittenFromTheSettingsInUse)
{
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"emptied", ""},
        {"garbage", "\x01\x02 junk \xFE\r\nno settings here\r\n"},
        {"only its section", "[Main]\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(boxes);
        for (const auto& entry : fs::directory_iterator(fs::path(Ini()).parent_path()))
            if (entry.path().filename().string().rfind("CX.ini.unreadable", 0) == 0)
                fs::remove(entry.path());
        WriteTextFile(Ini(), "[Main]\r\nDataPath=" + data2 + "\r\nDataBase=/practice/db/\r\nFormID=PD#4\r\n"
                             "AutoID=0\r\n");
        ConfigureFromMainWindow([&] { WriteTextFile(Ini(), c.bytes); }, data3);
        EXPECT_EQ(ReadTextFile(Ini() + ".unreadable"), c.bytes);
        EXPECT_EQ(ReadTextFile(Ini()), "[Main]\r\nDataPath=" + data3 + "\r\nDataBase=/practice/db/\r\n"
                                       "FormID=PD#4\r\nAutoID=0\r\n");
        const std::vector<std::string> said = Boxes();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("It is kept as it was under the name " + Ini() + ".unreadable, and the settings in use, "
                               "with what was typed, were saved in " + Ini() + " anew."),
                  std::string::npos)
            << said[0];
    }
}

// "CX.ini" a link to the practice's shared file, damaged there: the damaged
// bytes are kept beside the link as a plain file, the link stays, and the
// save writes through it into the shared file.
TEST_F(ConfigurationSaveProgramTest, ADamagedSharedFileBehindALinkIsKeptAsAPlainFileAndWrittenThrough)
{
    const std::string shared = Folder("practice") + "CX.ini";
    WriteTextFile(shared, "[Main]\r\nDataPath=" + data2 + "\r\nDataBase=/practice/db/\r\n");
    fs::remove(Ini());
    fs::create_symlink(shared, Ini());
    const std::string damaged = "\x01\x02 junk \xFE\r\n";
    Configure([&] { WriteTextFile(shared, damaged); }, data3);
    EXPECT_FALSE(fs::is_symlink(Ini() + ".unreadable"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Ini() + ".unreadable")));
    EXPECT_EQ(ReadTextFile(Ini() + ".unreadable"), damaged);
    EXPECT_TRUE(fs::is_symlink(Ini()));
    EXPECT_EQ(fs::read_symlink(Ini()), fs::path(shared));
    EXPECT_EQ(Saved(cxini::DataPath), data3);
    EXPECT_EQ(Saved(cxini::DataBase), "/practice/db/");
    EXPECT_NE(ReadTextFile(shared).find("DataPath=" + data3 + "\r\n"), std::string::npos) << ReadTextFile(shared);
}

// Another save holds the settings folder: a short one is waited for without
// a word; one longer than the wait is said, naming it, nothing is written,
// and the dialog keeps what was typed for the OK once it is over.
TEST_F(ConfigurationSaveProgramTest, AnotherSaveHoldingTheSettingsIsWaitedForThenSaid)
{
    const std::string folder = fs::path(Ini()).parent_path().string();
    int held = -1;
    const auto hold = [&] {
        held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
    };
    {
        SCOPED_TRACE("a save of a moment");
        ScopedEnv wait("VLD_SETTINGS_LOCK_WAIT_MS", "60000");
        std::thread release;
        Configure([&] {
            hold();
            release = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::seconds(1)); // a save that takes a second
                ::close(held);
            });
        }, data3);
        release.join();
        EXPECT_EQ(Boxes(), std::vector<std::string>{});
        EXPECT_EQ(Saved(cxini::DataPath), data3);
    }
    {
        SCOPED_TRACE("a save that takes longer than the wait");
        ScopedEnv wait("VLD_SETTINGS_LOCK_WAIT_MS", "2000");
        const std::string before = ReadTextFile(Ini());
        bool released = false;
        Configure(hold, data2, [&] {
            if (released)
                return false;
            EXPECT_EQ(ReadTextFile(Ini()), before);
            ::close(held);
            released = true;
            return true;
        });
        EXPECT_TRUE(released) << "no box while the dialog stayed";
        const std::vector<std::string> said = Boxes();
        ASSERT_EQ(said.size(), 1u);
        std::string me = ReadTextFile("/proc/self/comm");
        me.erase(me.find_last_not_of('\n') + 1);
        EXPECT_EQ(said[0], std::string(Caption) + "\tError\tOK\tThe settings could not be saved.  Unable to write to " +
                               Ini() + " (another save, by " + me + " (process " + std::to_string(::getpid()) +
                               "), has held its folder for more than 2 seconds; nothing was written.  Please try again "
                               "once it has finished).");
        EXPECT_NE(ReadTextFile(Log()).find("has held its folder for more than 2 seconds"), std::string::npos);
        EXPECT_EQ(Saved(cxini::DataPath), data2);
    }
}

// Two workstations whose "CX.ini" are links to one shared file: while the
// other's save holds the shared file's folder, OK waits there, and says so
// when it takes too long, writing nothing; once it is over, OK saves.
TEST_F(ConfigurationSaveProgramTest, ASaveThroughALinkTakesTurnsWhereTheSharedFileIs)
{
    const std::string practice = Folder("practice");
    const std::string shared = practice + "CX.ini";
    WriteTextFile(shared, "[Main]\r\nDataPath=" + data2 + "\r\nDataBase=/practice/db/\r\n");
    fs::remove(Ini());
    fs::create_symlink(shared, Ini());
    ScopedEnv wait("VLD_SETTINGS_LOCK_WAIT_MS", "2000");
    const std::string before = ReadTextFile(shared);
    int held = -1;
    bool released = false;
    Configure(
        [&] {
            // The other workstation's save, in the shared folder.
            held = ::open(practice.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(held, 0);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
        },
        data3,
        [&] {
            if (released)
                return false;
            EXPECT_EQ(ReadTextFile(shared), before);
            ::close(held);
            released = true;
            return true;
        });
    EXPECT_TRUE(released) << "no box while the dialog stayed";
    const std::vector<std::string> said = Boxes();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("The settings could not be saved.  Unable to write to " + Ini() + " (another save, by "),
              std::string::npos)
        << said[0];
    EXPECT_NE(said[0].find("has held its folder for more than 2 seconds; nothing was written."), std::string::npos)
        << said[0];
    EXPECT_TRUE(fs::is_symlink(Ini()));
    EXPECT_EQ(Saved(cxini::DataPath), data3);
    EXPECT_EQ(Saved(cxini::DataBase), "/practice/db/");
}

// OK pressed while another save holds the settings folder, for longer than
// a moment: the pointer on the dialog shows the busy cursor, a key pressed
// meanwhile is not taken (neither then nor once the wait is over), and once
// the other save ends the data path is saved and the dialog closes.
TEST_F(ConfigurationSaveProgramTest, AnOkWaitingForAnotherSaveShowsThatItWaitsAndTakesNoKeys)
{
    const ScopedEnv wait("VLD_SETTINGS_LOCK_WAIT_MS", "1800000");
    const std::string folder = fs::path(Ini()).parent_path().string();
    const std::string keyLog = home.Path("keys.log");
    int held = -1;
    enum class Step { Dialog, Waiting, Released } step = Step::Dialog;
    std::string window;
    size_t keysBefore = 0;
    cursorshown::Cursor cursor, before;
    QElapsedTimer waited;
    vld3dtest::Vld3dEnd end;
    const bool ended = vld3dtest::RunVld3d(
        VLD3D_PROGRAM, {"-CONFIG"}, boxes,
        [&] {
            switch (step) {
            case Step::Dialog:
                window = ConfigurationWindow();
                if (window.empty())
                    return false;
                xdesktop::PressKey(window, "ctrl+a");
                typedkeys::TypeText(window, data3, keyLog);
                // The pointer rests on the dialog's left margin, where it shows the arrow.
                {
                    const QRect shown = xdesktop::Geometry(window);
                    xdesktop::Output("xdotool", {"mousemove", QString::number(shown.left() + 3),
                                                 QString::number(shown.top() + shown.height() / 2)});
                }
                before = cursorshown::Now();
                held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                EXPECT_GE(held, 0);
                EXPECT_EQ(::flock(held, LOCK_EX), 0);
                xdesktop::PressKey(window, "Return");
                waited.start();
                step = Step::Waiting;
                return false;
            case Step::Waiting:
                // Shown once the program waits; given three minutes on a busy machine.
                if (!(cursor = cursorshown::Now()).Busy(&before) && waited.elapsed() < 180000)
                    return false;
                EXPECT_TRUE(cursor.Busy(&before)) << "the pointer on the waiting dialog shows " << cursor.Said()
                                           << " (before OK: " << before.Said() << ")";
                EXPECT_EQ(Saved(cxini::DataPath), data2) << "saved while the other save held the folder";
                keysBefore = ReadTextFile(keyLog).size();
                xdesktop::PressKey(window, "a");
                ::close(held);
                step = Step::Released;
                return false;
            case Step::Released:
                return false;
            }
            return false;
        },
        &end, 600000);
    EXPECT_TRUE(ended) << "vld3d did not end";
    EXPECT_EQ(step, Step::Released) << "no Configuration dialog was seen";
    EXPECT_EQ(end.exitCode, 0) << end.Text();
    EXPECT_FALSE(before.Busy()) << before.Said();
    EXPECT_EQ(Saved(cxini::DataPath), data3);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(ReadTextFile(keyLog).substr(std::min(keysBefore, ReadTextFile(keyLog).size())), "")
        << "a key pressed while it waited was taken";
}
