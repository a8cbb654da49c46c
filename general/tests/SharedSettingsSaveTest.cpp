// A save of "CX.ini" from either program's settings page: only what the
// person changed is written onto the file as it is now; a damaged file is
// kept aside before the settings in use are written in its place; a file or
// folder that cannot be written is left exactly as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "SharedSettingsFile.h"
#include "SharedSettingsSave.h"
#include "SharedUtility.h"
#include "TestEnvironment.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/VclExceptions.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/Unwritable.h"

namespace {

class SharedSettingsSaveTest : public ::testing::Test {
protected:
    // The settings in use below were read from the file when the program started.
    void SetUp() override { RememberSharedSettingsRead(inUse); }
    void TearDown() override { RememberSharedSettingsRead({}); }

    std::string Ini() const { return GetSharedIniPath(); }
    std::string Saved(const char* key) const
    {
        return platform::IniFile(Ini()).ReadString(cxini::Section, key, "(none)");
    }
    // The message of a save that fails; "" when it does not.
    static std::string Failure(const SharedSettingValues& changes, const SharedSettingValues& inUse)
    {
        try {
            SaveSharedSettings(changes, inUse);
        } catch (const vcl::Exception& e) {
            return e.Message();
        }
        return {};
    }

    // This program's name as the system keeps it.
    static std::string ProgramName()
    {
        std::string name = ReadWholeFile("/proc/self/comm");
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        return name;
    }

    testenv::TempHome home;
    const SharedSettingValues inUse = {{cxini::DataPath, "/practice/models/"},
                                       {cxini::DataBase, "/practice/db/"},
                                       {cxini::FormID, "PD#4"},
                                       {cxini::AutoID, "1"}};
};

} // namespace

TEST_F(SharedSettingsSaveTest, OnlyTheChangeIsWrittenOntoTheFileAsItIsNow)
{
    // What the other program saved since, a comment and an unknown key all stay.
    const std::string file = "; the practice's settings\r\n[Main]\r\nDataPath=/data3/\r\nDataBase=/db/\r\n"
                             "Mine=kept\r\n[Other]\r\nX=1\r\n";
    WriteWholeFile(Ini(), file);
    const SharedSettingsSaved saved = SaveSharedSettings({{cxini::FormID, "P#3"}}, inUse);
    EXPECT_TRUE(saved.written);
    EXPECT_EQ(saved.notice, "");
    EXPECT_EQ(ReadWholeFile(Ini()), "; the practice's settings\r\n[Main]\r\nDataPath=/data3/\r\nDataBase=/db/\r\n"
                                    "Mine=kept\r\nFormID=P#3\r\n[Other]\r\nX=1\r\n");
    EXPECT_EQ(FolderEntryNames(platform::FolderOf(Ini())), std::vector<std::string>{"CX.ini"});

    // No change: not even written again.
    struct stat before {}, after {};
    ASSERT_EQ(::stat(Ini().c_str(), &before), 0);
    EXPECT_FALSE(SaveSharedSettings({}, inUse).written);
    ASSERT_EQ(::stat(Ini().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    // A new workstation's file holds what was typed, and nothing else.
    ::unlink(Ini().c_str());
    EXPECT_TRUE(SaveSharedSettings({{cxini::DataPath, "/new/"}}, inUse).written);
    EXPECT_EQ(ReadWholeFile(Ini()), "[Main]\r\nDataPath=/new/\r\n");
}

TEST_F(SharedSettingsSaveTest, ADamagedFileIsKeptAsideAndTheSettingsInUseAreWrittenWithTheChange)
{
    std::string utf16;
    for (const char c : std::string("[Main]\r\nDataPath=/old/\r\n"))
        utf16 += {c, '\0'};
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"emptied by a crash", ""},
        {"zero bytes", std::string(4096, '\0')},
        {"garbage", "\x01\x02 \xFE\xFF junk\r\nno settings here\r\n"},
        {"UTF-16 without its byte order mark", utf16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : FolderEntryNames(platform::FolderOf(Ini())))
            ::unlink((platform::FolderOf(Ini()) + "/" + name).c_str());
        WriteWholeFile(Ini(), c.bytes);
        ASSERT_NE(SharedSettingsProblem(Ini()), "");
        const std::string problem = SharedSettingsProblem(Ini());

        const SharedSettingsSaved saved = SaveSharedSettings({{cxini::DataPath, "/typed/"}}, inUse);
        EXPECT_TRUE(saved.written);
        EXPECT_EQ(ReadWholeFile(Ini() + ".unreadable"), c.bytes);
        EXPECT_EQ(ReadWholeFile(Ini()),
                  "[Main]\r\nDataPath=/typed/\r\nDataBase=/practice/db/\r\nFormID=PD#4\r\nAutoID=1\r\n");
        EXPECT_EQ(saved.notice, problem + "  It is kept as it was under the name " + Ini() +
                                    ".unreadable, and the settings in use, with what was typed, were saved in " +
                                    Ini() + " anew.");
        EXPECT_EQ(SharedSettingsProblem(Ini()), "");
    }

    // Damaged again: the first copy stays, the second gets a name of its own;
    // a save with nothing typed writes the settings in use all the same.
    WriteWholeFile(Ini(), "");
    const SharedSettingsSaved saved = SaveSharedSettings({}, inUse);
    EXPECT_TRUE(saved.written);
    EXPECT_EQ(ReadWholeFile(Ini() + ".unreadable"), utf16);
    EXPECT_EQ(ReadWholeFile(Ini() + ".unreadable-2"), "");
    EXPECT_EQ(Saved(cxini::DataPath), "/practice/models/");
}

