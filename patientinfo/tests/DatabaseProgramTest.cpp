// The built vld program over its database: two workstations on one database,
// as a practice has them (each program with a home of its own, typed into
// through the X server), and a database file that is damaged.
#include <gtest/gtest.h>

#include <QProcess>
#include <csignal>

#include "StoreFixture.h"
#include "WindowTestSetup.h"
#include "patientinfo/ChangeCounter.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/XDesktop.h"

namespace {

// One workstation: a home with "CX.ini" naming the shared database, and the
// program started there.
class Workstation {
public:
    explicit Workstation(const std::string& database)
    {
        for (const char* folder : {"/data", "/config", "/state", "/data/patients", "/data/Calyxa 3D"})
            ::mkdir((home_.Root() + folder).c_str(), 0777);
        ::mkdir((home_.Root() + "/runtime").c_str(), 0700);
        WriteWholeFile(home_.Root() + "/data/Calyxa 3D/CX.ini",
                       "[Main]\r\nDataPath=" + home_.Root() + "/data/patients/\r\nDataBase=" + database + "\r\n");
    }
    ~Workstation()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Starts the program and waits for its window; the window's X id.
    std::string Start()
    {
        Launch();
        std::vector<std::string> windows;
        const bool shown = process_.waitForStarted(10000) && onscreen::WaitUntil([&] {
            windows = xdesktop::WindowsOf(process_.processId());
            return windows.size() == 1;
        }, 30000);
        return shown ? windows.front() : std::string();
    }
    // Starts the program; under a display server it runs as a user sees it.
    void Launch()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = QString::fromStdString(home_.Root());
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_STATE_HOME", home + "/state");
        env.insert("XDG_RUNTIME_DIR", home + "/runtime");
        env.insert("VLD_MESSAGEBOX_LOG", home + "/boxes.log");
        env.insert("VLD_PAGE_LOG", home + "/pages.log");
        if (env.contains("DISPLAY"))
            env.remove("QT_QPA_PLATFORM");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(VLD_PROGRAM, {"0"});
    }
    // Waits until the program has ended by itself; its exit code.
    int Ended()
    {
        EXPECT_TRUE(process_.waitForFinished(30000));
        return process_.exitCode();
    }
    // Ends the program as a session end does; its exit code.
    int Stop()
    {
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        EXPECT_TRUE(process_.waitForFinished(20000));
        return process_.exitCode();
    }
    std::string Boxes() const { return ReadWholeFile(home_.Root() + "/boxes.log"); }
    std::string Pages() const { return ReadWholeFile(home_.Root() + "/pages.log"); }

private:
    TempFolder home_{"/tmp", "vld-workstation-"};
    QProcess process_;
};

// Presses keys one after another in the window (xdotool key names).
void PressKeys(const std::string& window, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        xdesktop::PressKey(window, key);
}

class TwoWorkstationsTest : public ::testing::TestWithParam<platform::DatabaseEngine> {
protected:
    void SetUp() override
    {
        if (!xdesktop::Available())
            GTEST_SKIP() << "needs an X display with xdotool and xprop";
        windowtest::PrepareApplication();
        if (GetParam() == platform::DatabaseEngine::PostgreSQL) {
            REQUIRE_POSTGRES_SERVER();
            database_ = PostgresServer::Shared().NewDatabase();
        } else {
            database_ = folder_.Root() + "/";
        }
    }
    PatientRecord Stored(long long key)
    {
        PatientRecord r;
        EXPECT_TRUE(PatientDatabase::Open(database_)->LoadRecord(key, r));
        return r;
    }

    TempFolder folder_{"/tmp", "vld-shared-db-"};
    std::string database_;
};

} // namespace

TEST_P(TwoWorkstationsTest, TheSecondSaveOfOnePatientIsRefusedInsteadOfOverwritingTheFirst)
{
    PatientRecord fields;
    fields.Set("FName", "Ann");
    fields.Set("LName", "Lee");
    const long long key = PatientDatabase::Open(database_)->SaveImportedPatient(0, "0003", fields);
    Workstation a(database_), b(database_);
    const std::string windowA = a.Start();
    const std::string windowB = b.Start();
    ASSERT_FALSE(windowA.empty());
    ASSERT_FALSE(windowB.empty());

    // Both open patient 0003: Enter in the search box opens the list's row,
    // and the focus is in First Name.
    for (const auto& [window, station] : {std::pair{&windowA, &a}, std::pair{&windowB, &b}}) {
        xdesktop::PressKey(*window, "Return");
        ASSERT_TRUE(onscreen::WaitUntil([&] { return station->Pages().find("Info") != std::string::npos; }, 30000))
            << station->Pages();
    }
    // A sets the Preferred Name and saves.
    PressKeys(windowA, {"Tab", "Tab", "Tab"});
    xdesktop::TypeText(windowA, "Annie");
    PressKeys(windowA, {"Tab", "Tab", "Tab", "space"});
    ASSERT_TRUE(onscreen::WaitUntil([&] { return Stored(key).Text("PName") == "Annie"; }, 30000)) << a.Boxes();

    // B, still showing the patient as it was, sets the Middle Name and saves.
    PressKeys(windowB, {"Tab"});
    xdesktop::TypeText(windowB, "Marie");
    PressKeys(windowB, {"Tab", "Tab", "Tab", "Tab", "Tab", "space"});
    ASSERT_TRUE(onscreen::WaitUntil([&] { return !b.Boxes().empty(); }, 30000));
    EXPECT_EQ(b.Boxes(), "VLD Model Conversion Utility\tWarning\tYesNo\tThe patient Ann Lee (0003) was changed on "
                         "another workstation since you opened it here, so your changes were not saved.  They are "
                         "still on the screen.  Do you want to reload the patient as it is saved now?  Your changes "
                         "on the screen would then be lost.\n");
    EXPECT_EQ(a.Boxes(), "");
    const PatientRecord stored = Stored(key);
    EXPECT_EQ(stored.Text("PName"), "Annie") << "A's save was overwritten";
    EXPECT_EQ(stored.Text("MName"), "");
    EXPECT_EQ(a.Stop(), 0);
    EXPECT_EQ(b.Stop(), 0);
}

