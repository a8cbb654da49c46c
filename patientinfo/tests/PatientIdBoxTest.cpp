// One patient, one ID: blanks at either end are never part of an ID,
// wherever it comes in, the patient's folder and its "File.INI" always name
// the same ID, and an automatic ID is one the program accepts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <sys/stat.h>

#include "PatientWindowFixture.h"
#include "patientinfo/CommandChannel.h"
#include "patientinfo/PatientFields.h"
#include "patientinfo/PatientFolders.h"
#include "patientstore/Patini.h"
#include "platform/FileDialog.h"
#include "platform/FileNames.h"
#include "platform/Registry.h"

namespace {

class PatientIdBoxTest : public PatientWindowTest {
protected:
    // A new patient typed in and saved with the Save button; the ID box's text afterwards.
    std::string SaveNewPatient(TAppCX& w, const std::string& id, const std::string& first, const std::string& last)
    {
        QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
        TypeInto(w.FirstName, first);
        TypeInto(w.LastName, last);
        TypeInto(w.ID, id);
        QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
        return Text(w.ID);
    }
    // Patient 0003 with a model in its folder, open on the Info page; its key.
    long long OpenPatientWithAFolder(TAppCX& w)
    {
        const long long key = AddPatient("0003", "Ann", "Lee");
        ::mkdir((dataPath_ + "0003").c_str(), 0777);
        WriteWholeFile(dataPath_ + "0003/Upper210524000000-00.ply", "model");
        w.OpenPatientRecord(&key);
        w.PageControl1->setCurrentWidget(w.TabInfo);
        return key;
    }
};

} // namespace

TEST_F(PatientIdBoxTest, BlanksAroundATypedIdAreNoPartOfIt)
{
    TAppCX& w = ShownWindow();
    w.AutoID->setChecked(false);
    EXPECT_EQ(SaveNewPatient(w, "0099 ", "Ann", "Lee"), "0099");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    const long long ann = w.Store()->FindPatientKeyByID("0099");
    EXPECT_GT(ann, 0);
    // Stored without the blank (the lookup takes "0099 " as "0099", as every path does).
    EXPECT_TRUE(w.Store()->Db().Query("SELECT ThisKey FROM Patient WHERE ID = :ID", {{"ID", "0099 "}}).Rows.empty());
    EXPECT_EQ(w.Store()->FindPatientKeyByID("0099 "), ann);

    // The same ID with other blanks is the same patient's. (A refused patient is dropped for the next.)
    boxes_.presenter->answer = platform::MessageBoxResult::No;
    for (const std::string& typed : {std::string(" 0099"), std::string("\xC2\xA0" "0099 ")}) {
        boxes_.presenter->boxes.clear();
        SaveNewPatient(w, typed, "Bo", "Ng");
        ASSERT_FALSE(Boxes().empty()) << "a second patient 0099 was taken";
        EXPECT_EQ(Boxes().back(), "0099 already exists.");
    }
    PatientRecord r;
    w.Store()->LoadRecord(ann, r);
    EXPECT_EQ(r.Text("FName"), "Ann");
    EXPECT_EQ(w.Store()->ListPatients({}).Rows.size(), 1u);

    // Blanks alone are no ID.
    QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
    TypeInto(w.FirstName, "Cy");
    TypeInto(w.LastName, "Ode");
    TypeInto(w.ID, "   ");
    EXPECT_EQ(w.editErrorLabel->text(), "Patient ID is required.");
    EXPECT_FALSE(w.SaveBtn->isEnabled());
}

TEST_F(PatientIdBoxTest, AnIdChangeWithBlanksMovesTheFolderToTheIdWithout)
{
    TAppCX& w = ShownWindow();
    const long long key = OpenPatientWithAFolder(w);
    TypeInto(w.ID, " 0004 ");
    EXPECT_EQ(Text(w.ID), "0004");
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"0004"});
    EXPECT_TRUE(platform::IsRegularFile(dataPath_ + "0004/Upper210524000000-00.ply"));
    EXPECT_EQ(w.Store()->FindPatientKeyByID("0004"), key);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(PatientIdBoxTest, AnIdTypedAndNotLeftMovesTheFolderWhenTheClosingSavesIt)
{
    // Closing the window leaves no box: the typed ID is taken by the save.
    TAppCX& w = ShownWindow();
    const long long key = OpenPatientWithAFolder(w);
    QTest::mouseClick(w.ID, Qt::LeftButton);
    w.ID->selectAll();
    QTest::keyClicks(w.ID, "0004 ");
    ASSERT_TRUE(w.ID->hasFocus());
    boxes_.presenter->answer = platform::MessageBoxResult::Yes;
    w.close();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Do you want to save the changes to patient #0004?"});
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"0004"}) << "the old folder is left behind";
    EXPECT_TRUE(platform::IsRegularFile(dataPath_ + "0004/Upper210524000000-00.ply"));
    EXPECT_EQ(PatientDatabase::Open(home_.Root() + "/db/")->FindPatientKeyByID("0004"), key);
}