TEST_F(SharedSettingsSaveTest, WhatCannotBeWrittenIsLeftAsItWasAndSaysWhy)
{
    const std::string good = "[Main]\r\nDataPath=/data2/\r\n";
    WriteWholeFile(Ini(), good);

    // A read-only file is not replaced, by root either.
    ASSERT_EQ(::chmod(Ini().c_str(), 0444), 0);
    EXPECT_EQ(Failure({{cxini::DataPath, "/typed/"}}, inUse),
              "Unable to write to " + Ini() + " (the file is read-only).");
    EXPECT_EQ(ReadWholeFile(Ini()), good);
    ASSERT_EQ(::chmod(Ini().c_str(), 0644), 0);

    // A folder that takes no file: neither the settings nor a copy of a damaged file.
    for (const std::string& bytes : {good, std::string()}) {
        WriteWholeFile(Ini(), bytes);
        const Unwritable folder(platform::FolderOf(Ini()));
        if (!folder.Works())
            GTEST_SKIP() << "this file system cannot refuse a write here";
        const std::string failure = Failure({{cxini::DataPath, "/typed/"}}, inUse);
        EXPECT_EQ(failure.rfind("Unable to write to " + Ini() + " (", 0), 0u) << failure;
        EXPECT_EQ(ReadWholeFile(Ini()), bytes);
        EXPECT_EQ(FolderEntryNames(platform::FolderOf(Ini())), std::vector<std::string>{"CX.ini"});
    }
}

// A file found damaged is written anew from the settings this program last
// read when the caller has none of its own; with none known it is left as it
// is, and the words say what to do.
TEST_F(SharedSettingsSaveTest, ADamagedFileIsWrittenAnewOnlyFromSettingsThisProgramRead)
{
    RememberSharedSettingsRead({});
    for (const std::string& bytes : {std::string(), std::string("\x01\x02 junk\r\n"), std::string("[Main]\r\n")}) {
        SCOPED_TRACE(bytes);
        WriteWholeFile(Ini(), bytes);
        const std::string failure = Failure({{cxini::DataPath, "/typed/"}}, {});
        EXPECT_EQ(failure.rfind("Unable to write to " + Ini() + " (it could not be read: ", 0), 0u) << failure;
        EXPECT_NE(failure.find("No settings were read from it since this program started"), std::string::npos)
            << failure;
        EXPECT_EQ(ReadWholeFile(Ini()), bytes);
        EXPECT_EQ(FolderEntryNames(platform::FolderOf(Ini())), std::vector<std::string>{"CX.ini"});
    }

    // Read once while it could be: those settings are the ones written anew.
    WriteWholeFile(Ini(), "[Main]\r\nDataPath=/practice/models/\r\nDataBase=/practice/db/\r\nFormID=PD#4\r\n"
                          "AutoID=0\r\n");
    ReadSharedSettings();
    WriteWholeFile(Ini(), "[Main]\r\n");
    const SharedSettingsSaved saved = SaveSharedSettings({{cxini::DataPath, "/typed/"}}, {});
    EXPECT_TRUE(saved.written);
    EXPECT_EQ(ReadWholeFile(Ini()), "[Main]\r\nDataPath=/typed/\r\nDataBase=/practice/db/\r\nFormID=PD#4\r\nAutoID=0\r\n");
    EXPECT_EQ(ReadWholeFile(Ini() + ".unreadable"), "[Main]\r\n");
    RememberSharedSettingsRead({});
}

