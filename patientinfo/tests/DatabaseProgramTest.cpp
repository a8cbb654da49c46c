// The built vld program over its database: two workstations on one database,
// as a practice has them (each program with a home of its own, typed into
// through the X server), and a database file that is damaged.
#include <gtest/gtest.h>

#include <QProcess>
#include <csignal>

#include "StoreFixture.h"
#include "WindowTestSetup.h"
#include "Workstation.h"
#include "patientinfo/ChangeCounter.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/XDesktop.h"

namespace {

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
        ASSERT_TRUE(onscreen::WaitUntil([&] { return station->Pages().find("Info") != std::string::npos; }, 180000))
            << station->Pages();
    }
    // A sets the Preferred Name and saves.
    ASSERT_TRUE(a.TabTo(windowA, "PreferredName"));
    a.Type(windowA, "Annie");
    ASSERT_TRUE(a.TabTo(windowA, "SaveBtn"));
    xdesktop::PressKey(windowA, "space");
    ASSERT_TRUE(onscreen::WaitUntil([&] { return Stored(key).Text("PName") == "Annie"; }, 180000)) << a.Boxes();

    // B, still showing the patient as it was, sets the Middle Name and saves.
    ASSERT_TRUE(b.TabTo(windowB, "MidName"));
    b.Type(windowB, "Marie");
    ASSERT_TRUE(b.TabTo(windowB, "SaveBtn"));
    xdesktop::PressKey(windowB, "space");
    ASSERT_TRUE(onscreen::WaitUntil([&] { return !b.Boxes().empty(); }, 180000));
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
    ASSERT_TRUE(onscreen::WaitUntil([&] { return b.Pages().find("Info") != std::string::npos; }, 180000)) << b.Pages();

    // Another workstation deletes her.
    PatientDatabase::Open(database_)->DeletePatient(key);

    // B types a Model No. and saves: told, and (answered with the default No) nothing is made.
    ASSERT_TRUE(b.TabTo(windowB, "ModelNo"));
    b.Type(windowB, "M7");
    ASSERT_TRUE(b.TabTo(windowB, "SaveBtn"));
    xdesktop::PressKey(windowB, "space");
    ASSERT_TRUE(onscreen::WaitUntil([&] { return !b.Boxes().empty(); }, 180000));
    const std::string deleted = "VLD Model Conversion Utility\tWarning\tYesNo\tThe patient Ann Lee (0003) was deleted "
                                "on another workstation since you opened it here, so your changes were not saved.  "
                                "They are still on the screen.  Do you want to save them as a new patient?\n";
    EXPECT_EQ(b.Boxes(), deleted);

    // A opens her from its older list: told, and the list is refreshed.
    xdesktop::PressKey(windowA, "Return");
    ASSERT_TRUE(onscreen::WaitUntil([&] { return !a.Boxes().empty(); }, 180000));
    EXPECT_EQ(a.Boxes(), "VLD Model Conversion Utility\tWarning\tOK\tThe patient Ann Lee (0003) was deleted on "
                         "another workstation.  The list of patients now shows the patients as they are saved.\n");
    EXPECT_EQ(a.Pages().find("Info"), std::string::npos) << a.Pages();

    // The session ends: B's typing is not saved as her either, nor asked
    // about again; it is kept for B's person.
    EXPECT_EQ(a.Stop(), 0);
    EXPECT_EQ(b.Stop(), 0);
    EXPECT_EQ(b.Boxes(), deleted);
    const std::vector<std::string> kept = b.KeptTyping();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(ReadWholeFile(kept[0]).find("\nModel No.: M7\n"), std::string::npos) << ReadWholeFile(kept[0]);
    auto store = PatientDatabase::Open(database_);
    EXPECT_EQ(store->FindPatientKeyByID("0003"), 0);
    EXPECT_EQ(store->Db().Query("SELECT COUNT(*) FROM Patient").Rows[0][0].AsInteger(), 0);
}

TEST_P(TwoWorkstationsTest, ANewPatientsPlaceholderNeverOutlivesTheProgramThatMadeIt)
{
    auto store = PatientDatabase::Open(database_);
    const auto placeholders = [&] {
        std::vector<long long> keys;
        for (const auto& row : store->Db().Query("SELECT ThisKey FROM Patient WHERE ID = 'Auto Number' ORDER BY "
                                                 "ThisKey").Rows)
            keys.push_back(row[0].AsInteger());
        return keys;
    };
    // A and B each start with a new patient: B's start leaves A's placeholder alone.
    Workstation a(database_), b(database_);
    ASSERT_FALSE(a.Start({"-New"}).empty());
    ASSERT_TRUE(onscreen::WaitUntil([&] { return placeholders().size() == 1; }, 180000));
    const long long ofA = placeholders().front();
    ASSERT_FALSE(b.Start({"-New"}).empty());
    ASSERT_TRUE(onscreen::WaitUntil([&] { return placeholders().size() == 2; }, 180000));
    const long long ofB = placeholders().back();
    EXPECT_EQ(placeholders(), (std::vector<long long>{ofA, ofB}));

    // A dies. The next start of a program anywhere removes A's, never B's.
    a.Kill();
    ASSERT_TRUE(onscreen::WaitUntil([&] { return !store->Db().LiveMarkHeldElsewhere(ofA); }, 180000));
    Workstation c(database_);
    ASSERT_FALSE(c.Start().empty());
    ASSERT_TRUE(onscreen::WaitUntil([&] { return placeholders().size() == 1; }, 180000));
    EXPECT_EQ(placeholders(), std::vector<long long>{ofB});

    // Their ends take their own along.
    b.Stop();
    c.Stop();
    EXPECT_EQ(placeholders(), std::vector<long long>{});
    EXPECT_EQ(a.Boxes() + b.Boxes() + c.Boxes(), "");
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