TEST_F(PatientIdBoxTest, TheFolderAndItsFileIniNameTheSameIdWhereverTheIdCameFrom)
{
    TAppCX& w = ShownWindow();
    w.AutoID->setChecked(false);
    const ThreeDProgramStandIn program(home_.Root() + "/vld3d-args", true);
    // Typed with a blank, then 3D Models.
    QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
    TypeInto(w.FirstName, "Ann");
    TypeInto(w.LastName, "Lee");
    QTest::mouseClick(w.ID, Qt::LeftButton);
    w.ID->selectAll();
    QTest::keyClicks(w.ID, "0099 ");
    QTest::mouseClick(w.TB3DModeling, Qt::LeftButton);
    EXPECT_EQ(program.Arguments(), "-DX\n" + dataPath_ + "0099/DX\n");
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"0099"});
    EXPECT_EQ(TPatientINI(dataPath_ + "0099").ID, "0099");

    // An archive of the same patient whose "File.INI" has blanks around the ID.
    const std::string extracted = home_.Root() + "/extracted";
    ::mkdir(extracted.c_str(), 0777);
    WriteWholeFile(extracted + "/File.INI",
                   "[SectionPatientInfo]\r\nID No.= 0099 \r\nFirst Name=Ann\r\nLast Name=Lee\r\nCity=Leeds\r\n");
    EXPECT_EQ(TAppCX::FindImportPatientDirectory(&w, extracted), dataPath_ + "0099/");
    EXPECT_EQ(ImportArchivePatient(&w, extracted), dataPath_ + "0099/");
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"0099"});
    EXPECT_EQ(TPatientINI(dataPath_ + "0099").ID, "0099");
    ASSERT_EQ(w.Store()->ListPatients({}).Rows.size(), 1u);
    EXPECT_EQ(w.Store()->PatientsWithID("0099").Value(0, "City").AsString(), "Leeds");

    // A new patient of an archive whose ID has blanks.
    WriteWholeFile(extracted + "/File.INI", "[SectionPatientInfo]\r\nID No.=\t0100  \r\nLast Name=Ng\r\n");
    EXPECT_EQ(ImportArchivePatient(&w, extracted), dataPath_ + "0100/");
    EXPECT_EQ(FolderEntryNames(dataPath_), (std::vector<std::string>{"0099", "0100"}));
    EXPECT_EQ(TPatientINI(dataPath_ + "0100").ID, "0100");
    EXPECT_GT(w.Store()->FindPatientKeyByID("0100"), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(PatientIdBoxTest, AnAutomaticIdFormatWithSlashesGivesAnIdTheProgramTakes)
{
    TAppCX& w = ShownWindow();
    QTest::mouseClick(w.TBConfig, Qt::LeftButton);
    TypeInto(w.dbedFormID, "D/M/Y-#3");
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
    TypeInto(w.FirstName, "Ann");
    TypeInto(w.LastName, "Lee");
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    const QDate today = QDate::currentDate();
    const std::string id = today.toString("dd-MM-yyyy").toStdString() + "-003";
    EXPECT_EQ(Text(w.ID), id);
    EXPECT_EQ(w.editErrorLabel->text(), "");
    EXPECT_TRUE(w.SaveBtn->isEnabled());
    EXPECT_GT(w.Store()->FindPatientKeyByID(id), 0);

    const ThreeDProgramStandIn program(home_.Root() + "/vld3d-args", true);
    QTest::mouseClick(w.TB3DModeling, Qt::LeftButton);
    EXPECT_EQ(program.Arguments(), "-DX\n" + dataPath_ + id + "/DX\n");
    EXPECT_EQ(TPatientINI(dataPath_ + id).ID, id);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(PatientIdBoxTest, AnIdRefusedAsAnotherPatientsLeavesThatPatientsFolderAlone)
{
    TAppCX& w = ShownWindow();
    const long long ann = AddPatient("0003", "Ann", "Lee");
    const long long bo = AddPatient("0099", "Bo", "Ng");
    for (const char* id : {"0003", "0099"}) {
        ::mkdir((dataPath_ + id).c_str(), 0777);
        WriteWholeFile(dataPath_ + id + "/Upper210524000000-00.ply", id);
    }
    w.OpenPatientRecord(&ann);
    w.PageControl1->setCurrentWidget(w.TabInfo);
    TypeInto(w.ID, "0099");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"0099 already exists."});
    // Corrected in the box it was sent back to.
    w.ID->selectAll();
    QTest::keyClicks(w.ID, "0100");
    QTest::keyClick(w.ID, Qt::Key_Tab);
    EXPECT_EQ(FolderEntryNames(dataPath_), (std::vector<std::string>{"0099", "0100"}));
    EXPECT_EQ(ReadWholeFile(dataPath_ + "0100/Upper210524000000-00.ply"), "0003");
    EXPECT_EQ(ReadWholeFile(dataPath_ + "0099/Upper210524000000-00.ply"), "0099");
    EXPECT_EQ(w.Store()->FindPatientKeyByID("0100"), ann);
    EXPECT_EQ(w.Store()->FindPatientKeyByID("0099"), bo);
}

