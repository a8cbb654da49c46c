#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "StoreFixture.h"
#include "patientinfo/PatientFields.h"
#include "patientstore/PatientId.h"
#include "platform/tests/KilledChild.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/TestHome.h"

namespace {

// A new patient as the window saves it: a placeholder, then the names.
PatientRecord SaveNewPatient(PatientDatabase& store, const std::string& first, const std::string& last,
                             const AutoIdSettings& autoId, const std::string& id = AutoNumberID)
{
    PatientRecord record;
    EXPECT_TRUE(store.LoadRecord(store.AppendPlaceholder(), record));
    record.Set("ID", id);
    record.Set("FName", first);
    record.Set("LName", last);
    store.SavePatient(record, autoId);
    return record;
}

} // namespace

TEST_P(StoreTest, AFreshDatabaseGivesTheFirstAutomaticIdThree)
{
    auto store = Open();
    EXPECT_FALSE(store->RepairPatientTable());
    EXPECT_EQ(store->LoadAutoNumber(), 0);
    const PatientRecord saved = SaveNewPatient(*store, "Zoë", "Ångström", {});
    EXPECT_EQ(saved.Text("ID"), "0003");
    EXPECT_EQ(store->ReadStorageText(PatientDatabase::AutoNumberType), "3");
    EXPECT_EQ(store->FindPatientKeyByID("0003"), saved.ThisKey());
    EXPECT_EQ(store->FindPatientKeyByID(""), 0);

    // Reopening finds the same record, its text unchanged.
    store.reset();
    store = Open();
    PatientRecord loaded;
    ASSERT_TRUE(store->LoadRecord(saved.ThisKey(), loaded));
    EXPECT_EQ(loaded.Text("FName"), "Zoë");
    EXPECT_EQ(loaded.Text("LName"), "Ångström");
    EXPECT_FALSE(loaded.Get("IsEmployed").AsBoolean());
}

TEST_P(StoreTest, AutomaticIdsSkipTakenIdsAndTypedIdsStay)
{
    auto store = Open();
    store->SaveAutoNumber(7);
    AutoIdSettings off;
    off.Enabled = false;
    SaveNewPatient(*store, "A", "A", off, "08");
    SaveNewPatient(*store, "B", "B", off, "09");
    AutoIdSettings twoDigits;
    twoDigits.Format = "#2";
    EXPECT_EQ(SaveNewPatient(*store, "C", "C", twoDigits, "0").Text("ID"), "10");
    EXPECT_EQ(store->LoadAutoNumber(), 10);
    // With automatic IDs off an ID of "0" is kept as typed.
    EXPECT_EQ(SaveNewPatient(*store, "D", "D", off, "0").Text("ID"), "0");
    // "Auto Number" is never saved as an ID.
    EXPECT_THROW(SaveNewPatient(*store, "E", "E", off), vcl::EDatabaseError);
    // An ID another patient has, in any case, is refused and the record kept as it was.
    store->SaveAutoNumber(20);
    PatientRecord clash;
    ASSERT_TRUE(store->LoadRecord(store->AppendPlaceholder(), clash));
    clash.Set("ID", "09");
    clash.Set("FName", "F");
    EXPECT_THROW(store->SavePatient(clash, off), platform::EDatabaseKeyViolation);
    EXPECT_EQ(clash.Text("ID"), "09");
    EXPECT_EQ(store->LoadAutoNumber(), 20);
    EXPECT_GT(store->SaveImportedPatient(0, "AbC", {}), 0);
    EXPECT_THROW(store->SaveImportedPatient(0, "abc", {}), platform::EDatabaseKeyViolation);
}

