// The patient folder as the person meets it: a folder that cannot be made or
// written is named with the system's reason, and nothing is started or
// exported over it; a deletion that fails keeps the patient, its folder and
// the selection where they were.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "PatientWindowFixture.h"
#include "patientinfo/PatientListModel.h"
#include "platform/FileDialog.h"
#include "platform/FileNames.h"
#include "platform/WorkDirectories.h"

namespace {

// Adds two helpers to the shared window fixture: selecting a list row with a real mouse click, and
// reading the ID of the selected row.
class PatientFolderWindowTest : public PatientWindowTest {
protected:
    // Selects the list's row of a patient with a click, as a person does.
    void ClickRowOf(TAppCX& w, const std::string& id)
    {
        // row stays -1 if no row has the ID; if several do, the last one wins.
        int row = -1;
        for (int r = 0; r < w.ListModel()->rowCount(); ++r)
            if (w.ListModel()->Value(r, "ID").AsString() == id)
                row = r;
        // A fatal assertion in a helper ends only the helper, so the caller goes on without a
        // click.
        ASSERT_GE(row, 0) << id;
        // Clicks the center of the row's first cell in the view's viewport, so the selection goes
        // through the view exactly as a person's click does.
        QTest::mouseClick(w.LookupGrid->viewport(), Qt::LeftButton, {},
                          w.LookupGrid->visualRect(w.ListModel()->index(row, 0)).center());
    }
    // Reads the ID column of the window's current list row.
    std::string SelectedId(TAppCX& w) { return w.ListModel()->Value(w.CurrentListRow(), "ID").AsString(); }
};

} // namespace

TEST_F(PatientFolderWindowTest, AFolderThatCannotBeMadeOrWrittenIsNamedAndNothingStarts)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& dataPath)> arrange;
        std::string message; // what the person reads, the data path written as "<data>/"
    };
    // Not const: the read-only case is added below only when the test does not run as root.
    std::vector<Case> cases = {
        {"a file where the patient folder should be",
         [](const std::string& data) { WriteWholeFile(data + "0003", "not a folder"); },
         "The patient ID \"0003\" cannot name a patient folder: the data path holds a file named \"0003\"."},
        {"a data folder that is a file",
         [](const std::string& data) {
             ::rmdir(data.c_str());
             WriteWholeFile(platform::WithoutTrailingSlash(data), "not a folder");
         },
         "Unable to create the patient folder <data>/0003/.  Not a directory."},
        {"a folder where the patient's File.INI should be",
         [](const std::string& data) {
             ::mkdir((data + "0003").c_str(), 0777);
             ::mkdir((data + "0003/File.INI").c_str(), 0777);
         },
         "Unable to write into the patient folder <data>/0003/."},
    };
    if (::geteuid() != 0) // root writes into read-only folders
        cases.push_back({"a read-only data folder", [](const std::string& data) { ::chmod(data.c_str(), 0555); },
                         "Unable to create the patient folder <data>/0003/.  Permission denied."});
    int run = 0;
    // Each case gets a new window, a data folder named patientsN and a database dbN, so no case
    // sees another case's folders or records.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete window_;
        window_ = nullptr;
        const std::string data = home_.Root() + "/patients" + std::to_string(++run) + "/";
        ::mkdir(data.c_str(), 0777);
        // The settings are written directly; for run 2 DataPath is ".../patients2/" and DataBase
        // is ".../db2/".
        WriteWholeFile(home_.Root() + "/data/Calyxa 3D/CX.ini", "[Main]\r\nDataPath=" + data + "\r\nDataBase=" +
                                                                    home_.Root() + "/db" + std::to_string(run) + "/\r\n");
        TAppCX& w = ShownWindow();
        // Only the record exists; each case then sets up what stands in the way of its folder.
        AddPatient("0003", "Ann", "Lee");
        w.RefreshPatientLookup(nullptr);
        c.arrange(data);
        std::string expected = c.message;
        // Replaces only the first "<data>/"; with data ".../patients2/" the text "<data>/0003/."
        // becomes ".../patients2/0003/.".
        if (const size_t at = expected.find("<data>/"); at != std::string::npos)
            expected.replace(at, 7, data);
        // When the data folder has been replaced by a file, the home root is listed instead, so
        // that leftovers can still be compared.
        const std::vector<std::string> before = FolderEntryNames(platform::IsFolder(data) ? data : home_.Root());

        // 3D Models: the reason, and the 3D program is not started (a start would fail with its own box).
        boxes_.presenter->boxes.clear();
        {
            const ThreeDProgramStandIn program(home_.Root() + "/vld3d-args", false);
            ClickRowOf(w, "0003");
            QTest::mouseClick(w.TB3DModeling, Qt::LeftButton);
        }
        EXPECT_EQ(Boxes(), std::vector<std::string>{expected});

        // Export: the reason, and no archive is asked for.
        boxes_.presenter->boxes.clear();
        // The dialog is scripted to confirm an archive path if one is asked for; an empty Requests
        // list below shows that Export stopped before asking.
        const auto dialogs = std::make_shared<platform::ScriptedFileDialogPresenter>();
        dialogs->Confirm({home_.Root() + "/0003.vld"});
        const auto previous = platform::SetFileDialogPresenter(dialogs);
        QTest::mouseClick(w.TBExport, Qt::LeftButton);
        // The previous presenter is put back right after the click, before any check, so later
        // cases use it again.
        platform::SetFileDialogPresenter(previous);
        EXPECT_EQ(Boxes(), std::vector<std::string>{expected});
        EXPECT_TRUE(dialogs->Requests().empty());
        EXPECT_EQ(FolderEntryNames(platform::IsFolder(data) ? data : home_.Root()), before) << "left something";
        ::chmod(data.c_str(), 0777);
    }
}

