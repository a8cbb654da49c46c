// The ID box of the built vld, typed into as a person does: an ID change
// moves only the folder of the ID the record is stored under. A new patient
// owns no folder, however often an ID is typed and left; a typed ID that
// names a folder already in the data path (restored, copied in, left by a
// replaced database) in any letter case is asked about, naming that folder as
// it is, and nothing moves before the answer; taken, the record takes the
// folder's spelling. An ID that cannot name a folder is refused with why.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include "StoreFixture.h"
#include "WindowTestSetup.h"
#include "Workstation.h"
#include "patientinfo/PatientDatabase.h"
#include "patientstore/Patini.h"
#include "patientstore/tests/KillPoints.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/XDesktop.h"

namespace {

const char* const Caption = "VLD Model Conversion Utility\t";

class PatientIdFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!xdesktop::Available())
            GTEST_SKIP() << "needs an X display with xdotool and xprop";
        windowtest::PrepareApplication();
    }

    // A folder of the patient id with a model and a "File.INI" naming first last.
    static void PatientFolder(const std::string& dataPath, const std::string& id, const std::string& first,
                              const std::string& last)
    {
        ::mkdir((dataPath + id).c_str(), 0777);
        WriteWholeFile(dataPath + id + "/Upper210524000000-00.ply", "model of " + first);
        TPatientINI ini(dataPath + id + "/");
        ini.ID = id;
        ini.FirstName = first;
        ini.LastName = last;
        ini.Save();
    }
    // The patient Ann Lee saved under id, as an earlier session left her.
    static void SavedPatient(const std::string& database, const std::string& id)
    {
        auto store = PatientDatabase::Open(database);
        PatientRecord r;
        store->LoadRecord(store->AppendPlaceholder(), r);
        r.Set("ID", id);
        r.Set("FName", "Ann");
        r.Set("LName", "Lee");
        AutoIdSettings off;
        off.Enabled = false;
        store->SavePatient(r, off);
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

    TempFolder folder_{"/tmp", "vld-id-folder-"};
};

} // namespace