// Another program's save in the settings folder is waited for; one that
// holds it longer than the wait is said, and nothing is written.
TEST_F(SharedSettingsSaveTest, AnotherSaveIsWaitedForAndOneThatTakesTooLongIsSaid)
{
    const std::string good = "[Main]\r\nDataPath=/data2/\r\n";
    WriteWholeFile(Ini(), good);
    const ScopedEnv wait("VLD_SETTINGS_LOCK_WAIT_MS", "1000");
    {
        const platform::IniFolderLock held(Ini()); // another open of the folder: another holder
        const std::string holder = platform::IniFolderLockHolder(Ini());
        EXPECT_EQ(holder, ProgramName() + " (process " + std::to_string(::getpid()) + ")");
        EXPECT_EQ(Failure({{cxini::DataPath, "/typed/"}}, inUse),
                  "Unable to write to " + Ini() + " (another save, by " + holder + ", has held its folder for more "
                  "than a second; nothing was written.  Please try again once it has finished).");
        EXPECT_EQ(ReadWholeFile(Ini()), good);
    }
    EXPECT_EQ(platform::IniFolderLockHolder(Ini()), "");

    // A short save is waited for without a word.
    const ScopedEnv longer("VLD_SETTINGS_LOCK_WAIT_MS", "60000");
    auto held = std::make_unique<platform::IniFolderLock>(Ini());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a save that takes a moment
        held.reset();
    });
    EXPECT_EQ(Failure({{cxini::DataPath, "/typed/"}}, inUse), "");
    release.join();
    EXPECT_EQ(Saved(cxini::DataPath), "/typed/");
}