TEST_P(TwoWorkstationsTest, APatientDeletedElsewhereStaysDeletedWhateverTheOthersDo)
{
    PatientRecord fields;
    fields.Set("FName", "Ann");
    fields.Set("LName", "Lee");
    const long long key = PatientDatabase::Open(database_)->SaveImportedPatient(0, "0003", fields);
    Workstation a(database_), b(database_);
    const std::string windowA = a.Start();
    const std::string windowB = b.Start();
    ASSERT_FALSE(windowA.empty());
    ASSERT_FALSE(windowB.empty());
    // B opens the patient; A keeps its list as it was.
    xdesktop::PressKey(windowB, "Return");
    ASSERT_TRUE(onscreen::WaitUntil([&] { return b.Pages().find("Info") != std::string::npos; }, 30000)) << b.Pages();

    // Another workstation deletes her.
    PatientDatabase::Open(database_)->DeletePatient(key);

    // B types a Model No. and saves: told, and (answered with the default No) nothing is made.
    PressKeys(windowB, {"Tab", "Tab", "Tab", "Tab", "Tab"});
    xdesktop::TypeText(windowB, "M7");
    PressKeys(windowB, {"Tab", "space"});
    ASSERT_TRUE(onscreen::WaitUntil([&] { return !b.Boxes().empty(); }, 30000));
    const std::string deleted = "VLD Model Conversion Utility\tWarning\tYesNo\tThe patient Ann Lee (0003) was deleted "
                                "on another workstation since you opened it here, so your changes were not saved.  "
                                "They are still on the screen.  Do you want to save them as a new patient?\n";
    EXPECT_EQ(b.Boxes(), deleted);

    // A opens her from its older list: told, and the list is refreshed.
    xdesktop::PressKey(windowA, "Return");
    ASSERT_TRUE(onscreen::WaitUntil([&] { return !a.Boxes().empty(); }, 30000));
    EXPECT_EQ(a.Boxes(), "VLD Model Conversion Utility\tWarning\tOK\tThe patient Ann Lee (0003) was deleted on "
                         "another workstation.  The list of patients now shows the patients as they are saved.\n");
    EXPECT_EQ(a.Pages().find("Info"), std::string::npos) << a.Pages();

    // The session ends: B's typing is not saved as her either.
    EXPECT_EQ(a.Stop(), 0);
    EXPECT_EQ(b.Stop(), 0);
    EXPECT_EQ(b.Boxes(), deleted + deleted);
    auto store = PatientDatabase::Open(database_);
    EXPECT_EQ(store->FindPatientKeyByID("0003"), 0);
    EXPECT_EQ(store->Db().Query("SELECT COUNT(*) FROM Patient").Rows[0][0].AsInteger(), 0);
}

INSTANTIATE_ON_BOTH_ENGINES(TwoWorkstationsTest);

TEST(DamagedDatabase, TheProgramNamesTheFileLeavesItAsItIsAndEnds)
{
    windowtest::PrepareApplication();
    TempFolder folder("/tmp", "vld-damaged-db-");
    const std::string database = folder.Root() + "/";
    const std::string file = PatientDatabase::DatabaseFileOf(database);
    {
        auto store = PatientDatabase::Open(database);
        PatientRecord fields;
        fields.Set("LName", "Lee");
        for (int id = 1; id <= 20; ++id)
            store->SaveImportedPatient(0, std::to_string(id), fields);
    }
    const std::string sound = ReadWholeFile(file);
    ASSERT_GT(sound.size(), 2 * 4096u);
    const struct {
        const char* damage;
        std::string bytes;
    } cases[] = {
        {"not a database at all", "This is a letter, not a database.\n"},
        // The patients' page overwritten: the header still reads as a database.
        {"a page garbled", sound.substr(0, 4096) + std::string(16, '\0') + sound.substr(4096 + 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        WriteWholeFile(file, c.bytes);
        Workstation station(database);
        station.Launch();
        EXPECT_EQ(station.Ended(), 0);
        EXPECT_EQ(station.Boxes(), "VLD Model Conversion Utility\tError\tOK\tThe database file " + file +
                                       " is damaged and was left as it is.  Please restore it from a backup.\n");
        EXPECT_EQ(ReadWholeFile(file), c.bytes) << "the file was written";
        EXPECT_EQ(FolderEntryNames(folder.Root()), std::vector<std::string>{"CXDB.sqlite"});
    }
}