TEST_F(PatientFolderWindowTest, AFailedDeleteKeepsThePatientItsFolderAndTheSelection)
{
    struct Case {
        const char* name;
        std::function<void(TAppCX&, const std::string& dataPath)> arrange;
        // nullptr means the failure text comes from the database, and only its trigger message is
        // searched for.
        const char* message;
    } cases[] = {
        {"the backup folder cannot be made",
         [](TAppCX&, const std::string& data) { WriteWholeFile(data + "Deleted Patients", "not a folder"); },
         "Unable to create backup directory.  The patient was not deleted.  The folder <data>/Deleted Patients "
         "could not be made.  File exists."},
        {"the backup folder's name is a link to nothing",
         // The reason is the failed mkdir's, not that of the look that follows it.
         [](TAppCX&, const std::string& data) {
             // A failing ASSERT here ends only the lambda, not the case.
             ASSERT_EQ(::symlink("nowhere", (data + "Deleted Patients").c_str()), 0);
         },
         "Unable to create backup directory.  The patient was not deleted.  The folder <data>/Deleted Patients "
         "could not be made.  File exists."},
        {"the database refuses the deletion",
         [](TAppCX& w, const std::string&) {
             // The trigger aborts every delete of a Patient row, so the record step fails with the
             // trigger's own message.
             w.Store()->Db().Execute("CREATE TRIGGER Kept BEFORE DELETE ON Patient "
                                     "BEGIN SELECT RAISE(ABORT, 'The patient is kept.'); END");
         },
         nullptr},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete window_;
        window_ = nullptr;
        // Each case gets a new database, but dataPath_ is shared: a folder left by an earlier case
        // is removed here, and a file or link by the unlink at the end.
        windowtest::WriteSettings(home_.Root(), home_.Root() + "/db" + std::to_string(++run) + "/");
        ::rmdir((dataPath_ + "Deleted Patients").c_str());
        TAppCX& w = ShownWindow();
        const long long ann = AddPatient("0003", "Ann", "Lee");
        // A second patient makes "Record 1 / 2" meaningful and shows whether the selection moved
        // to someone else.
        AddPatient("0005", "Bo", "Ng");
        ::mkdir((dataPath_ + "0003").c_str(), 0777);
        WriteWholeFile(dataPath_ + "0003/Upper210524000000-00.ply", "model");
        w.RefreshPatientLookup(nullptr);
        c.arrange(w, dataPath_);
        ClickRowOf(w, "0003");
        ASSERT_EQ(SelectedId(w), "0003");
        boxes_.presenter->boxes.clear();
        // Yes answers the confirmation, so the delete actually runs and reaches the failure.
        boxes_.presenter->answer = platform::MessageBoxResult::Yes;

        QTest::mouseClick(w.DelPatient, Qt::LeftButton);
        // Exactly two boxes: the confirmation, then the reason the delete failed.
        ASSERT_EQ(Boxes().size(), 2u) << ::testing::PrintToString(Boxes());
        EXPECT_EQ(Boxes()[0], "Are you sure you want to delete patient #0003?");
        if (c.message) {
            std::string expected = c.message;
            expected.replace(expected.find("<data>/"), 7, dataPath_);
            EXPECT_EQ(Boxes()[1], expected);
        } else
            EXPECT_NE(Boxes()[1].find("The patient is kept."), std::string::npos) << Boxes()[1];
        EXPECT_EQ(SelectedId(w), "0003") << "a second Delete would hit someone else";
        // Both patients are still counted and the first one is still selected.
        EXPECT_EQ(w.RecordInfoLabel->text(), "Record 1 / 2");
        EXPECT_EQ(w.Store()->FindPatientKeyByID("0003"), ann);
        EXPECT_EQ(ReadWholeFile(dataPath_ + "0003/Upper210524000000-00.ply"), "model");
        // In the file and link cases the name is not a folder either, so this only fails if a real
        // empty folder was made and left behind.
        EXPECT_FALSE(platform::IsFolder(dataPath_ + "Deleted Patients")) << "an empty backup folder was left";
        ::unlink((dataPath_ + "Deleted Patients").c_str());
        // Removes the patient folder so the next case can make it again.
        platform::RemoveDirectoryTree(dataPath_ + "0003");
    }
}

