// The ID change and the delete as the person meets them: the folder, its
// "File.INI" and the record change together; everything is checked before
// anything moves; a step that fails puts the ones before it back and the box
// names the folder and the reason; a patient open in the 3D program is
// neither renamed nor deleted.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <functional>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PatientWindowFixture.h"
#include "patientinfo/PatientFolderMoves.h"
#include "patientinfo/PatientListModel.h"
#include "patientstore/PatientFolderInUse.h"
#include "patientstore/PatientFolderJournal.h"
#include "patientstore/Patini.h"
#include "platform/FileNames.h"
#include "platform/MessageBox.h"
#include "platform/WorkDirectories.h"

namespace {

// Every file under folder (relative name -> bytes), folders as "name/".
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    if (!platform::IsFolder(folder))
        return files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = e.path().string().substr(folder.size());
        if (e.is_directory())
            files[name + "/"] = "";
        else
            files[name] = ReadWholeFile(e.path().string());
    }
    return files;
}

// Records each box with what the data path held while it was showing.
class WatchingPresenter : public platform::MessageBoxPresenter {
public:
    explicit WatchingPresenter(std::string dataPath) : dataPath_(std::move(dataPath)) {}
    platform::MessageBoxResult Show(QWidget*, const std::string&, const std::string& text, platform::MessageBoxIcon,
                                    platform::MessageBoxButtons, platform::MessageBoxDefaultButton) override
    {
        texts.push_back(text);
        during.push_back(Snapshot(dataPath_));
        return answer;
    }
    std::vector<std::string> texts;
    std::vector<std::map<std::string, std::string>> during;
    platform::MessageBoxResult answer = platform::MessageBoxResult::OK;

private:
    std::string dataPath_;
};

class PatientFolderMoveTest : public PatientWindowTest {
protected:
    void SetUp() override
    {
        PatientWindowTest::SetUp();
        watcher_ = std::make_shared<WatchingPresenter>(dataPath_);
        previous_ = platform::SetMessageBoxPresenter(watcher_);
    }
    void TearDown() override
    {
        platform::SetMessageBoxPresenter(previous_);
        ::chmod(dataPath_.c_str(), 0777);
        PatientWindowTest::TearDown();
    }
    // A patient with a record and a folder that 3D Models made: "File.INI" and a model.
    long long PatientWithFolder(const std::string& id)
    {
        const long long key = AddPatient(id, "Ann", "Lee");
        ::mkdir((dataPath_ + id).c_str(), 0777);
        TPatientINI ini(dataPath_ + id + "/");
        ini.ID = id;
        ini.FirstName = "Ann";
        ini.LastName = "Lee";
        ini.PracticeName = "Smile Dental";
        ini.Save();
        WriteWholeFile(dataPath_ + id + "/Upper210524000000-00.ply", "model of " + id);
        return key;
    }
    // The Info page of the patient, the ID typed and the box left, as a person does.
    void ChangeId(TAppCX& w, long long key, const std::string& newId)
    {
        w.OpenPatientRecord(&key);
        w.PageControl1->setCurrentWidget(w.TabInfo);
        TypeInto(w.ID, newId);
    }
    std::string RecordId(long long key)
    {
        PatientRecord r;
        return Window().Store()->LoadRecord(key, r) ? r.Text("ID") : std::string("(none)");
    }

    std::shared_ptr<WatchingPresenter> watcher_;
    std::shared_ptr<platform::MessageBoxPresenter> previous_;
};

} // namespace

TEST_F(PatientFolderMoveTest, AnIdChangeRenamesTheFolderAndItsFileIniWithTheRecord)
{
    // A folder made elsewhere may spell its file "File.ini": the change keeps
    // that one file and its spelling.
    TAppCX& w = ShownWindow();
    int run = 0;
    for (const std::string spelling : {"File.INI", "File.ini"}) {
        SCOPED_TRACE(spelling);
        const std::string oldId = "000" + std::to_string(3 + 2 * run), newId = "000" + std::to_string(4 + 2 * run);
        ++run;
        const long long key = PatientWithFolder(oldId);
        if (spelling != "File.INI")
            ASSERT_EQ(::rename((dataPath_ + oldId + "/File.INI").c_str(), (dataPath_ + oldId + "/" + spelling).c_str()),
                      0);
        const std::string iniBefore = ReadWholeFile(dataPath_ + oldId + "/" + spelling);

        ChangeId(w, key, newId);
        EXPECT_EQ(watcher_->texts, std::vector<std::string>{});
        EXPECT_EQ(RecordId(key), newId);
        EXPECT_EQ(FolderEntryNames(dataPath_ + newId),
                  (std::vector<std::string>{spelling, "Upper210524000000-00.ply"}));
        const TPatientINI ini(dataPath_ + newId + "/");
        EXPECT_EQ(ini.ID, newId);
        EXPECT_EQ(ini.LastName, "Lee");
        EXPECT_EQ(ini.PracticeName, "Smile Dental");
        std::string expected = iniBefore;
        expected.replace(expected.find("ID No.=" + oldId), 11, "ID No.=" + newId);
        EXPECT_EQ(ReadWholeFile(dataPath_ + newId + "/" + spelling), expected) << "only the ID changes";
        EXPECT_EQ(ReadWholeFile(dataPath_ + newId + "/Upper210524000000-00.ply"), "model of " + oldId);
    }
    EXPECT_EQ(FolderEntryNames(dataPath_), (std::vector<std::string>{"0004", "0006"}));
}

