#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "StoreFixture.h"
#include "patientinfo/PatientFields.h"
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