TEST_F(PatientIdBoxTest, ARecordOpenedWhileTheIdBoxHasTheFocusStartsFromItsOwnId)
{
    TAppCX& w = ShownWindow();
    const long long ann = AddPatient("0003", "Ann", "Lee");
    ::mkdir((dataPath_ + "0003").c_str(), 0777);
    w.OpenPatientRecord(&ann);
    w.PageControl1->setCurrentWidget(w.TabInfo);
    QTest::mouseClick(w.ID, Qt::LeftButton);
    // The 3D program asks for a new patient while the box has the focus.
    platform::Registry registry(platform::RegistryHive::CurrentUser);
    registry.OpenKey(cxchannel::CommandChannelKey, true);
    registry.WriteString(cxchannel::CommandValue, "New");
    w.ProcessRegistryCommand();
    ASSERT_TRUE(w.ID->hasFocus());
    QTest::mouseClick(w.FirstName, Qt::LeftButton);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(Text(w.ID), AutoNumberID);
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"0003"});
    EXPECT_EQ(w.Store()->FindPatientKeyByID("0003"), ann);
}

TEST_F(PatientIdBoxTest, AnIdStoredWithBlanksLosesThemWithItsFolderWhenSaved)
{
    // A record and folder of an earlier version, which kept the blank.
    TAppCX& w = ShownWindow();
    const long long key = AddPatient("0099 ", "Ann", "Lee");
    ::mkdir((dataPath_ + "0099 ").c_str(), 0777);
    WriteWholeFile(dataPath_ + "0099 /Upper210524000000-00.ply", "model");
    w.OpenPatientRecord(&key);
    w.PageControl1->setCurrentWidget(w.TabInfo);
    TypeInto(w.FirstName, "Anna");
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(Text(w.ID), "0099");
    EXPECT_EQ(w.Store()->FindPatientKeyByID("0099"), key);
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"0099"});
    EXPECT_TRUE(platform::IsRegularFile(dataPath_ + "0099/Upper210524000000-00.ply"));
}

// An ID that cannot name a folder is refused under the ID box while it is
// typed and by every save, with the same words, which name the ID and why;
// nothing is stored or written for it, and no message says the folder is
// busy. A saved patient's ID changed to one keeps its ID and its folder.
TEST_F(PatientIdBoxTest, AnIdThatCannotNameAFolderIsRefusedWithItsReasonEverywhere)
{
    TAppCX& w = ShownWindow();
    w.AutoID->setChecked(false);
    WriteWholeFile(dataPath_ + "CXDB.sqlite", "the database");
    const std::string tooLong(300, 'x');
    for (const std::string& id : {tooLong, std::string(".koblex-journal"), std::string("\xC2\xA0" "deleted patients"),
                                  std::string("cxdb.SQLITE")}) {
        SCOPED_TRACE(id.substr(0, 20));
        const std::string refusal = PatientIdRefusalIn(dataPath_, id);
        ASSERT_NE(refusal.find("cannot name a patient folder: "), std::string::npos);
        QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
        TypeInto(w.FirstName, "Cy");
        TypeInto(w.LastName, "Ode");
        TypeInto(w.ID, id);
        EXPECT_EQ(w.editErrorLabel->text().toStdString(), refusal);
        EXPECT_FALSE(w.SaveBtn->isEnabled());
        boxes_.presenter->boxes.clear();
        EXPECT_FALSE(w.SavePatient());
        EXPECT_EQ(Boxes(), std::vector<std::string>{refusal});
    }
    EXPECT_TRUE(w.Store()->ListPatients({}).Rows.empty());
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"CXDB.sqlite"});

    const long long key = OpenPatientWithAFolder(w);
    boxes_.presenter->boxes.clear();
    TypeInto(w.ID, tooLong);
    EXPECT_EQ(Boxes(), std::vector<std::string>{PatientIdRefusal(tooLong)});
    EXPECT_EQ(Text(w.ID), "0003");
    EXPECT_EQ(FolderEntryNames(dataPath_), (std::vector<std::string>{"0003", "CXDB.sqlite"}));
    EXPECT_EQ(w.Store()->FindPatientKeyByID("0003"), key);
}