TEST_F(PatientFolderMoveTest, AnIdChangeIsCheckedBeforeAnythingMoves)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message; // "<data>/" stands for the data path
        std::string boxAfter; // the ID box once the box was answered
    };
    std::unique_ptr<PatientFolderLock> session;
    const std::vector<Case> cases = {
        {"another patient has the ID in other letters",
         [this] { AddPatient("NEW77", "Bo", "Ng"); }, "new77 already exists.", "new77"},
        {"a folder of the new ID exists",
         [this] {
             ::mkdir((dataPath_ + "new77").c_str(), 0777);
             WriteWholeFile(dataPath_ + "new77/Upper210524000000-00.ply", "another patient's model");
         },
         "<data>/new77 already exists, cannot use this ID", "0003"},
        {"the 3D program has the patient open",
         [this, &session] { session = PatientFolderLock::HoldOpen(dataPath_ + "0003/"); },
         "The patient 0003 is open in the 3D program.  The patient ID was not changed.  Please close the patient in "
         "the 3D program and try again.",
         "0003"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete window_;
        window_ = nullptr;
        platform::RemoveDirectoryTree(dataPath_);
        ::mkdir(dataPath_.c_str(), 0777);
        windowtest::WriteSettings(home_.Root(), home_.Root() + "/db" + std::to_string(++run) + "/");
        TAppCX& w = ShownWindow();
        const long long key = PatientWithFolder("0003");
        c.arrange();
        const auto before = Snapshot(dataPath_);
        watcher_->texts.clear();
        watcher_->during.clear();

        ChangeId(w, key, "new77");
        std::string message = c.message;
        if (message.rfind("<data>/", 0) == 0)
            message.replace(0, 7, dataPath_);
        ASSERT_EQ(watcher_->texts, std::vector<std::string>{message});
        EXPECT_EQ(watcher_->during[0], before) << "something moved while the box was showing";
        EXPECT_EQ(Snapshot(dataPath_), before);
        EXPECT_EQ(RecordId(key), "0003");
        EXPECT_EQ(Text(w.ID), c.boxAfter);
        session.reset();
    }
}

TEST_F(PatientFolderMoveTest, AnIdChangeOverAnotherWorkstationsSaveMovesNothingWhileTheBoxShows)
{
    // The refusal box may stay up a long while: meanwhile another workstation
    // opening the patient finds its folder under the ID its record has.
    TAppCX& w = ShownWindow();
    const long long key = PatientWithFolder("0003");
    w.OpenPatientRecord(&key);
    w.PageControl1->setCurrentWidget(w.TabInfo);
    PatientRecord theirs;
    ASSERT_TRUE(w.Store()->LoadRecord(key, theirs));
    theirs.Set("PName", "Annie");
    AutoIdSettings off;
    off.Enabled = false;
    w.Store()->SavePatient(theirs, off);
    const auto before = Snapshot(dataPath_);

    watcher_->answer = platform::MessageBoxResult::No;
    TypeInto(w.ID, "new77");
    ASSERT_EQ(watcher_->texts.size(), 1u);
    EXPECT_NE(watcher_->texts[0].find("was changed on another workstation"), std::string::npos) << watcher_->texts[0];
    EXPECT_EQ(watcher_->during[0], before) << "the folder moved while the box was showing";
    EXPECT_EQ(Snapshot(dataPath_), before);
    EXPECT_EQ(RecordId(key), "0003");
    EXPECT_EQ(Text(w.ID), "new77") << "the typing stays on the screen, as the box says";
}