// IDs are one patient's in every letter case, beyond ASCII as the folders
// of the data path are matched: found so, and refused for a second patient.
TEST_P(StoreTest, AnIdIsOnePatientsInEveryLetterCaseBeyondAscii)
{
    auto store = Open();
    AutoIdSettings off;
    off.Enabled = false;
    const long long upper = SaveNewPatient(*store, "Ann", "Lee", off, "\xC3\x84" "1").ThisKey(); // Ä1
    EXPECT_EQ(store->FindPatientKeyByID("\xC3\xA4" "1"), upper);                                // ä1
    ASSERT_EQ(store->PatientsWithID("\xC3\xA4" "1").Rows.size(), 1u);
    EXPECT_EQ(store->FindPatientKeyByID("\xC3\xA4" "2"), 0);
    PatientRecord clash;
    ASSERT_TRUE(store->LoadRecord(store->AppendPlaceholder(), clash));
    clash.Set("ID", "\xC3\xA4" "1");
    clash.Set("FName", "Bob");
    clash.Set("LName", "Lee");
    EXPECT_THROW(store->SavePatient(clash, off), platform::EDatabaseKeyViolation);
    EXPECT_THROW(store->SaveImportedPatient(0, "\xC3\xA4" "1", {}), platform::EDatabaseKeyViolation);
    // Greek too: "Σ" and "σ" are one letter.
    EXPECT_GT(store->SaveImportedPatient(0, "\xCE\xA3" "9", {}), 0); // Σ9
    EXPECT_NE(store->FindPatientKeyByID("\xCF\x83" "9"), 0);          // σ9
    // The patient itself saves under its own ID, in another case too.
    PatientRecord own;
    ASSERT_TRUE(store->LoadRecord(upper, own));
    own.Set("ID", "\xC3\xA4" "1");
    EXPECT_NO_THROW(store->SavePatient(own, off));
    EXPECT_EQ(store->FindPatientKeyByID("\xC3\x84" "1"), upper);
}

// IDs that only look alike are one patient's on both engines, as they are
// to both programs (SamePatientId): invisible characters around an ID, a
// letter and its mark written as two characters, and the letters Unicode
// folds into one (final sigma, long s, micro sign). Each is found as the
// stored patient and refused for a second one; IDs that differ in what a
// person sees ("İ" and "i") are two patients' on both engines.
TEST_P(StoreTest, LookalikeIdsAreOnePatientOnBothEngines)
{
    if (GetParam() == platform::DatabaseEngine::PostgreSQL)
        setting_ = PostgresServer::Shared().NewDatabase("C.UTF-8"); // its LOWER folds beyond ASCII
    auto store = Open();
    const struct {
        std::string stored, lookalike;
    } cases[] = {
        {"000321", "\xEF\xBB\xBF" "000321"},                          // U+FEFF before it
        {"000322", "\xE2\x80\x8B" "000322\xE2\x80\x8B"},            // U+200B around it
        {"\xC3\x84" "1", "A\xCC\x88" "1"},                            // Ä1, A + U+0308
        {"\xCE\xA3\xCE\x91" "3", "\xCF\x82\xCE\xB1" "3"},         // ΣΑ3, ςα3
        {"\xCE\x91\xCE\xA3" "1", "\xCE\xB1\xCF\x83" "1"},         // ΑΣ1, ασ1
        {"\xC5\xBF" "1", "S1"},                                         // ſ1
        {"\xC2\xB5" "1", "\xCE\xBC" "1"},                             // µ1 (micro), μ1 (mu)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const long long key = store->SaveImportedPatient(0, c.stored, {});
        EXPECT_EQ(store->FindPatientKeyByID(c.lookalike), key);
        const auto rows = store->PatientsWithID(c.lookalike);
        ASSERT_EQ(rows.Rows.size(), 1u);
        EXPECT_EQ(rows.Value(0, "ID").AsString(), c.stored);
        EXPECT_EQ(store->OtherPatientWithID(c.lookalike, 0), key);
        EXPECT_EQ(store->OtherPatientWithID(c.lookalike, key), 0);
        EXPECT_THROW(store->SaveImportedPatient(0, c.lookalike, {}), platform::EDatabaseKeyViolation);
        EXPECT_THROW(store->TrySaveImportedPatient(0, c.lookalike, {}), platform::EDatabaseKeyViolation);
        EXPECT_NO_THROW(store->TrySaveImportedPatient(key, c.stored, {}));
    }
    const long long dotted = store->SaveImportedPatient(0, "\xC4\xB0" "1", {}); // İ1
    EXPECT_EQ(store->FindPatientKeyByID("i1"), 0);
    EXPECT_NO_THROW(store->TrySaveImportedPatient(0, "i1", {}));
    const long long plain = store->SaveImportedPatient(0, "i1", {});
    EXPECT_NE(plain, dotted);
    EXPECT_EQ(store->FindPatientKeyByID("I1"), plain);
    EXPECT_EQ(store->FindPatientKeyByID("i\xCC\x87" "1"), dotted); // i + U+0307
    // The database's own unique key folds as the programs do.
    const std::string finalSigma = "\xCF\x82\xCE\xB1" "3"; // ςα3
    EXPECT_THROW(store->Db().Execute("INSERT INTO Patient (ID, IDKey, IDKeyOf) VALUES (:ID, :IDKey, :ID)",
                                     {{"ID", finalSigma}, {"IDKey", PatientIdKey(finalSigma)}}),
                 platform::EDatabaseKeyViolation);
    // A try takes nothing in.
    EXPECT_EQ(store->Db().Query("SELECT COUNT(*) FROM Patient").Rows[0][0].AsInteger(), 9);
}