TEST_F(PatientFolderWindowTest, ADeleteThatCannotWriteAFolderItNeedsNamesThatFolder)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    // "Deleted Patients" is there already in each case: nothing has to be made.
    const struct {
        const char* name;
        const char* folder; // made read-only, under the data path ("" for the data path itself)
    } cases[] = {
        {"a read-only data folder", ""},
        {"a read-only backup folder", "Deleted Patients"},
        {"a read-only patient folder", "0003"},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delete window_;
        window_ = nullptr;
        windowtest::WriteSettings(home_.Root(), home_.Root() + "/db" + std::to_string(++run) + "/");
        TAppCX& w = ShownWindow();
        const long long ann = AddPatient("0003", "Ann", "Lee");
        ::mkdir((dataPath_ + "0003").c_str(), 0777);
        WriteWholeFile(dataPath_ + "0003/Upper210524000000-00.ply", "model");
        ::mkdir((dataPath_ + "Deleted Patients").c_str(), 0777);
        // The backup folder already holds an entry, so it is not empty, and the check below shows
        // nothing was moved into it.
        WriteWholeFile(dataPath_ + "Deleted Patients/0001", "an earlier patient");
        // For the data folder case the folder is "", which gives the data path without its slash,
        // and this is the exact spelling the message must use.
        const std::string readOnly = platform::WithoutTrailingSlash(dataPath_ + c.folder);
        ASSERT_EQ(::chmod(readOnly.c_str(), 0555), 0);
        w.RefreshPatientLookup(nullptr);
        ClickRowOf(w, "0003");
        boxes_.presenter->boxes.clear();
        boxes_.presenter->answer = platform::MessageBoxResult::Yes;

        QTest::mouseClick(w.DelPatient, Qt::LeftButton);
        ::chmod(readOnly.c_str(), 0777);
        // Whichever of the three folders is read-only, the box names that folder and the system's
        // reason.
        EXPECT_EQ(Boxes(), (std::vector<std::string>{"Are you sure you want to delete patient #0003?",
                                                     "Unable to back up patient data.  The patient was not deleted.  "
                                                     "The folder " + readOnly + " cannot be written.  Permission "
                                                     "denied."}));
        EXPECT_EQ(w.Store()->FindPatientKeyByID("0003"), ann);
        EXPECT_EQ(ReadWholeFile(dataPath_ + "0003/Upper210524000000-00.ply"), "model");
        EXPECT_EQ(FolderEntryNames(dataPath_ + "Deleted Patients"), std::vector<std::string>{"0001"});
        // Both folders are removed so that the next case starts without them.
        platform::RemoveDirectoryTree(dataPath_ + "0003");
        platform::RemoveDirectoryTree(dataPath_ + "Deleted Patients");
    }
}