// A file cut short by a writer that ended (its last line "DataBa") no longer
// holds settings read from it: the save keeps it aside, keeps what it still
// holds (a data path another program saved since), and writes back what it
// lost as it is in use, with what was typed, and says so; also when nothing
// was typed.
TEST_F(SharedSettingsSaveTest, AFileCutShortGetsBackWhatItLostAsItIsInUse)
{
    const std::string good = "[Main]\r\nDataPath=/practice/models/\r\nDataBase=/practice/db/\r\nFormID=PD#4\r\n"
                             "AutoID=0\r\n";
    const SharedSettingValues used = {{cxini::DataPath, "/practice/models/"},
                                      {cxini::DataBase, "/practice/db/"},
                                      {cxini::FormID, "PD#4"},
                                      {cxini::AutoID, "0"}};
    const struct {
        const char* what;
        SharedSettingValues typed;
        std::string written;
    } cases[] = {
        {"nothing typed", {},
         "[Main]\r\nDataPath=/moved/\r\nDataBase=/practice/db/\r\nFormID=PD#4\r\nAutoID=0\r\n"},
        {"the format typed", {{cxini::FormID, "PE#5"}},
         "[Main]\r\nDataPath=/moved/\r\nDataBase=/practice/db/\r\nFormID=PE#5\r\nAutoID=0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : FolderEntryNames(platform::FolderOf(Ini())))
            ::unlink((platform::FolderOf(Ini()) + "/" + name).c_str());
        WriteWholeFile(Ini(), good);
        ReadSharedSettings();
        const std::string cut = "[Main]\r\nDataPath=/moved/\r\nDataBa";
        WriteWholeFile(Ini(), cut);
        const std::string problem = SharedSettingsProblem(Ini());
        EXPECT_EQ(problem, "The settings file " + Ini() + " could not be read: it no longer holds the settings "
                           "\"DataBase\", \"FormID\" and \"AutoID\" that were read from it earlier; it may have been cut "
                           "short by a program that ended while writing it.");
        const SharedSettingsSaved saved = SaveSharedSettings(c.typed, used);
        EXPECT_TRUE(saved.written);
        EXPECT_EQ(ReadWholeFile(Ini()), c.written);
        EXPECT_EQ(ReadWholeFile(Ini() + ".unreadable"), cut);
        EXPECT_EQ(saved.notice, problem + "  It is kept as it was under the name " + Ini() + ".unreadable, and what " +
                                    Ini() + " lost was written back into it as it is in use, with what was typed.");
        EXPECT_EQ(SharedSettingsProblem(Ini()), "");
    }
}

// A program that read no settings since it started (the file was damaged
// then) knows only its defaults: they are never written as the settings in
// use, whatever it passes as such.
TEST_F(SharedSettingsSaveTest, DefaultsAreNeverWrittenAsTheSettingsInUse)
{
    RememberSharedSettingsRead({});
    const std::string garbage = "\x01\x02 junk\r\n";
    WriteWholeFile(Ini(), garbage);
    const SharedSettingValues defaults = {{cxini::FormID, cxini::DefaultFormID}, {cxini::AutoID, "1"}};
    const std::string failure = Failure({{cxini::DataBase, "/typed/db/"}}, defaults);
    EXPECT_EQ(failure.rfind("Unable to write to " + Ini() + " (it could not be read: ", 0), 0u) << failure;
    EXPECT_NE(failure.find("No settings were read from it since this program started"), std::string::npos)
        << failure;
    EXPECT_EQ(ReadWholeFile(Ini()), garbage);
    EXPECT_EQ(FolderEntryNames(platform::FolderOf(Ini())), std::vector<std::string>{"CX.ini"});
}

// A file marked immutable is no read-only file: rights do not help, and the
// refusal says what the file system said.
TEST_F(SharedSettingsSaveTest, AnImmutableFileIsSaidAsTheFileSystemSaysIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can mark a file immutable";
    const std::string good = "[Main]\r\nDataPath=/data2/\r\n";
    WriteWholeFile(Ini(), good);
    const Unwritable immutable(Ini());
    if (!immutable.Works())
        GTEST_SKIP() << "this file system cannot mark a file immutable here";
    EXPECT_EQ(Failure({{cxini::DataPath, "/typed/"}}, inUse),
              "Unable to write to " + Ini() + " (the file system keeps the file unchanged, as it is marked immutable: "
              "Operation not permitted).");
    EXPECT_EQ(SharedSettingsRefusal(Ini()),
              "the file system keeps the file unchanged, as it is marked immutable: Operation not permitted");
    EXPECT_EQ(ReadWholeFile(Ini()), good);
}

// Two workstations whose "CX.ini" are links to one shared file: a save of
// one waits for the other's, held where the shared file is, and says so
// when it takes too long; nothing is written meanwhile.
TEST_F(SharedSettingsSaveTest, ASaveThroughALinkTakesTurnsWhereTheSharedFileIs)
{
    const std::string practice = platform::FolderOf(Ini()) + "/../practice";
    ::mkdir(practice.c_str(), 0755);
    const std::string shared = practice + "/CX.ini";
    const std::string good = "[Main]\r\nDataPath=/data2/\r\n";
    WriteWholeFile(shared, good);
    ::unlink(Ini().c_str());
    ASSERT_EQ(::symlink(shared.c_str(), Ini().c_str()), 0);
    const ScopedEnv wait("VLD_SETTINGS_LOCK_WAIT_MS", "1000");
    {
        // The other workstation's save, through its own link.
        const platform::IniFolderLock held(shared);
        EXPECT_EQ(Failure({{cxini::DataPath, "/typed/"}}, inUse),
                  "Unable to write to " + Ini() + " (another save, by " + ProgramName() + " (process " +
                      std::to_string(::getpid()) + "), has held its folder for more than a second; nothing was "
                      "written.  Please try again once it has finished).");
        EXPECT_EQ(ReadWholeFile(shared), good);
    }
    EXPECT_EQ(Failure({{cxini::DataPath, "/typed/"}}, inUse), "");
    EXPECT_EQ(ReadWholeFile(shared), "[Main]\r\nDataPath=/typed/\r\n");
    struct stat st {};
    ASSERT_EQ(::lstat(Ini().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}