TEST_F(PatientIdFolderTest, AnIdChangeMovesOnlyTheFolderOfTheIdTheRecordIsStoredUnder)
{
    enum class End { TabAndSave, Closing, TabOnly };
    const struct {
        const char* name;
        bool saved;        // Ann Lee is stored under 000405 (with her folder), else a new patient
        std::vector<std::string> typed; // into the ID box one after another, each left with Tab but the last
        End end;           // how the last one is taken
        bool yes;          // the question is answered Yes on the screen, else No (its default)
        std::string boxes; // the box log; "<dp>" stands for the data path
        std::vector<std::string> patients;
        std::vector<std::string> folders; // the patient folders afterwards
        std::string keptFolder = "000900"; // the folder no record names
        std::string savedId = "000405";    // the ID Ann Lee is stored under, when saved
    } cases[] = {
        {"a new patient, an ID typed twice, Tab and Save", false, {"000900", "000901"}, End::TabAndSave, false, "",
         {"000901 Ann Lee"}, {"000900"}},
        {"a new patient, an ID typed twice, saved by closing the window", false, {"000900", "000901"},
         End::Closing, false, std::string(Caption) + "Warning\tYesNoCancel\tDo you want to save the new patient?\n",
         {"000901 Ann Lee"}, {"000900"}},
        {"a new patient, the ID of the folder typed last, No", false, {"000901", "000900"}, End::TabAndSave, false,
         std::string(Caption) +
             "Warning\tYesNo\tThe folder <dp>000900 is already in the data path.  Its \"File.INI\" names the "
             "patient Kept Apart (000900).  Do you want to save the new patient Ann Lee with the ID 000900 all the "
             "same?  The patient then takes that folder and what it holds.\n",
         {}, {"000900"}},
        {"a new patient, the ID of the folder, Yes", false, {"000900"}, End::TabAndSave, true, "",
         {"000900 Ann Lee"}, {"000900"}},
        {"a saved patient, the ID changed twice", true, {"000505", "000506"}, End::TabOnly, false, "",
         {"000506 Ann Lee"}, {"000506", "000900"}},
        {"a saved patient, the ID of the folder", true, {"000900"}, End::TabOnly, false,
         std::string(Caption) + "Error\tOK\t<dp>000900 already exists, cannot use this ID\n", {"000405 Ann Lee"},
         {"000405", "000900"}},
        // An ID names the folder that matches it regardless of letter case.
        {"a new patient, the ID of the folder in another case, No", false, {"cAsE9"}, End::TabAndSave, false,
         std::string(Caption) +
             "Warning\tYesNo\tThe folder <dp>CASE9 is already in the data path.  Its \"File.INI\" names the "
             "patient Kept Apart (CASE9).  Do you want to save the new patient Ann Lee with the ID cAsE9 all the "
             "same?  The patient then takes that folder and what it holds.  Its ID is then CASE9, as the folder is "
             "named.\n",
         {}, {"CASE9"}, "CASE9"},
        {"a new patient, the ID of the folder in another case, Yes", false, {"cAsE9"}, End::TabAndSave, true, "",
         {"CASE9 Ann Lee"}, {"CASE9"}, "CASE9"},
        {"a saved patient, the ID of the folder in another case", true, {"case9"}, End::TabOnly, false,
         std::string(Caption) + "Error\tOK\t<dp>CASE9 already exists, cannot use this ID\n", {"000405 Ann Lee"},
         {"000405", "CASE9"}, "CASE9"},
        {"a saved patient, the letter case of its own ID changed", true, {"CASE9"}, End::TabOnly, false, "",
         {"CASE9 Ann Lee"}, {"000900", "CASE9"}, "000900", "case9"},
        // What cannot name a folder is refused with its reason before anything moves.
        {"a saved patient, an ID too long for a folder", true, {std::string(300, 'x')}, End::TabOnly, false,
         std::string(Caption) + "Error\tOK\tThe patient ID \"" + std::string(40, 'x') +
             "...\" cannot name a patient folder: it is 300 bytes long, and a folder name holds at most 255.\n",
         {"000405 Ann Lee"}, {"000405", "000900"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string database = folder_.Root() + "/" + std::to_string(&c - cases) + "/";
        ::mkdir(database.c_str(), 0777);
        Workstation station(database);
        const std::string dataPath = station.Home() + "/data/patients/";
        // A folder no record names, and the saved patient's own.
        PatientFolder(dataPath, c.keptFolder, "Kept", "Apart");
        if (c.saved) {
            SavedPatient(database, c.savedId);
            PatientFolder(dataPath, c.savedId, "Ann", "Lee");
        }
        const auto kept = TreeSnapshot(dataPath + c.keptFolder);
        station.ShowBoxes(c.yes);

        std::string window;
        if (c.saved) {
            window = station.Start();
            ASSERT_FALSE(window.empty());
            // Enter opens the listed patient, First Name taking the typing; then the ID box.
            xdesktop::PressKey(window, "Return");
            ASSERT_TRUE(onscreen::WaitUntil([&] { return station.Pages().find("Info") != std::string::npos; },
                                            180000));
            ASSERT_TRUE(station.TabTo(window, "ID"));
        } else {
            window = station.Start({"-New"});
            ASSERT_FALSE(window.empty());
            ASSERT_TRUE(onscreen::WaitUntil([&] { return station.Pages().find("Info") != std::string::npos; },
                                            180000));
            // First Name, Last Name, the ID box.
            ASSERT_TRUE(station.TabTo(window, "FirstName"));
            station.Type(window, "ann");
            ASSERT_TRUE(station.TabTo(window, "LastName"));
            station.Type(window, "lee");
            ASSERT_TRUE(station.TabTo(window, "ID"));
        }
        for (size_t i = 0; i < c.typed.size(); ++i) {
            // Back from Model No. with one shift+Tab, which comes after the Tab that left the ID box. The
            // focus log is no guide here: leaving the box moves the patient's folder, and the window's
            // activation moves the focus meanwhile.
            if (i > 0)
                xdesktop::PressKey(window, "shift+Tab");
            station.Type(window, c.typed[i]);
            if (i + 1 < c.typed.size() || c.end != End::Closing) {
                ASSERT_TRUE(station.PressTaken(window, "Tab"));
            }
        }
        if (c.end == End::TabAndSave) {
            // From Model No. to Save.
            ASSERT_TRUE(station.TabTo(window, "SaveBtn"));
            xdesktop::PressKey(window, "space");
        } else if (c.end == End::Closing) {
            xdesktop::PressKey(window, "alt+F4");
        }
        if (c.yes) {
            std::vector<std::string> windows;
            ASSERT_TRUE(onscreen::WaitUntil([&] { return (windows = xdesktop::WindowsOf(station.Pid())).size() == 2; },
                                            180000))
                << "awaited the question; vld's windows:\n" << xdesktop::WindowsSaid(station.Pid());
            const std::string question = windows[0] == window ? windows[1] : windows[0];
            xdesktop::PressKey(question, "y");
        }

        std::string boxes = c.boxes;
        for (size_t at; (at = boxes.find("<dp>")) != std::string::npos;)
            boxes.replace(at, 4, dataPath);
        // The save and the folder's move come after vld has the typing: minutes on a busy machine.
        ASSERT_TRUE(onscreen::WaitUntil(
            [&] { return station.Boxes() == boxes && Patients(database) == c.patients; }, 180000))
            << "boxes:\n" << station.Boxes() << "patients: " << ::testing::PrintToString(Patients(database));
        if (!c.saved && c.patients.empty()) {
            // No keeps the typing on the screen: given an ID of its own, it is saved.
            ASSERT_TRUE(station.TabBackTo(window, "ID")); // from Save
            station.Type(window, "000902");
            ASSERT_TRUE(station.TabTo(window, "SaveBtn"));
            xdesktop::PressKey(window, "space");
            ASSERT_TRUE(onscreen::WaitUntil(
                [&] { return Patients(database) == std::vector<std::string>{"000902 Ann Lee"}; }, 180000));
            EXPECT_EQ(station.Boxes(), boxes);
        }
        if (station.Running())
            EXPECT_EQ(station.Stop(), 0);
        else
            EXPECT_EQ(station.Ended(), 0);

        std::vector<std::string> folders;
        for (const std::string& name : FolderEntryNames(dataPath))
            folders.push_back(name);
        std::sort(folders.begin(), folders.end());
        EXPECT_EQ(folders, c.folders) << "a folder moved, or a change was left";
        EXPECT_EQ(TreeSnapshot(dataPath + c.keptFolder), kept) << "the folder no record names changed";
        for (const std::string& name : c.folders) {
            if (!c.saved || name == c.keptFolder || name == c.savedId)
                continue;
            const std::string moved = dataPath + name + "/";
            EXPECT_EQ(ReadWholeFile(moved + "Upper210524000000-00.ply"), "model of Ann");
            EXPECT_EQ(TPatientINI(moved).ID, name);
        }
    }
}
