// Two workstations on one database: the change counter keeps either from
// silently overwriting what the other saved.
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "patientinfo/ChangeCounter.h"
#include "platform/tests/TestHome.h"

namespace {

AutoIdSettings Off()
{
    AutoIdSettings off;
    off.Enabled = false;
    return off;
}

// A saved patient 0003 Ann Lee; its key.
long long SavePatient0003(PatientDatabase& store)
{
    PatientRecord r;
    EXPECT_TRUE(store.LoadRecord(store.AppendPlaceholder(), r));
    r.Set("ID", "0003");
    r.Set("FName", "Ann");
    r.Set("LName", "Lee");
    store.SavePatient(r, Off());
    return r.ThisKey();
}

// Both workstations read the patient; A saves the Preferred Name, then B's
// save of the Middle Name is refused and B's record stays as it was. A's
// record as saved goes to atA.
void ExpectTheSecondSaveRefused(PatientDatabase& a, PatientDatabase& b, long long key, PatientRecord& atA)
{
    PatientRecord atB;
    ASSERT_TRUE(a.LoadRecord(key, atA));
    ASSERT_TRUE(b.LoadRecord(key, atB));
    atA.Set("PName", "Annie");
    a.SavePatient(atA, Off());
    atB.Set("MName", "Marie");
    EXPECT_THROW(b.SavePatient(atB, Off()), EPatientChangedElsewhere);
    EXPECT_EQ(atB.Text("MName"), "Marie") << "the refused record is kept as it was";
    PatientRecord stored;
    ASSERT_TRUE(a.LoadRecord(key, stored));
    EXPECT_EQ(stored.Text("PName"), "Annie");
    EXPECT_EQ(stored.Text("MName"), "");
}

} // namespace

TEST_P(StoreTest, ASaveOverAnotherWorkstationsSaveIsRefusedUntilReloaded)
{
    auto a = Open();
    auto b = Open(); // the second workstation's own connection
    const long long key = SavePatient0003(*a);
    PatientRecord atA, atB, stored;
    ASSERT_NO_FATAL_FAILURE(ExpectTheSecondSaveRefused(*a, *b, key, atA));

    // A can save again over its own save; B, once reloaded, saves too.
    atA.Set("ModelNo", "M1");
    a->SavePatient(atA, Off());
    ASSERT_TRUE(b->LoadRecord(key, atB));
    atB.Set("MName", "Marie");
    b->SavePatient(atB, Off());
    ASSERT_TRUE(a->LoadRecord(key, stored));
    EXPECT_EQ(stored.Text("PName"), "Annie");
    EXPECT_EQ(stored.Text("ModelNo"), "M1");
    EXPECT_EQ(stored.Text("MName"), "Marie");

    // An archive imported over the patient counts as a change too.
    atA.Set("Title", "Dr.");
    PatientRecord fields;
    fields.Set("City", "Springfield");
    b->SaveImportedPatient(key, "0003", fields);
    EXPECT_THROW(a->SavePatient(atA, Off()), EPatientChangedElsewhere);

    // A patient deleted elsewhere is not made again by a save, nor by an
    // import over its row; saved without its key it is a new patient.
    b->DeletePatient(key);
    ASSERT_TRUE(a->LoadRecord(a->SaveImportedPatient(0, "0004", fields), atA));
    const long long gone = atA.ThisKey();
    b->DeletePatient(gone);
    atA.Set("FName", "Kept");
    EXPECT_THROW(a->SavePatient(atA, Off()), EPatientDeletedElsewhere);
    EXPECT_THROW(a->SaveImportedPatient(gone, "0004", fields), EPatientDeletedElsewhere);
    EXPECT_EQ(b->FindPatientKeyByID("0004"), 0);
    EXPECT_EQ(atA.ThisKey(), gone) << "the record is as before";
    atA.Set("ThisKey", platform::DbValue());
    a->SavePatient(atA, Off());
    EXPECT_GT(atA.ThisKey(), gone);
    EXPECT_EQ(b->FindPatientKeyByID("0004"), atA.ThisKey());
}

TEST_P(StoreTest, AnOlderDatabaseGetsTheCounterOnceAndKeepsEveryRow)
{
    {
        auto raw = Raw();
        raw->Execute("CREATE TABLE Patient (ThisKey " + raw->AutoIncrementKeyType() +
                     ", ID TEXT, FName TEXT, MName TEXT, LName TEXT, PName TEXT, AttendingDoctor varchar(40), "
                     "IsEmployed BOOLEAN)");
        raw->Execute("CREATE TABLE Storage (Type1 INTEGER, Text TEXT)");
        for (const char* id : {"X1", "X2", "X3"})
            raw->Execute("INSERT INTO Patient (ID, FName, LName) VALUES (:ID, 'Old', 'Row')", {{"ID", id}});
    }
    // Two workstations open it at once.
    ASSERT_TRUE(RunInChildProcesses(2, [&](int) { Open(); }));
    auto a = Open();
    auto b = Open();
    const auto rows = a->Db().Query("SELECT ID, ChangeCount FROM Patient ORDER BY ID");
    ASSERT_EQ(rows.Rows.size(), 3u);
    for (size_t i = 0; i < rows.Rows.size(); ++i)
        EXPECT_EQ(rows.Value(i, "ChangeCount").AsInteger(), 0) << rows.Value(i, "ID").AsString();

    // Its rows are guarded like new ones.
    PatientRecord atA;
    ExpectTheSecondSaveRefused(*a, *b, a->FindPatientKeyByID("X2"), atA);
}