TEST_F(PatientFolderMoveTest, AnIdChangeSavedAsANewPatientOverOneDeletedElsewhereTakesItsFolderAlong)
{
    // Deleted elsewhere while its folder stayed here: saved as a new patient
    // at the person's word, the record and the folder have the new ID.
    TAppCX& w = ShownWindow();
    const long long key = PatientWithFolder("0003");
    w.OpenPatientRecord(&key);
    w.PageControl1->setCurrentWidget(w.TabInfo);
    w.Store()->DeletePatient(key);

    watcher_->answer = platform::MessageBoxResult::Yes;
    TypeInto(w.ID, "0004");
    ASSERT_EQ(watcher_->texts.size(), 1u);
    EXPECT_NE(watcher_->texts[0].find("was deleted on another workstation"), std::string::npos) << watcher_->texts[0];
    EXPECT_EQ(RecordId(key), "(none)");
    const long long made = w.Store()->FindPatientKeyByID("0004");
    EXPECT_GT(made, 0);
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"0004"});
    EXPECT_EQ(TPatientINI(dataPath_ + "0004/").ID, "0004");
    EXPECT_EQ(ReadWholeFile(dataPath_ + "0004/Upper210524000000-00.ply"), "model of 0003");
}

TEST_F(PatientFolderMoveTest, AnIdChangeThatFailsPartWayPutsEverythingBackAndSaysWhy)
{
    struct Case {
        const char* name;
        std::function<void(TAppCX&)> arrange;
        std::string message; // "<data>/" stands for the data path; "" for the database's own text
        bool needsNonRoot;
    };
    const std::vector<Case> cases = {
        {"the data folder is read-only",
         [this](TAppCX&) { ::chmod(dataPath_.c_str(), 0555); },
         "Unable to rename the patient folder.  The patient ID was not changed.  The folder <data>/0003 could not be "
         "renamed to 0004.  Permission denied.",
         true},
        {"the patient folder is read-only",
         [this](TAppCX&) { ::chmod((dataPath_ + "0003").c_str(), 0555); },
         "Unable to rename the patient folder.  The patient ID was not changed.  The file <data>/0003/File.INI could "
         "not be written.  Permission denied.",
         true},
        {"the database refuses the record",
         [](TAppCX& w) {
             w.Store()->Db().Execute("CREATE TRIGGER Kept BEFORE UPDATE ON Patient "
                                     "BEGIN SELECT RAISE(ABORT, 'The record is kept.'); END");
         },
         "", false},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::geteuid() == 0)
            continue; // root writes into read-only folders
        delete window_;
        window_ = nullptr;
        ::chmod(dataPath_.c_str(), 0777);
        platform::RemoveDirectoryTree(dataPath_);
        ::mkdir(dataPath_.c_str(), 0777);
        windowtest::WriteSettings(home_.Root(), home_.Root() + "/db" + std::to_string(++run) + "/");
        TAppCX& w = ShownWindow();
        const long long key = PatientWithFolder("0003");
        c.arrange(w);
        const auto before = Snapshot(dataPath_);
        watcher_->texts.clear();

        ChangeId(w, key, "0004");
        ASSERT_EQ(watcher_->texts.size(), 1u) << ::testing::PrintToString(watcher_->texts);
        if (c.message.empty()) {
            EXPECT_NE(watcher_->texts[0].find("The record is kept."), std::string::npos) << watcher_->texts[0];
        } else {
            std::string message = c.message;
            message.replace(message.find("<data>/"), 7, dataPath_);
            EXPECT_EQ(watcher_->texts[0], message);
        }
        ::chmod(dataPath_.c_str(), 0777);
        ::chmod((dataPath_ + "0003").c_str(), 0777);
        EXPECT_EQ(Snapshot(dataPath_), before) << "byte for byte as before";
        EXPECT_EQ(RecordId(key), "0003");
        EXPECT_EQ(Text(w.ID), "0003");
    }
}