// A database of an older version: no keys, the unique key its engine folded
// (on PostgreSQL by the database's locale, which took "İ" and "i" for
// one ID), and two rows whose IDs the programs take as one. It keeps
// opening; the programs' IDs are one on it from then on, rows another
// program writes or changes without keys are found by their IDs, and the
// two rows are both found, so no import picks one of them.
TEST_P(StoreTest, AnOlderDatabaseTakesTheProgramsIdsAsOneAndKeepsOpening)
{
    const bool server = GetParam() == platform::DatabaseEngine::PostgreSQL;
    if (server)
        setting_ = PostgresServer::Shared().NewDatabase("C.UTF-8");
    const std::string dotted = "\xC4\xB0" "1"; // İ1
    {
        auto raw = Raw();
        raw->Execute("CREATE TABLE Patient (ThisKey " + raw->AutoIncrementKeyType() +
                     ", ID TEXT NOT NULL DEFAULT '', FName TEXT, LName TEXT, IsEmployed BOOLEAN, "
                     "AttendingDoctor varchar(40))");
        raw->Execute("CREATE TABLE Storage (Type1 INTEGER, Text TEXT)");
        raw->Execute("CREATE UNIQUE INDEX PatientID ON Patient (LOWER(ID)) WHERE ID <> 'Auto Number'");
        for (const std::string id : {dotted, std::string("Ann1"), std::string("\xCE\xA3\xCE\x91" "3"),
                                     std::string("\xCF\x82\xCE\xB1" "3")}) // ΣΑ3, ςα3
            raw->Execute("INSERT INTO Patient (ID, FName) VALUES (:ID, 'Old')", {{"ID", id}});
        if (server) // the engine's key took them for one
            EXPECT_THROW(raw->Execute("INSERT INTO Patient (ID) VALUES ('i1')"), platform::EDatabaseKeyViolation);
    }
    auto store = Open();
    EXPECT_NE(store->FindPatientKeyByID("ann1"), 0);
    EXPECT_THROW(store->SaveImportedPatient(0, "ANN1", {}), platform::EDatabaseKeyViolation);
    EXPECT_EQ(store->FindPatientKeyByID("i1"), 0);
    EXPECT_NO_THROW(store->TrySaveImportedPatient(0, "i1", {}));
    EXPECT_GT(store->SaveImportedPatient(0, "i1", {}), 0);
    EXPECT_EQ(store->PatientsWithID("\xCF\x83\xCE\xB1" "3").Rows.size(), 2u); // σα3
    EXPECT_THROW(store->SaveImportedPatient(0, "\xCF\x83\xCE\xB1" "3", {}), platform::EDatabaseKeyViolation);

    // Another program writes a row, and changes an ID, without keys.
    auto raw = Raw();
    raw->Execute("INSERT INTO Patient (ID, FName) VALUES (:ID, 'Other')", {{"ID", "\xC2\xB5" "9"}}); // µ9
    raw->Execute("UPDATE Patient SET ID = 'Bob2' WHERE ID = 'Ann1'");
    EXPECT_NE(store->FindPatientKeyByID("\xCE\xBC" "9"), 0); // μ9
    EXPECT_THROW(store->SaveImportedPatient(0, "\xCE\x9C" "9", {}), platform::EDatabaseKeyViolation); // Μ9
    EXPECT_EQ(store->FindPatientKeyByID("ann1"), 0);
    EXPECT_NE(store->FindPatientKeyByID("BOB2"), 0);
    EXPECT_GT(store->SaveImportedPatient(0, "ann1", {}), 0);

    // Opened again, all of it stands.
    store.reset();
    store = Open();
    EXPECT_NE(store->FindPatientKeyByID("\xCE\xBC" "9"), 0);
    EXPECT_NE(store->FindPatientKeyByID("bob2"), 0);
    EXPECT_NE(store->FindPatientKeyByID("ANN1"), store->FindPatientKeyByID("bob2"));
    EXPECT_EQ(store->PatientsWithID("\xCE\xA3\xCE\x91" "3").Rows.size(), 2u);
    EXPECT_NE(store->FindPatientKeyByID(dotted), store->FindPatientKeyByID("i1"));
}

