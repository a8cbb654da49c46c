// One rule for the IDs a patient can have, through the built vld typed into
// as a person does: a patient that holds an ID no new patient can have
// (brought in by an earlier import) is edited and saved as any other; a
// change of ID follows the rule and is refused in the store's words, with
// the cleaned ID offered.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include "StoreFixture.h"
#include "WindowTestSetup.h"
#include "Workstation.h"
#include "patientinfo/PatientDatabase.h"
#include "patientstore/Patini.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/XDesktop.h"

namespace {

const char* const Caption = "VLD Model Conversion Utility\t";

class PatientIdRuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!xdesktop::Available())
            GTEST_SKIP() << "needs an X display with xdotool and xprop";
        windowtest::PrepareApplication();
    }

    // Ann Lee stored under id, with her folder, as an earlier import left her.
    static void BroughtInPatient(const std::string& database, const std::string& dataPath, const std::string& id)
    {
        PatientRecord fields;
        fields.Set("FName", "Ann");
        fields.Set("LName", "Lee");
        PatientDatabase::Open(database)->SaveImportedPatient(0, id, fields);
        ::mkdir((dataPath + id).c_str(), 0777);
        WriteWholeFile(dataPath + id + "/Upper210524000000-00.ply", "model of Ann");
    }
    // "ID First Last" of every patient stored.
    static std::vector<std::string> Patients(const std::string& database)
    {
        std::vector<std::string> rows;
        const auto list = PatientDatabase::Open(database)->ListPatients({});
        for (size_t i = 0; i < list.Rows.size(); ++i)
            rows.push_back(list.Value(int(i), "ID").AsString() + " " + list.Value(int(i), "FName").AsString() + " " +
                           list.Value(int(i), "LName").AsString());
        return rows;
    }
    std::string NewDatabase(const std::string& name)
    {
        const std::string database = folder_.Root() + "/" + name + "/";
        ::mkdir(database.c_str(), 0777);
        return database;
    }
    // Waits until the box log and the stored patients are as expected.
    static void Await(const Workstation& station, const std::string& database, const std::string& boxes,
                      const std::vector<std::string>& patients)
    {
        ASSERT_TRUE(onscreen::WaitUntil(
            [&] { return station.Boxes() == boxes && Patients(database) == patients; }, 60000))
            << "awaited boxes:\n" << boxes << "seen boxes:\n" << station.Boxes() << "seen patients:\n"
            << ::testing::PrintToString(Patients(database));
    }

    TempFolder folder_{"/tmp", "vld-id-rule-"};
};

} // namespace

// The patient "a:b", brought in by an import: her first name is typed anew
// and saved with the Save button, and her ID and folder stay; then an ID
// change to another such ID is refused in the store's words, with the
// cleaned ID offered, as for "a/b".
TEST_F(PatientIdRuleTest, APatientHoldingAnIdNoNewPatientCanHaveIsSavedAndAChangeFollowsTheRule)
{
    const std::string database = NewDatabase("held");
    Workstation station(database);
    const std::string dataPath = station.Home() + "/data/patients/";
    BroughtInPatient(database, dataPath, "a:b");
    const std::string window = station.Start();
    ASSERT_FALSE(window.empty());
    // Enter opens the listed patient, First Name taking the typing.
    xdesktop::PressKey(window, "Return");
    ASSERT_TRUE(onscreen::WaitUntil([&] { return station.Pages().find("Info") != std::string::npos; }, 180000));
    xdesktop::PressKey(window, "ctrl+a");
    station.Type(window, "anna");
    // Past Last Name, the ID box and Model No. to Save.
    ASSERT_TRUE(station.TabTo(window, "SaveBtn"));
    xdesktop::PressKey(window, "space");
    ASSERT_NO_FATAL_FAILURE(Await(station, database, "", {"a:b Anna Lee"}));

    // Back to the ID box: an ID of the same kind is a change, and refused.
    ASSERT_TRUE(station.TabBackTo(window, "ID"));
    const struct {
        std::string typed;
        std::string refusal;
    } changes[] = {
        {"c:d", "The patient ID \"c:d\" cannot name a patient folder: a folder name cannot hold \":\". \"c-d\" is "
                "suggested instead."},
        {"c/d", "The patient ID \"c/d\" cannot name a patient folder: a folder name cannot hold \"/\". \"c-d\" is "
                "suggested instead."},
    };
    std::string boxes;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.typed);
        xdesktop::PressKey(window, "ctrl+a");
        station.Type(window, c.typed);
        ASSERT_TRUE(station.PressTaken(window, "Tab"));
        boxes += std::string(Caption) + "Error\tOK\t" + c.refusal + "\n";
        ASSERT_NO_FATAL_FAILURE(Await(station, database, boxes, {"a:b Anna Lee"}));
        xdesktop::PressKey(window, "shift+Tab");
    }
    EXPECT_EQ(station.Stop(), 0);
    EXPECT_EQ(FolderEntryNames(dataPath), std::vector<std::string>{"a:b"});
    EXPECT_EQ(ReadWholeFile(dataPath + "a:b/Upper210524000000-00.ply"), "model of Ann");
    EXPECT_EQ(Patients(database), std::vector<std::string>{"a:b Anna Lee"});
}