TEST_F(PatientFolderMoveTest, APatientOpenInThe3DProgramIsNotDeletedUntilItIsClosedThere)
{
    TAppCX& w = ShownWindow();
    const long long key = PatientWithFolder("0003");
    w.RefreshPatientLookup(nullptr);
    w.PageControl1->setCurrentWidget(w.TabLookup);
    w.SetCurrentListRow(0);
    const auto before = Snapshot(dataPath_);
    watcher_->answer = platform::MessageBoxResult::Yes;
    auto session = PatientFolderLock::HoldOpen(dataPath_ + "0003/");

    QTest::mouseClick(w.DelPatient, Qt::LeftButton);
    EXPECT_EQ(watcher_->texts, (std::vector<std::string>{"Are you sure you want to delete patient #0003?",
                                                         "The patient 0003 is open in the 3D program.  The patient "
                                                         "was not deleted.  Please close the patient in the 3D "
                                                         "program and try again."}));
    EXPECT_EQ(Snapshot(dataPath_), before);
    EXPECT_EQ(RecordId(key), "0003");

    // Closed there: the delete goes through.
    session.reset();
    watcher_->texts.clear();
    QTest::mouseClick(w.DelPatient, Qt::LeftButton);
    EXPECT_EQ(watcher_->texts, std::vector<std::string>{"Are you sure you want to delete patient #0003?"});
    EXPECT_EQ(RecordId(key), "(none)");
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"Deleted Patients"});
    EXPECT_EQ(ReadWholeFile(dataPath_ + "Deleted Patients/0003/Upper210524000000-00.ply"), "model of 0003");
}

TEST_F(PatientFolderMoveTest, AFolderWhoseEarlierMoveCannotBeSettledIsNeitherWrittenNorMadeAnew)
{
    // An ID change of another workstation whose record step never came: its
    // folder is under the new ID, and meanwhile an empty folder took the old
    // one. Nothing may write the patient's folder until a person has looked.
    TAppCX& w = ShownWindow();
    const long long key = PatientWithFolder("0003");
    PatientFolderMove move;
    move.key = key;
    move.oldId = "0003";
    move.newId = "0009";
    move.hadIni = true;
    move.iniBefore = ReadWholeFile(dataPath_ + "0003/File.INI");
    BeginPatientIdChange(dataPath_, move);
    ASSERT_EQ(::mkdir((dataPath_ + "0003").c_str(), 0777), 0);
    w.OpenPatientRecord(&key);
    const auto before = Snapshot(dataPath_);
    const std::string refusal =
        "The patient folder \"" + dataPath_ + "0003\" is being changed by another program or workstation, or a "
        "change to it could not be finished (an earlier ID change or delete of the patient is not settled).  "
        "Please try again in a moment.";

    const auto selectInList = [&] {
        w.RefreshPatientLookup(nullptr);
        w.PageControl1->setCurrentWidget(w.TabLookup);
        w.SetCurrentListRow(0);
    };
    watcher_->answer = platform::MessageBoxResult::Yes;
    const struct {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> boxes;
    } commands[] = {
        // 3D Models and the import of models into the open patient write the
        // folder through this one step first.
        {"3D Models", [&] { EXPECT_EQ(w.WritePatientFolderInfo(), ""); }, {refusal}},
        {"Export",
         [&] {
             selectInList();
             w.ExportSelectedPatient();
         },
         {refusal}},
        {"Delete",
         [&] {
             selectInList();
             QTest::mouseClick(w.DelPatient, Qt::LeftButton);
         },
         {"Are you sure you want to delete patient #0003?", refusal}},
        // Last: the refused ID stays typed in the box for the next try.
        {"ID change", [&] { ChangeId(w, key, "0011"); }, {refusal}},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.what);
        watcher_->texts.clear();
        c.act();
        EXPECT_EQ(watcher_->texts, c.boxes);
        EXPECT_EQ(Snapshot(dataPath_), before) << "nothing written, made or moved";
        EXPECT_EQ(RecordId(key), "0003");
    }
    EXPECT_EQ(ReadWholeFile(dataPath_ + "0009/File.INI").find("ID No.=0009") != std::string::npos, true);
}

TEST_F(PatientFolderMoveTest, AnIdChangeRefusedWhileAnotherProgramChangesThePatientKeepsTheTypedId)
{
    // Another program is in the middle of a change of the patient's folder:
    // it holds the folder's journal.
    TAppCX& w = ShownWindow();
    const long long key = PatientWithFolder("0003");
    const std::string journal = dataPath_ + "0003/" + PatientFolderJournalName;
    WriteWholeFile(journal, "VLD patient folder journal 1\n");
    const int held = ::open(journal.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto before = Snapshot(dataPath_);

    ChangeId(w, key, "0004");
    ::close(held); // its change ends
    ASSERT_EQ(watcher_->texts,
              std::vector<std::string>{"The patient folder \"" + dataPath_ +
                                       "0003\" is being changed by another program or workstation, or a change to it "
                                       "could not be finished (a running program holds it).  Please try again in a "
                                       "moment."});
    EXPECT_EQ(watcher_->during[0], before);
    EXPECT_EQ(RecordId(key), "0003");
    EXPECT_EQ(Text(w.ID), "0004") << "the typed ID stays for the next try";

    // Trying again needs no retyping: Save takes the ID, folder and all.
    watcher_->texts.clear();
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    EXPECT_EQ(watcher_->texts, std::vector<std::string>{});
    EXPECT_EQ(RecordId(key), "0004");
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"0004"});
    EXPECT_EQ(TPatientINI(dataPath_ + "0004/").ID, "0004");
}

