// "CX.ini" under the built programs, as a person meets it: changed by the 3D
// program while vld runs, damaged, or typed into on the Config page and left
// unsaved when the window closes or the session ends. Keys go through the X
// server; boxes are read from the message-box log.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <sys/stat.h>

#include "WindowTestSetup.h"
#include "Workstation.h"
#include "platform/AtomicFile.h"
#include "platform/Database.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/PostgresServerEnvironment.h"
#include "platform/tests/Unwritable.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/XDesktop.h"

namespace {

const char* const Caption = "VLD Model Conversion Utility\t";

class SettingsFileProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        windowtest::PrepareApplication(); // the waits pump its events
        if (!xdesktop::Available())
            GTEST_SKIP() << "needs an X display with xdotool and xprop";
    }
    static std::string Ini(const Workstation& station) { return station.Home() + "/data/Calyxa 3D/CX.ini"; }
    std::string Db() const { return db_.Root() + "/"; }
    static bool WaitForText(const std::function<std::string()>& log, const std::string& text)
    {
        return onscreen::WaitUntil([&] { return log().find(text) != std::string::npos; }, 180000);
    }
#ifdef VLD3D_PROGRAM
    // Runs the 3D program in the workstation's home until it ends; its boxes.
    static std::string Run3D(const Workstation& station, const QStringList& args, const std::string& clicks = "")
    {
        const QString home = QString::fromStdString(station.Home());
        ::unlink((station.Home() + "/boxes3d.log").c_str());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_STATE_HOME", home + "/state");
        env.insert("XDG_RUNTIME_DIR", home + "/runtime");
        env.insert("VLD_MESSAGEBOX_LOG", home + "/boxes3d.log");
        env.insert("VLD_TEST_CLICKS", QString::fromStdString(clicks));
        env.insert("VLD_TEST_CLICK_LOG", home + "/clicks3d.log");
        env.remove("QT_QPA_PLATFORM");
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(VLD3D_PROGRAM, args);
        EXPECT_TRUE(program.waitForFinished(60000));
        return ReadWholeFile(station.Home() + "/boxes3d.log");
    }
#endif
    TempFolder db_{"/tmp", "vld-settings-db-"};
};

// What a file or folder at path holds: its bytes, or that it is a folder.
std::string Content(const std::string& path)
{
    return platform::IsFolder(path) ? std::string("(a folder)") : ReadWholeFile(path);
}

std::string Utf16(const std::string& text)
{
    const QString s = QString::fromStdString(text);
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(s.utf16()), static_cast<size_t>(s.size()) * 2);
    return bytes;
}

} // namespace

// vld runs; the 3D program's Configure names another data path in "CX.ini".
// In vld the person ticks Auto Patient ID off on the Config page and saves:
// the file keeps the new data path, and gains the one change.
TEST_F(SettingsFileProgramTest, TheConfigPageSavesWhatThePersonChangedOverADataPathChangedUnderIt)
{
    Workstation station(Db());
    const std::string window = station.Start();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitForText([&] { return station.Pages(); }, "Lookup")) << station.Pages();
    const std::string moved = station.Home() + "/moved/";
    ::mkdir(moved.c_str(), 0777);
    platform::IniFile(Ini(station)).WriteString("Main", "DataPath", moved);

    // The Config page (from the search box, the next page), its Auto Patient ID, then Save.
    xdesktop::PressKey(window, "ctrl+Tab");
    ASSERT_TRUE(WaitForText([&] { return station.Pages(); }, "Config")) << station.Pages();
    ASSERT_TRUE(station.TabTo(window, "AutoID"));
    xdesktop::PressKey(window, "space");
    ASSERT_TRUE(station.TabTo(window, "OptionSave"));
    xdesktop::PressKey(window, "space");
    ASSERT_TRUE(WaitForText([&] { return Content(Ini(station)); }, "AutoID=0\r\n"))
        << Content(Ini(station)) << "the keys vld took: " << typedkeys::Readable(station.KeysTaken());
    const platform::IniFile saved(Ini(station));
    EXPECT_EQ(saved.ReadString("Main", "DataPath", ""), moved);
    EXPECT_EQ(saved.ReadString("Main", "DataBase", ""), Db());
    EXPECT_EQ(station.Boxes(), "");

    // Nothing is left unsaved: closing asks nothing.
    xdesktop::PressKey(window, "alt+F4");
    EXPECT_EQ(station.Ended(), 0);
    EXPECT_EQ(station.Boxes(), "");
}