TEST_P(StoreTest, AutomaticIdsPassEveryFolderThatIsInTheDataPathAlready)
{
    // Folders a database that was replaced, a restored backup or a copy left
    // in the data path; no record of this database has their IDs.
    const std::string dataPath = folder_.Root() + "/patients/";
    ::mkdir(dataPath.c_str(), 0777);
    for (const char* folder : {"0003", "0004", "0006", "a0008"})
        ::mkdir((dataPath + folder).c_str(), 0777);
    WriteWholeFile(dataPath + "0005", "a file takes the name as a folder does");
    auto store = Open();
    AutoIdSettings autoId;
    autoId.DataPath = dataPath;
    const struct {
        const char* format;
        const char* id; // the next automatic ID
    } cases[] = {{"#4", "0007"}, {"A#4", "A0009"}, {"#4", "0010"}};
    for (const auto& c : cases) {
        autoId.Format = c.format;
        EXPECT_EQ(SaveNewPatient(*store, "Hanna", "Seventh", autoId).Text("ID"), c.id) << c.format;
    }
    EXPECT_EQ(store->LoadAutoNumber(), 10);
    // Without a data path only the records count.
    store->SaveAutoNumber(2);
    EXPECT_EQ(SaveNewPatient(*store, "Ivar", "Eighth", {}).Text("ID"), "0003");
}

TEST_P(StoreTest, APlaceholderGoesOnceNoRunningProgramHoldsIt)
{
    auto store = Open();
    // Rows an older program left, which hold no mark, and a patient who was
    // saved under the placeholder's ID once: only the patient stays.
    const long long left = store->SaveImportedPatient(0, AutoNumberID, {});
    PatientRecord named;
    named.Set("LName", "Lee");
    const long long lee = store->SaveImportedPatient(0, AutoNumberID, named);
    // This program's placeholder, and one of a program that is still running.
    const long long mine = store->AppendPlaceholder();
    const std::string setting = setting_;
    KilledChild running([&] {
        auto theirs = PatientDatabase::Open(setting);
        theirs->AppendPlaceholder();
        KilledChild::Stop();
    });
    ASSERT_TRUE(running.Stopped());
    const auto placeholders = [&] {
        std::vector<std::string> keys;
        for (const auto& row : store->Db().Query("SELECT ThisKey FROM Patient WHERE ID = 'Auto Number' ORDER BY ThisKey").Rows)
            keys.push_back(row[0].AsString());
        return keys;
    };
    ASSERT_EQ(placeholders().size(), 4u);
    const std::string theirs = placeholders().back();

    EXPECT_EQ(Open()->RemoveAbandonedPlaceholders(), 1);
    EXPECT_EQ(placeholders(), (std::vector<std::string>{std::to_string(lee), std::to_string(mine), theirs}));
    EXPECT_EQ(store->RemoveAbandonedPlaceholders(), 0) << "its own are kept";

    // Killed, the other program's placeholder goes; a saved one is a patient.
    running.Kill();
    PatientRecord record;
    ASSERT_TRUE(store->LoadRecord(mine, record));
    record.Set("FName", "Mary");
    record.Set("LName", "Young");
    store->SavePatient(record, {});
    for (int i = 0; i < 300 && placeholders().size() > 1; ++i) {
        Open()->RemoveAbandonedPlaceholders();
        ::usleep(10000);
    }
    EXPECT_EQ(placeholders(), std::vector<std::string>{std::to_string(lee)});
    EXPECT_TRUE(store->LoadRecord(mine, record));
    EXPECT_FALSE(store->LoadRecord(left, record));
}

TEST_P(StoreTest, SavingKeepsTheNoteAndDates)
{
    auto store = Open();
    PatientRecord record;
    ASSERT_TRUE(store->LoadRecord(store->AppendPlaceholder(), record));
    record.Set("ID", "P1");
    record.Set("FName", "A");
    record.Set("LName", "B");
    record.Set("Comment", "** head\r\nsecond line\r\nthird");
    record.SetDate("BDate", platform::EncodeDate(1980, 2, 29));
    AutoIdSettings off;
    off.Enabled = false;
    store->SavePatient(record, off);
    PatientRecord loaded;
    ASSERT_TRUE(store->LoadRecord(record.ThisKey(), loaded));
    EXPECT_EQ(loaded.Text("Note"), "second line");
    EXPECT_EQ(loaded.Date("BDate"), platform::EncodeDate(1980, 2, 29));
    EXPECT_TRUE(loaded.Get("Visit").IsNull());
}