// Another workstation's start removes an empty "Deleted Patients" (one a
// killed delete made and never used) while this workstation's delete, which
// has just made it, is about to move the patient's folder into it: the
// delete still keeps the folder there.
TEST_F(PatientFolderMoveTest, ADeleteWhoseDeletedPatientsFolderWentMeanwhileKeepsThePatientsFolder)
{
    PatientWithFolder("GONE2");
    const std::string before = ReadWholeFile(dataPath_ + "GONE2/Upper210524000000-00.ply");
    ASSERT_FALSE(platform::IsFolder(dataPath_ + "Deleted Patients"));
    PatientFolderMove move;
    move.key = 77;
    move.oldId = "GONE2";
    move.backupName = "GONE2";
    move.madeBackupFolder = true; // made, then removed by the other start
    ASSERT_NO_THROW(BeginPatientDelete(dataPath_, move));
    FinishPatientFolderMove(dataPath_, move.key);
    EXPECT_FALSE(platform::IsFolder(dataPath_ + "GONE2"));
    EXPECT_EQ(ReadWholeFile(dataPath_ + "Deleted Patients/GONE2/Upper210524000000-00.ply"), before);
}

// Entries of the data path named as vld's notes of an ID change or a delete
// but that are none (a folder an older version made for such an ID, a link,
// a file whose name has no record's key): every patient's 3D Models, Export,
// Delete and ID change go on as if they were not there, and they stay as
// they are.
TEST_F(PatientFolderMoveTest, AnEntryNamedAsANoteThatIsNoneHoldsUpNoPatient)
{
    TAppCX& w = ShownWindow();
    const long long ann = PatientWithFolder("0003");
    PatientWithFolder("0005");
    ::mkdir((dataPath_ + ".vld-patient-move-7").c_str(), 0777);
    WriteWholeFile(dataPath_ + ".vld-patient-move-7/File.INI", "[SectionPatientInfo]\r\nID No.=.vld-patient-move-7\r\n");
    ASSERT_EQ(::symlink("nowhere", (dataPath_ + ".vld-patient-move-8").c_str()), 0);
    WriteWholeFile(dataPath_ + ".vld-patient-move-x", "no note");
    const auto stray = [&] {
        std::map<std::string, std::string> entries;
        for (const auto& [name, bytes] : Snapshot(dataPath_))
            if (name.rfind(".vld-patient-move-", 0) == 0)
                entries[name] = bytes;
        return entries;
    };
    const auto before = stray();
    ASSERT_EQ(before.size(), 4u);

    w.OpenPatientRecord(&ann);
    EXPECT_EQ(w.WritePatientFolderInfo(), dataPath_ + "0003/");
    EXPECT_EQ(watcher_->texts, std::vector<std::string>{});

    watcher_->answer = platform::MessageBoxResult::Yes;
    w.RefreshPatientLookup(nullptr);
    w.PageControl1->setCurrentWidget(w.TabLookup);
    for (int r = 0; r < w.ListModel()->rowCount(); ++r)
        if (w.ListModel()->Value(r, "ID").AsString() == "0005")
            w.SetCurrentListRow(r);
    QTest::mouseClick(w.DelPatient, Qt::LeftButton);
    EXPECT_EQ(watcher_->texts, std::vector<std::string>{"Are you sure you want to delete patient #0005?"});
    EXPECT_TRUE(platform::IsFolder(dataPath_ + "Deleted Patients/0005"));
    EXPECT_EQ(Window().Store()->FindPatientKeyByID("0005"), 0);

    watcher_->texts.clear();
    ChangeId(w, ann, "0004");
    EXPECT_EQ(watcher_->texts, std::vector<std::string>{});
    EXPECT_EQ(RecordId(ann), "0004");
    EXPECT_TRUE(platform::IsRegularFile(dataPath_ + "0004/Upper210524000000-00.ply"));
    EXPECT_EQ(stray(), before);
}