// "CX.ini" from which nothing can be read: each program says so once at its
// start, naming the file and what is wrong, asks for no data path and
// leaves the file as it is. vld opens on the Config page.
TEST_F(SettingsFileProgramTest, AnUnreadableSettingsFileIsSaidOnceAndLeftAsItIs)
{
    const struct {
        const char* name;
        std::string bytes; // "" with folder: a folder in its place
        bool folder;
        std::string why;
    } cases[] = {
        {"a folder", "", true, "it is a folder, not a file."},
        {"emptied", "", false, "it is empty."},
        {"emptied by a crash", std::string(4096, '\0'), false, "it is empty."},
        {"garbage", "\x89PNG\r\n\x1a\n\x01\x02 hello=world\r\n[Other]\r\nx=1\r\n" + std::string(3000, '\xAB'), false,
         "no setting can be read from it (it holds no section \"Main\" with a setting); it may have been damaged."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workstation station(Db());
        const std::string ini = Ini(station);
        ::unlink(ini.c_str());
        if (c.folder)
            ::mkdir(ini.c_str(), 0777);
        else
            WriteWholeFile(ini, c.bytes);
        const std::string before = Content(ini);
        const std::string problem = "The settings file " + ini + " could not be read: " + c.why;

        const std::string said = std::string(Caption) + "Error\tOK\t" + problem +
                                 "  Until it is mended, vld knows neither the data path nor the database, as on a new "
                                 "workstation.  If this workstation had a database, please restore the file (from a "
                                 "backup, or from another workstation of the practice) rather than setting the "
                                 "workstation up again.\n";
        ASSERT_FALSE(station.Start().empty());
        ASSERT_TRUE(WaitForText([&] { return station.Boxes(); }, said)) << station.Boxes();
        EXPECT_TRUE(WaitForText([&] { return station.Pages(); }, "Config")) << station.Pages();
        EXPECT_EQ(station.Stop(), 0);
        EXPECT_EQ(station.Boxes(), said);
        EXPECT_EQ(Content(ini), before);

#ifdef VLD3D_PROGRAM
        const std::string said3D = std::string(Caption) + "Error\tOK\t" + problem +
                                   "  Until it is mended, vld3d does not know the data path.  If this workstation had "
                                   "one, please restore the file (from a backup, or from another workstation of the "
                                   "practice) rather than choosing the data path again; to set the workstation up "
                                   "anew, remove the file.\n";
        // A plain start (the configuration) and a patient's start from vld: the one box, no question.
        EXPECT_EQ(Run3D(station, {}, "OptionsDialog.CancelButton"), said3D);
        EXPECT_EQ(Run3D(station, {"-DX", QString::fromStdString(station.Home() + "/data/patients/0003/DX")}), said3D);
        EXPECT_EQ(ReadWholeFile(station.Home() + "/clicks3d.log"), "") << "a dialog asked for a data path";
        EXPECT_EQ(Content(ini), before);
#endif
    }
}

// A file the programs can still read (in UTF-16, cut short after its
// values, good lines amid junk) is no damage: both start with its values and
// say nothing of it, and leave it as it is.
TEST_F(SettingsFileProgramTest, ASettingsFileWithGoodValuesStartsBothProgramsAndIsLeftAlone)
{
    const std::string junk = "\x01\x02\xFE garbage \xAB\xCD=\xEF\r\n";
    const struct {
        const char* name;
        std::function<std::string(const std::string& lines)> bytes;
    } cases[] = {
        {"UTF-16", [](const std::string& lines) { return Utf16(lines); }},
        {"cut short", [](const std::string& lines) { return lines + "FormID=#"; }},
        {"junk around the lines", [&](const std::string& lines) { return junk + junk + lines + junk; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workstation station(Db());
        const std::string ini = Ini(station);
        WriteWholeFile(ini, c.bytes("[Main]\r\nDataPath=" + station.Home() + "/data/patients/\r\nDataBase=" + Db() +
                                    "\r\n"));
        const std::string before = Content(ini);
        // Typing kept at an earlier session's end: its notice comes after whatever the start had to say.
        const std::string state = station.Home() + "/state/Calyxa 3D/";
        ::mkdir(state.c_str(), 0700);
        WriteWholeFile(state + "vld unsaved patient 2026-01-02 10.11.12.txt", "typed\n");
        WriteWholeFile(state + ".vld unsaved patient 2026-01-02 10.11.12.txt.not-shown", "Typing was kept.");
        ASSERT_FALSE(station.Start().empty());
        ASSERT_TRUE(WaitForText([&] { return station.Boxes(); }, "Typing was kept.")) << station.Boxes();
        EXPECT_EQ(station.Boxes(), std::string(Caption) + "Warning\tOK\tTyping was kept.\n");
        EXPECT_EQ(station.Pages().find("Config"), std::string::npos) << "the database was not opened";
        EXPECT_EQ(station.Stop(), 0);
        EXPECT_EQ(Content(ini), before);
#ifdef VLD3D_PROGRAM
        // The configuration start shows its dialog, the data path known.
        EXPECT_EQ(Run3D(station, {"-CONFIG"}, "OptionsDialog.CancelButton"), "");
        EXPECT_EQ(ReadWholeFile(station.Home() + "/clicks3d.log"), "OptionsDialog.CancelButton\n");
        EXPECT_EQ(Content(ini), before);
#endif
    }
}

// A new workstation: the database typed on the Config page and the window
// closed. Closing asks, and Yes (the default) saves it; at the session's
// end nothing is asked or saved, and the next start says what was typed and
// where it is kept, never with its password.
TEST_F(SettingsFileProgramTest, ConfigTypingIsAskedAboutAtClosingAndKeptAtTheSessionsEnd)
{
    Workstation station("");
    const std::string ini = Ini(station);
    // The Database box, all it holds selected.
    const auto typeDatabase = [&](const std::string& window, const std::string& text) {
        EXPECT_TRUE(station.TabTo(window, "DBPath"));
        EXPECT_TRUE(station.TabToHiddenBox(window));
        station.Type(window, text);
        EXPECT_TRUE(station.PressTaken(window, "Tab"));
    };
    {
        const std::string window = station.Start();
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(WaitForText([&] { return station.Pages(); }, "Config")) << station.Pages();
        typeDatabase(window, "postgresql://ann:S3cret!pw@localhost/practice");
        EXPECT_EQ(station.KeysTaken().find("S3cret"), std::string::npos) << "the key log holds the password";
        const std::string before = Content(ini);
        EXPECT_EQ(station.Stop(), 0);
        EXPECT_EQ(station.Boxes(), "");
        EXPECT_EQ(Content(ini), before);
        EXPECT_FALSE(platform::IsRegularFile(station.Home() + "/.pgpass"));
    }
    std::vector<std::string> kept;
    for (const std::string& name : FolderEntryNames(station.Home() + "/state/Calyxa 3D"))
        if (name.rfind("vld unsaved settings ", 0) == 0)
            kept.push_back(station.Home() + "/state/Calyxa 3D/" + name);
    ASSERT_EQ(kept.size(), 1u);
    const std::string typed = ReadWholeFile(kept[0]);
    EXPECT_NE(typed.find("Database: postgresql://ann@localhost/practice  (the password typed with it is not kept "
                         "here)\n"),
              std::string::npos)
        << typed;
    EXPECT_NE(station.Log().find(kept[0]), std::string::npos) << station.Log();
    for (const std::string& written : {typed, station.Log()})
        EXPECT_EQ(written.find("S3cret"), std::string::npos) << written;

    // The next start says so; this time the typing is a database folder, and the window is closed.
    const std::string window = station.Start();
    ASSERT_FALSE(window.empty());
    const std::string notice = "Warning\tOK\tWhen vld was ended on ";
    ASSERT_TRUE(WaitForText([&] { return station.Boxes(); }, "in the file " + kept[0] + ".\n")) << station.Boxes();
    EXPECT_NE(station.Boxes().find(notice), std::string::npos) << station.Boxes();
    EXPECT_NE(station.Boxes().find(", the settings typed on the Config page were not saved: they are as they were "
                                   "before.  What was typed is kept, without any password, in the file "),
              std::string::npos)
        << station.Boxes();
    const std::string shown = station.Boxes();
    typeDatabase(window, Db());
    xdesktop::PressKey(window, "alt+F4");
    EXPECT_EQ(station.Ended(), 0);
    EXPECT_EQ(station.Boxes(), shown + Caption +
                                   "Warning\tYesNoCancel\tThe settings on the Config page were changed but not saved.  "
                                   "Do you want to save them?\n" + Caption +
                                   "Information\tOK\tThe settings were saved.  From now on the patients are kept in the "
                                   "database " + Db() + "CXDB.sqlite.\n");
    EXPECT_EQ(platform::IniFile(ini).ReadString("Main", "DataBase", ""), Db());
}

// A server's password in a "CX.ini" that cannot be written (made immutable,
// which stops root too): the start keeps the password where the database
// library reads it, but cannot take it out of the file others may read. It
// says so once, with what to do, and logs it; the file is left as it was.
TEST_F(SettingsFileProgramTest, APasswordLeftInASettingsFileThatCannotBeWrittenIsSaidOnce)
{
    REQUIRE_POSTGRES_SERVER();
    const std::string database = PostgresServer::Shared().NewDatabase() + "&password=s3cret"; // trusted anyway
    Workstation station(database);
    const std::string ini = Ini(station);
    const std::string before = ReadWholeFile(ini);
    const std::string shown = platform::Database::ShownLocation(database);
    const std::string pgpass = station.Home() + "/.pgpass";
    {
        const Unwritable immutable(ini);
        if (!immutable.Works())
            GTEST_SKIP() << "this file system cannot refuse root a write here";
        const std::string window = station.Start();
        ASSERT_FALSE(window.empty());
        // Marked immutable, the file is not called read-only: rights do not help it.
        const bool marked = platform::IsMarkedImmutable(ini);
        const std::string said =
            "The password of the database " + shown + " is kept in " + pgpass +
            ", which only you can read, but it is still in " + ini +
            ", which others may read, because that file could not be written.  Unable to write to " + ini +
            (marked ? " (the file system keeps the file unchanged, as it is marked immutable: Operation not "
                      "permitted).  Please ask whoever looks after this computer to clear the file's immutable "
                      "mark (chattr -i) and start vld again, or to remove the password from its \"DataBase\" line."
                    : " (the file is read-only).  Please make the file writable (or ask whoever looks after this "
                      "computer to do so) and start vld again, or remove the password from its \"DataBase\" line.");
        ASSERT_TRUE(WaitForText([&] { return station.Boxes(); }, said)) << station.Boxes();
        EXPECT_EQ(station.Boxes(), std::string(Caption) + "Warning\tOK\t" + said + "\n");
        EXPECT_EQ(station.Stop(), 0);
        EXPECT_EQ(ReadWholeFile(ini), before);
        const std::string log = station.Log();
        size_t lines = 0;
        for (size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << log;
    }
    EXPECT_NE(ReadWholeFile(pgpass).find(":s3cret\n"), std::string::npos) << ReadWholeFile(pgpass);
}

// vld runs on a good file; the file is then left cut short in its last line,
// as a crash of another writer leaves it. The Config page's Save with nothing
// typed keeps the cut file aside, writes back what it lost as it is in use,
// and says so; the next start finds the database.
TEST_F(SettingsFileProgramTest, AFileCutShortWhileVldRunsGetsBackWhatItLostAtSave)
{
    Workstation station(Db(), "FormID=PD#3\r\nAutoID=0\r\n");
    const std::string ini = Ini(station);
    const std::string dataPath = station.Home() + "/data/patients/";
    const std::string window = station.Start();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitForText([&] { return station.Pages(); }, "Lookup")) << station.Pages();
    const std::string cut = "[Main]\r\nDataPath=" + dataPath + "\r\nDataBa";
    WriteWholeFile(ini, cut);

    xdesktop::PressKey(window, "ctrl+Tab");
    ASSERT_TRUE(WaitForText([&] { return station.Pages(); }, "Config")) << station.Pages();
    ASSERT_TRUE(station.TabTo(window, "OptionSave"));
    xdesktop::PressKey(window, "space");
    const std::string said = std::string(Caption) + "Warning\tOK\tThe settings file " + ini +
                             " could not be read: it no longer holds the settings \"DataBase\", \"FormID\" and "
                             "\"AutoID\" that were read from it earlier; it may have been cut short by a program "
                             "that ended while writing it.  It is kept as it was under the name " + ini +
                             ".unreadable, and what " + ini + " lost was written back into it as it is in use, with "
                             "what was typed.\n";
    ASSERT_TRUE(WaitForText([&] { return station.Boxes(); }, said)) << station.Boxes();
    EXPECT_EQ(station.Boxes(), said);
    EXPECT_EQ(Content(ini), "[Main]\r\nDataPath=" + dataPath + "\r\nDataBase=" + Db() + "\r\nFormID=PD#3\r\n"
                            "AutoID=0\r\n");
    EXPECT_EQ(Content(ini + ".unreadable"), cut);
    EXPECT_EQ(station.Stop(), 0);

    // The next start opens the database, on the Lookup page, without a word.
    ::unlink((station.Home() + "/pages.log").c_str());
    ::unlink((station.Home() + "/boxes.log").c_str());
    ASSERT_FALSE(station.Start().empty());
    EXPECT_TRUE(WaitForText([&] { return station.Pages(); }, "Lookup")) << station.Pages();
    EXPECT_EQ(station.Stop(), 0);
    EXPECT_EQ(station.Boxes(), "");
}

// vld started on a "CX.ini" it cannot read knows only its defaults (format
// "#4", Auto Patient ID): a Save of a typed database does not write them as
// the practice's settings; it says why and leaves the file as it is.
TEST_F(SettingsFileProgramTest, DefaultsAreNotSavedOverAFileVldCouldNotRead)
{
    Workstation station(Db());
    const std::string ini = Ini(station);
    const std::string garbage = "\x89PNG\r\n\x1a\n hello=world\r\n" + std::string(300, '\xAB');
    WriteWholeFile(ini, garbage);
    const std::string window = station.Start();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitForText([&] { return station.Pages(); }, "Config")) << station.Pages();
    ASSERT_TRUE(WaitForText([&] { return station.Boxes(); }, "could not be read")) << station.Boxes();
    const std::string shown = station.Boxes();
    ASSERT_TRUE(station.TabTo(window, "DBPath"));
    ASSERT_TRUE(station.TabToHiddenBox(window));
    ASSERT_TRUE(station.Type(window, Db()));
    ASSERT_TRUE(station.PressTaken(window, "Tab"));
    ASSERT_TRUE(station.TabTo(window, "OptionSave"));
    xdesktop::PressKey(window, "space");
    const std::string refused = std::string(Caption) + "Error\tOK\tThe settings could not be saved.  Unable to write "
                                "to " + ini + " (it could not be read: ";
    ASSERT_TRUE(WaitForText([&] { return station.Boxes(); }, refused)) << station.Boxes();
    EXPECT_NE(station.Boxes().find("No settings were read from it since this program started", shown.size()),
              std::string::npos)
        << station.Boxes();
    EXPECT_EQ(Content(ini), garbage);
    EXPECT_FALSE(platform::IsRegularFile(ini + ".unreadable"));
    EXPECT_EQ(station.Stop(), 0);
    EXPECT_EQ(Content(ini), garbage);
}