TEST_P(StoreTest, ListDeleteAndPlaceholders)
{
    auto store = Open();
    AutoIdSettings autoId;
    SaveNewPatient(*store, "Mary", "Young", autoId);
    SaveNewPatient(*store, "Adam", "Young", autoId);
    const long long bob = SaveNewPatient(*store, "Bob", "Abel", autoId).ThisKey();
    const long long mine = store->AppendPlaceholder();
    const long long theirs = store->AppendPlaceholder();

    const auto byLast = store->ListPatients({"LName", "FName"});
    EXPECT_EQ(Column(byLast, "FName"), (std::vector<std::string>{"Bob", "Adam", "Mary"}));
    EXPECT_EQ(Column(store->ListPatients({"FName", "LName"}), "FName"),
              (std::vector<std::string>{"Adam", "Bob", "Mary"}));
    // Only known columns reach the ORDER BY clause.
    EXPECT_EQ(store->ListPatients({"LName; DROP TABLE Patient"}).Rows.size(), 3u);

    // Closing removes only this process's placeholders, never a saved record.
    store->DeletePlaceholders({mine, bob});
    PatientRecord r;
    EXPECT_FALSE(store->LoadRecord(mine, r));
    EXPECT_TRUE(store->LoadRecord(theirs, r));
    EXPECT_TRUE(store->LoadRecord(bob, r));

    store->DeletePatient(bob);
    EXPECT_FALSE(store->LoadRecord(bob, r));
    EXPECT_EQ(store->ListPatients({}).Rows.size(), 2u);
}

TEST_P(StoreTest, RepairAddsAttendingDoctorOnceAndRefusesADatabaseWithoutPatients)
{
    {
        auto raw = Raw();
        raw->Execute("CREATE TABLE Patient (ThisKey " + raw->AutoIncrementKeyType() +
                     ", ID TEXT, FName TEXT, LName TEXT, IsEmployed BOOLEAN)");
        raw->Execute("INSERT INTO Patient (ID, FName, LName) VALUES ('X1', 'Old', 'Row')");
    }
    auto store = Open();
    EXPECT_TRUE(store->RepairPatientTable());
    EXPECT_FALSE(store->RepairPatientTable());
    const auto rows = store->PatientsWithID("X1");
    ASSERT_EQ(rows.Rows.size(), 1u);
    EXPECT_TRUE(rows.HasColumn("AttendingDoctor"));
    store.reset();
    EXPECT_FALSE(Open()->RepairPatientTable());
}

TEST_P(StoreTest, ADatabaseWithoutThePatientTableIsRefused)
{
    Raw()->Execute("CREATE TABLE Storage (Type1 INTEGER, Text TEXT)");
    auto store = Open();
    try {
        store->RepairPatientTable();
        FAIL() << "no error";
    } catch (const vcl::Exception& e) {
        EXPECT_NE(e.Message().find("Table does not exist."), std::string::npos) << e.Message();
    }
}

TEST_P(StoreTest, TwoProcessesSavingAtOnceNeverShareAnId)
{
    Open(); // the schema, before the writers start
    const std::string results = folder_.Root() + "/ids-";
    const int perProcess = 200;
    ASSERT_TRUE(RunInChildProcesses(2, [&](int child) {
        auto store = Open();
        std::ofstream out(results + std::to_string(child));
        for (int i = 0; i < perProcess; ++i)
            out << SaveNewPatient(*store, "P" + std::to_string(child), "N" + std::to_string(i), {}).Text("ID")
                << "\n";
    }));
    std::set<std::string> ids;
    int lines = 0;
    for (int child = 0; child < 2; ++child) {
        std::ifstream in(results + std::to_string(child));
        for (std::string id; std::getline(in, id); ++lines)
            ids.insert(id);
    }
    EXPECT_EQ(lines, 2 * perProcess);
    EXPECT_EQ(ids.size(), size_t(2 * perProcess));
    auto store = Open();
    EXPECT_EQ(store->ListPatients({}).Rows.size(), size_t(2 * perProcess));
    EXPECT_EQ(store->LoadAutoNumber(), 2 + 2 * perProcess);
}

INSTANTIATE_ON_BOTH_ENGINES(StoreTest);