// One patient, one folder, whatever the letter case: a new patient whose ID
// names a folder in another case is asked about it and, taken, is saved with
// the folder's spelling; a saved patient's ID cannot become another folder's
// in another case, but may change the case of its own, folder and all.
TEST_F(PatientIdBoxTest, AnIdNamesTheFolderThatMatchesItInAnyLetterCase)
{
    TAppCX& w = ShownWindow();
    w.AutoID->setChecked(false);
    ::mkdir((dataPath_ + "CASE9").c_str(), 0777);
    WriteWholeFile(dataPath_ + "CASE9/Upper210524000000-00.ply", "model");
    boxes_.presenter->answer = platform::MessageBoxResult::Yes;
    EXPECT_EQ(SaveNewPatient(w, "cAsE9", "Ann", "Lee"), "CASE9");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("Its ID is then CASE9, as the folder is named."), std::string::npos) << Boxes()[0];
    const long long ann = w.Store()->FindPatientKeyByID("case9");
    ASSERT_GT(ann, 0);
    PatientRecord r;
    w.Store()->LoadRecord(ann, r);
    EXPECT_EQ(r.Text("ID"), "CASE9");
    // "3D Models" writes the patient into that folder, and no other.
    EXPECT_EQ(w.WritePatientFolderInfo(), dataPath_ + "CASE9/");
    EXPECT_EQ(TPatientINI(dataPath_ + "CASE9/").ID, "CASE9");
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"CASE9"});

    // Another patient may not take the ID "CASE9" in another case.
    const long long key = OpenPatientWithAFolder(w);
    boxes_.presenter->boxes.clear();
    TypeInto(w.ID, "case9");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"case9 already exists."});
    EXPECT_EQ(FolderEntryNames(dataPath_), (std::vector<std::string>{"0003", "CASE9"}));

    // Its own ID in another case: the folder follows.
    boxes_.presenter->boxes.clear();
    TypeInto(w.ID, "C0003");
    TypeInto(w.ID, "c0003");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(FolderEntryNames(dataPath_), (std::vector<std::string>{"CASE9", "c0003"}));
    w.Store()->LoadRecord(key, r);
    EXPECT_EQ(r.Text("ID"), "c0003");
    EXPECT_TRUE(platform::IsRegularFile(dataPath_ + "c0003/Upper210524000000-00.ply"));
}

// A new patient typed "ä1" while the patient "Ä1" is stored (and the other
// way round) is told as the ID box is left that the ID is taken, as "a1" is
// while "A1" is: no folder is offered and nothing is saved.
TEST_F(PatientIdBoxTest, AnIdTypedInAnotherLetterCaseBeyondAsciiIsThePatientsWhoHasIt)
{
    TAppCX& w = ShownWindow();
    w.AutoID->setChecked(false);
    const struct {
        std::string stored;
        std::string typed;
    } cases[] = {
        {"A1", "a1"},
        {"\xC3\x84" "1", "\xC3\xA4" "1"}, // Ä1, ä1
        {"\xC3\xA4" "2", "\xC3\x84" "2"}, // ä2, Ä2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        AddPatient(c.stored, "Ann", "Lee");
        ::mkdir((dataPath_ + c.stored).c_str(), 0777);
        // The patient typed before, refused, is not saved.
        boxes_.presenter->answer = platform::MessageBoxResult::No;
        QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
        boxes_.presenter->boxes.clear();
        TypeInto(w.FirstName, "Bo");
        TypeInto(w.LastName, "Ng");
        // Typed as an input method hands a letter beyond ASCII: a key event with its text.
        QTest::mouseClick(w.ID, Qt::LeftButton);
        w.ID->selectAll();
        for (const QChar ch : QString::fromStdString(c.typed)) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w.ID, &press);
        }
        ASSERT_EQ(Text(w.ID), c.typed);
        QTest::keyClick(w.ID, Qt::Key_Tab);
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.typed + " already exists."});
        EXPECT_EQ(w.Store()->PatientsWithID(c.typed).Rows.size(), 1u);
        EXPECT_EQ(w.Store()->PatientsWithID(c.typed).Value(0, "FName").AsString(), "Ann");
    }
    EXPECT_EQ(FolderEntryNames(dataPath_), (std::vector<std::string>{"A1", "\xC3\x84" "1", "\xC3\xA4" "2"}));
}
