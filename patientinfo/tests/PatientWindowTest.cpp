/*
 * Tests the patient window (TAppCX) through its fixture. Each test seeds patients, folders,
 * settings files or registry values, then calls the window's handlers or sends real mouse and key
 * events. It then checks the list model, the edit boxes, the folders under dataPath_, the stored
 * records and the message texts that Boxes() returns. Setup done before the first Window() or
 * ShownWindow() call, such as writing CX.ini, decides how the window starts. Tests that install
 * import dialogs and a ModalScript undo them with SetImportDialogs(nullptr) at the end.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <sys/stat.h>

#include "PatientWindowFixture.h"
#include "WindowTestSetup.h"
#include "general/SharedUtility.h"
#include "general/tests/TestEnvironment.h"
#include "modelimport/ImportErrorDialog.h"
#include "modelimport/InstallImportDialogs.h"
#include "modelimport/tests/ModalScript.h"
#include "patientinfo/CommandChannel.h"
#include "patientinfo/Fbasicinfo.h"
#include "patientinfo/PatientFolderRecord.h"
#include "patientinfo/Main1.h"
#include "patientinfo/PatientFields.h"
#include "patientinfo/PatientListModel.h"
#include "patientstore/ExportTask.h"
#include "patientstore/Patini.h"
#include "platform/DateEdit.h"
#include "platform/FileDialog.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/VclExceptions.h"
#include "platform/tests/PostgresServerEnvironment.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/TestHome.h"

TEST_F(PatientWindowTest, TheListCountsPaintsSortsAndSearches)
{
    TAppCX& w = Window();
    AddPatient("1", "Mary", "Young");
    AddPatient("2", "Adam", "Young");
    AddPatient("3", "Bob", "Abel");
    AddPatient("4", "Carl", "Moss");
    AddPatient("5", "Dora", "Zane");
    // AddPatient writes to the store, so the list is reloaded before its rows, colours and order
    // are read.
    w.RefreshPatientLookup(nullptr);
    // Row 1 is zero-based, so the label counts it as record 2 of the 5 rows.
    w.SetCurrentListRow(1);
    EXPECT_EQ(w.RecordInfoLabel->text(), "Record 2 / 5");
    // Rows 1 and 3 are the second and fourth rows, counted from one, so they take EvenRowColor
    // while rows 0, 2 and 4 are white.
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(w.ListModel()->data(w.ListModel()->index(row, 0), Qt::BackgroundRole).value<QColor>(),
                  row % 2 == 1 ? PatientListModel::EvenRowColor() : QColor(Qt::white))
            << row;
    EXPECT_EQ(PatientListModel::EvenRowColor(), QColor(0xC7, 0xD3, 0xFE));

    // Sorted by last name, then first name, at start.
    EXPECT_EQ(w.ListModel()->Value(0, "FName").AsString(), "Bob");
    // Last names order the rows, then first names: Abel Bob, Moss Carl, Young Adam, Young Mary,
    // Zane Dora. So the two Youngs sit at rows 2 and 3 with Adam first.
    EXPECT_EQ(w.ListModel()->Value(2, "FName").AsString(), "Adam");
    EXPECT_EQ(w.ListModel()->Value(3, "FName").AsString(), "Mary");
    // Clicking the title of column 1 makes First Name the search column and re-sorts: Adam, Bob,
    // Carl, Dora, Mary.
    w.LookupGridTitleClick(1);
    EXPECT_EQ(w.SearchLabel->text(), "Search: First Name");
    EXPECT_EQ(w.ListModel()->Value(0, "FName").AsString(), "Adam");
    // The lowercase "do" still lands on "Dora", so the search ignores case.
    w.SearchEdit->setText("do");
    w.SearchEditChange();
    EXPECT_EQ(w.ListModel()->Value(w.CurrentListRow(), "FName").AsString(), "Dora");
    // Right after a refresh the current row counts for the export.
    w.RefreshPatientLookup(nullptr);
    // The refresh keeps Dora, ID 5, as the current row, and that single row is what the export
    // would take.
    EXPECT_EQ(w.GetSelectedPatientIDs(), std::set<std::string>{"5"});
}

TEST_F(PatientWindowTest, ANewPatientIsCheckedCapitalisedAndGetsAnAutomaticId)
{
    TAppCX& w = Window();
    w.Store()->AppendPlaceholder(); // another workstation's new patient
    // New switches to the info page and shows AutoNumberID in the ID box until the record is
    // saved.
    w.TBNewPatClick();
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabInfo);
    EXPECT_EQ(Text(w.ID), AutoNumberID);
    // With the first name empty, the error label names it and Save stays disabled.
    EXPECT_EQ(w.editErrorLabel->text(), "First Name is required.");
    EXPECT_FALSE(w.SaveBtn->isEnabled());
    w.FirstName->setText("jOHN o'neil");
    // Only the first letter of each word is raised, including the letter after the apostrophe. The
    // other letters keep their case, so "jOHN" becomes "JoHN".
    EXPECT_EQ(Text(w.FirstName), "JoHN O'Neil");
    w.LastName->setText("élan");
    // Capitalising also covers accented letters, so "é" becomes "É".
    EXPECT_EQ(Text(w.LastName), "Élan");
    EXPECT_EQ(w.editErrorLabel->text(), "");
    EXPECT_TRUE(w.SaveBtn->isEnabled());
    // Leaving the ID box of a new record while another placeholder exists says nothing.
    w.IDEnter();
    // IDEnter and IDExit around an unchanged automatic ID must not warn about the other
    // workstation's placeholder.
    w.IDExit();
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    ASSERT_TRUE(w.SavePatient());
    // Saving replaces AutoNumberID with the store's next number, written with four digits. The
    // other placeholder does not move it past 0003.
    EXPECT_EQ(Text(w.ID), "0003");
    EXPECT_EQ(w.Store()->PatientsWithID("0003").Value(0, "LName").AsString(), "Élan");

    w.ID->setText("A/B");
    // An ID holding "/" is refused at save time, and the message suggests the same ID with "-" in
    // place of the slash.
    EXPECT_FALSE(w.SavePatient());
    EXPECT_EQ(Boxes(), std::vector<std::string>{"The patient ID \"A/B\" cannot name a patient folder: a folder name "
                                                "cannot hold \"/\". \"A-B\" is suggested instead."});
}

TEST_F(PatientWindowTest, AnIdChangeMovesThePatientFolder)
{
    TAppCX& w = Window();
    const long long key = AddPatient("0003", "Ann", "Lee");
    ::mkdir((dataPath_ + "0003").c_str(), 0777);
    w.OpenPatientRecord(&key);
    // IDEnter takes the ID as it stands on entry. IDExit compares the box with it and, if they
    // differ, renames the folder and updates the record with the same key.
    w.IDEnter();
    w.ID->setText("0004");
    w.IDExit();
    EXPECT_TRUE(platform::IsFolder(dataPath_ + "0004"));
    EXPECT_FALSE(platform::IsFolder(dataPath_ + "0003"));
    EXPECT_EQ(w.Store()->FindPatientKeyByID("0004"), key);

    // Back to 0003 while a folder of that name exists again: refused.
    ::mkdir((dataPath_ + "0003").c_str(), 0777);
    w.IDEnter();
    w.ID->setText("0003");
    w.IDExit();
    EXPECT_EQ(Text(w.ID), "0004");
    EXPECT_EQ(Boxes(), std::vector<std::string>{dataPath_ + "0003 already exists, cannot use this ID"});
    EXPECT_EQ(w.Store()->FindPatientKeyByID("0004"), key);

    // An ID another record has is refused before anything moves.
    AddPatient("0009", "Bo", "Ng");
    w.IDEnter();
    w.ID->setText("0009");
    w.IDExit();
    EXPECT_EQ(Boxes().back(), "0009 already exists.");
    EXPECT_TRUE(platform::IsFolder(dataPath_ + "0004"));
}

TEST_F(PatientWindowTest, AnIdChangeWhoseSaveFailsPutsTheFolderBack)
{
    TAppCX& w = Window();
    AddPatient("abc", "Bo", "Ng");
    const long long key = AddPatient("0003", "Ann", "Lee");
    ::mkdir((dataPath_ + "0003").c_str(), 0777);
    w.OpenPatientRecord(&key);
    w.IDEnter();
    // "ABC" matches the stored "abc", so the duplicate check ignores case.
    w.ID->setText("ABC"); // another patient's ID in other letters: found before the folder moves
    w.IDExit();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"ABC already exists."});
    EXPECT_TRUE(platform::IsFolder(dataPath_ + "0003"));
    EXPECT_FALSE(platform::IsFolder(dataPath_ + "ABC"));
    // Unlike a folder clash, which puts the old ID back, a clash with another patient's record
    // leaves the typed text in the box.
    EXPECT_EQ(Text(w.ID), "ABC"); // still typed, not taken, as for any ID another patient has
    EXPECT_EQ(w.Store()->FindPatientKeyByID("0003"), key);
}

TEST_F(PatientWindowTest, DeletingBacksTheFolderUpUnderTheNextFreeName)
{
    TAppCX& w = Window();
    AddPatient("0003", "Ann", "Lee");
    AddPatient("0005", "Zed", "Zulu");
    ::mkdir((dataPath_ + "0003").c_str(), 0777);
    ::mkdir((dataPath_ + "Deleted Patients").c_str(), 0777);
    ::mkdir((dataPath_ + "Deleted Patients/0003").c_str(), 0777);
    w.RefreshPatientLookup(nullptr);
    // Row 0 is Ann Lee, since Lee sorts before Zulu.
    w.SetCurrentListRow(0);
    // The presenter answers Yes to the delete confirmation. The answer stays set for the second
    // delete below.
    boxes_.presenter->answer = platform::MessageBoxResult::Yes;
    w.DelPatientClick();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Are you sure you want to delete patient #0003?"});
    EXPECT_TRUE(platform::IsFolder(dataPath_ + "Deleted Patients/0003 (2)"));
    EXPECT_EQ(w.Store()->FindPatientKeyByID("0003"), 0);
    // The list stays on the row after the deleted one.
    EXPECT_EQ(w.ListModel()->Value(w.CurrentListRow(), "ID").AsString(), "0005");
    // A patient without a folder loses only its record.
    w.DelPatientClick();
    EXPECT_EQ(w.ListModel()->rowCount(), 0);
}

TEST_F(PatientWindowTest, AnArchiveOfAnotherPatientUnderAnExistingIdAsksFirst)
{
    TAppCX& w = Window();
    const long long key = AddPatient("1234", "Other", "Person");
    const std::string extracted = home_.Root() + "/extracted";
    ::mkdir(extracted.c_str(), 0777);
    {
        // TPatientINI over the extracted folder writes the archive's patient file with ID 1234,
        // the same ID as the stored "Other Person".
        TPatientINI ini(extracted);
        ini.ID = "1234";
        ini.FirstName = "Jane";
        ini.LastName = "Smith";
        ini.City = "Springfield";
        ini.Save();
    }
    boxes_.presenter->answer = platform::MessageBoxResult::No;
    // Answering No cancels the import: it returns an empty path after exactly one question, and
    // the stored record keeps its first name.
    EXPECT_EQ(ImportArchivePatient(&w, extracted), "");
    ASSERT_EQ(Boxes().size(), 1u);
    PatientRecord r;
    w.Store()->LoadRecord(key, r);
    EXPECT_EQ(r.Text("FName"), "Other");

    boxes_.presenter->answer = platform::MessageBoxResult::Yes;
    // Answering Yes overwrites the record with the same key with the archive's fields. The
    // archive's patient file lands in the data path's 1234 folder, whose path with a trailing
    // slash is returned.
    EXPECT_EQ(ImportArchivePatient(&w, extracted), dataPath_ + "1234/");
    w.Store()->LoadRecord(key, r);
    EXPECT_EQ(r.Text("FName"), "Jane");
    EXPECT_EQ(r.Text("City"), "Springfield");
    EXPECT_EQ(TPatientINI(dataPath_ + "1234").LastName, "Smith");
    // After the import, the lookup for the extracted folder resolves to the same patient folder.
    EXPECT_EQ(TAppCX::FindImportPatientDirectory(&w, extracted), dataPath_ + "1234/");
}

TEST_F(PatientWindowTest, AnArchivesPatientThatCannotBeOpenedOnceRecordedSaysWhy)
{
    TAppCX& w = Window();
    const std::string extracted = home_.Root() + "/extracted";
    ::mkdir(extracted.c_str(), 0777);
    WriteWholeFile(extracted + "/File.INI",
                   "[SectionPatientInfo]\r\nID No.=1234\r\nFirst Name=Jane\r\nLast Name=Smith\r\n");
    // Another workstation takes the new record away at once.
    w.Store()->Db().Execute("CREATE TRIGGER TakenAway AFTER INSERT ON Patient WHEN NEW.ID = '1234' "
                            "BEGIN DELETE FROM Patient WHERE ThisKey = NEW.ThisKey; END");
    try {
        // The failure comes as a vcl::Exception whose message names the folder and the ID, and no
        // message box is shown.
        ImportArchivePatient(&w, extracted);
        ADD_FAILURE() << "taken as imported";
    } catch (const vcl::Exception& e) {
        EXPECT_EQ(e.Message(), "The archive was imported into the patient folder " + dataPath_ +
                                   "1234, but the record of patient 1234 could not be opened.");
    }
    // The folder's change was made before the record was written; the
    // record another workstation took away leaves a folder no record names.
    EXPECT_EQ(TPatientINI(dataPath_ + "1234").LastName, "Smith");
    EXPECT_EQ(w.Store()->FindPatientKeyByID("1234"), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(PatientWindowTest, AnEmptyDatabaseSettingShowsTheConfigPageAndMakesNothing)
{
    // CX.ini names only DataPath and no DataBase, so the window opens without a store.
    WriteWholeFile(home_.Root() + "/data/Calyxa 3D/CX.ini", "[Main]\r\nDataPath=" + dataPath_ + "\r\n");
    TAppCX& w = Window();
    EXPECT_EQ(w.Store(), nullptr);
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabOptions);
    // New is refused with a "not configured" message and must create no database folder.
    w.TBNewPatClick();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("not configured"), std::string::npos);
    EXPECT_FALSE(platform::IsFolder(home_.Root() + "/db"));
}

TEST_F(PatientWindowTest, ChannelCommandsAreTakenOnceAndOnlyWhenExact)
{
    TAppCX& w = Window();
    InstallImportDialogs();
    platform::Registry registry(platform::RegistryHive::CurrentUser);
    registry.OpenKey(cxchannel::CommandChannelKey, true);

    // The lowercase "open" is still removed from the registry, and it opens no record.
    registry.WriteString("Command", "open");
    w.ProcessRegistryCommand();
    EXPECT_FALSE(registry.ValueExists("Command"));
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabLookup);
    EXPECT_FALSE(w.InfoOpen());

    // The exact "New" starts a new record with the automatic ID on the info page.
    registry.WriteString("Command", "New");
    w.ProcessRegistryCommand();
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabInfo);
    EXPECT_EQ(w.CurrentRecord().Text("ID"), AutoNumberID);

    // The second import request replaced the first; a missing archive fails in the report.
    std::vector<std::string> reported; // the import-result dialog's rows, read before it closes
    // The script acts only on the import result dialog: it copies each row's file name and reason,
    // then closes it. For any other modal it returns nullptr.
    ModalScript user([&reported](QWidget* modal) -> ModalScript::Action {
        auto* report = qobject_cast<TImportErrorDialog*>(modal);
        if (!report)
            return nullptr;
        return [report, &reported] {
            for (int i = 0; i < report->ErrorListView->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* row = report->ErrorListView->topLevelItem(i);
                reported.push_back(platform::FileNameOf(row->text(0).toStdString()) + ": " +
                                   row->text(1).toStdString());
            }
            report->CloseButton->click();
        };
    });
    registry.WriteString("Command", "Import");
    registry.WriteString("ImportFile", home_.Root() + "/first.vld");
    // Writing ImportFile a second time replaces the first value, so only second.vld reaches the
    // import, and its missing file gives the single report row.
    registry.WriteString("ImportFile", home_.Root() + "/second.vld");
    w.ProcessRegistryCommand();
    EXPECT_FALSE(registry.ValueExists("Command"));
    EXPECT_FALSE(registry.ValueExists("ImportFile"));
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabLookup);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("second.vld: "), std::string::npos) << reported[0];
    EXPECT_EQ(reported[0].find("first.vld"), std::string::npos);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    // The import dialogs are cleared so later tests do not run with them.
    SetImportDialogs(nullptr);
}

TEST_F(PatientWindowTest, EveryToolbarButtonOnTheScreenShowsItsWholeCaptionAndReachesItsAction)
{
    TAppCX& w = Window();
    // The scripted presenter is given no file to confirm, so Import's file dialog ends as
    // cancelled.
    const auto dialogs = std::make_shared<platform::ScriptedFileDialogPresenter>(); // Import's dialog: cancelled
    const auto previous = platform::SetFileDialogPresenter(dialogs);
    TZELForm::Application().MainForm = &w;
    w.show();
    QApplication::processEvents();
    std::vector<std::string> shown;
    // The expected captions are six, matching every button here except TBPhoto, which is skipped
    // as hidden.
    for (QToolButton* b : {w.TBNewPat, w.TBOpenPat, w.TB3DModeling, w.TBPhoto, w.TBImport, w.TBExport, w.TBConfig}) {
        if (!b->isVisible())
            continue;
        shown.push_back(b->text().toStdString());
        // A button narrower than its size hint would clip its caption.
        EXPECT_GE(b->width(), b->sizeHint().width()) << "cut off: " << shown.back();
        const QPointF centre = QRectF(b->rect()).center();
        // A press and release at the centre of the button make a real click, so the button's
        // clicked signal runs its action.
        QMouseEvent press(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(b, &press);
        QApplication::sendEvent(b, &release);
        // Events are processed after each click so that each action finishes before the next
        // button is pressed.
        QApplication::processEvents();
    }
    // The previous file dialog presenter is restored before the checks, so a failing check cannot
    // leave the scripted one in place.
    platform::SetFileDialogPresenter(previous);
    // The 3D button's caption keeps its surrounding spaces.
    EXPECT_EQ(shown, (std::vector<std::string>{"New", "Patients", " 3D Models ", "Import", "Export", "Configure"}));
    EXPECT_EQ(dialogs->Requests().size(), 1u) << "Import asks for its files";
    // Configure is the last button clicked, so its page is the one left showing.
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabOptions) << "Configure shows its page";
    w.close();
}

TEST_F(PatientWindowTest, AnUntouchedNewRecordStandsInNoArchivesWay)
{
    TAppCX& w = Window();
    // An unpacked archive of patient 1234, Jane Smith.
    const std::string extracted = home_.Root() + "/extracted";
    ::mkdir(extracted.c_str(), 0777);
    WriteWholeFile(extracted + "/File.INI",
                   "[SectionPatientInfo]\r\nID No.=1234\r\nFirst Name=Jane\r\nLast Name=Smith\r\n");
    w.TBNewPatClick();
    // A new record that has not been typed into does not count as edited.
    EXPECT_FALSE(w.IsRecordEdited());
    // The untouched record does not block the import. The import returns the folder and puts Jane
    // into the open record without asking anything.
    EXPECT_EQ(ImportArchivePatient(&w, extracted), dataPath_ + "1234/");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(w.CurrentRecord().Text("FName"), "Jane");

    // Typed into, the new record must be saved first: refused, nothing is imported.
    w.TBNewPatClick();
    // The key goes through a real key event, so the box's own input handling capitalises it and
    // marks the record edited.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(w.FirstName, &key);
    EXPECT_EQ(Text(w.FirstName), "A");
    EXPECT_TRUE(w.IsRecordEdited());
    // The archive fails with its reason in the import results.
    EXPECT_THROW(ImportArchivePatient(&w, extracted), vcl::Exception);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Last Name is required."});
}

TEST_F(PatientWindowTest, AnImportCommandOverARecordThatCannotBeSavedSaysWhichArchiveWasNotImported)
{
    TAppCX& w = Window();
    InstallImportDialogs();
    bool reported = false; // an import that went ahead shows its results
    ModalScript user([&reported](QWidget* modal) -> ModalScript::Action {
        auto* report = qobject_cast<TImportErrorDialog*>(modal);
        if (!report)
            return nullptr;
        return [report, &reported] {
            reported = true;
            report->CloseButton->click();
        };
    });
    w.TBNewPatClick();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // This record now needs saving but lacks a last name, so the import command below cannot go
    // ahead.
    QApplication::sendEvent(w.FirstName, &key);
    const std::string archive = home_.Root() + "/patient.vld";
    platform::Registry registry(platform::RegistryHive::CurrentUser);
    registry.OpenKey(cxchannel::CommandChannelKey, true);
    registry.WriteString("Command", "Import");
    registry.WriteString("ImportFile", archive);
    // Both registry values are taken even though nothing is imported. The single message adds the
    // archive's path to the save check's reason.
    w.ProcessRegistryCommand();
    EXPECT_FALSE(registry.ValueExists("Command"));
    EXPECT_FALSE(registry.ValueExists("ImportFile"));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Last Name is required.  The patient archive \"" + archive +
                                                "\" was not imported."});
    EXPECT_FALSE(reported);
    // The info page stays open with the typed "A", so nothing the user entered is lost.
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabInfo);
    EXPECT_EQ(Text(w.FirstName), "A") << "what was typed stays";
    SetImportDialogs(nullptr);
}

TEST_F(PatientWindowTest, EnterMovesTheFocusOnWithoutTypingIt)
{
    TAppCX& w = Window();
    w.TBNewPatClick();
    TZELForm::Application().MainForm = &w;
    w.show();
    // The window is made active so that setFocus on ModelNo actually gives it the keyboard focus.
    QApplication::setActiveWindow(&w);
    w.ModelNo->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(w.ModelNo->hasFocus());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    // Return in ModelNo moves the focus to another widget and types no "\r" into the box.
    QApplication::sendEvent(w.ModelNo, &enter);
    QApplication::processEvents();
    EXPECT_FALSE(w.ModelNo->hasFocus());
    EXPECT_EQ(w.ModelNo->text(), "");
    w.close();
}

TEST_F(PatientWindowTest, EveryDateBoxTakesAWholeTypedDate)
{
    // The window's date boxes are those of the detail frame.
    TAppCX& w = Window();
    // A bare TFmBasicInfo lets the date boxes be driven directly. The window has as many date
    // boxes as this frame.
    TFmBasicInfo frame(nullptr);
    const QList<QDateEdit*> boxes = frame.findChildren<QDateEdit*>();
    EXPECT_EQ(w.findChildren<QDateEdit*>().size(), boxes.size());
    ASSERT_EQ(boxes.size(), 5);
    // Under "m/d/yyyy", "12/14/2026" is read as 14 December 2026.
    platform::SetShortDateFormat("m/d/yyyy");
    frame.show();
    for (QDateEdit* box : boxes) {
        // Each box starts on 5 March, so a fully taken date is seen as changed. Ctrl+A selects the
        // whole text, the typed text replaces it, and Tab leaves the box.
        box->setDate(QDate(2026, 3, 5));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, "12/14/2026");
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(box->date(), QDate(2026, 12, 14)) << box->objectName().toStdString();
        // The box shows the date back in the same short format it was typed in.
        EXPECT_EQ(box->text(), "12/14/2026") << box->objectName().toStdString();
    }
    platform::SetShortDateFormat("");
}

// The run command's sample patient: its folder in the data path and "CX.ini"
// naming only the data path, until its record is added.
class SamplePatientRecordTest : public PatientWindowTest {
protected:
    // Makes folder 000123 with a patient file naming Sample Patient. CX.ini gets only the data
    // path, so no database is set until AddPatientFolderRecord runs.
    void SetUp() override
    {
        PatientWindowTest::SetUp();
        folder_ = dataPath_ + "000123/";
        ::mkdir(folder_.c_str(), 0777);
        TPatientINI ini(folder_);
        ini.ID = "000123";
        ini.FirstName = "Sample";
        ini.LastName = "Patient";
        ini.Save();
        WriteWholeFile(home_.Root() + "/data/Calyxa 3D/CX.ini", "[Main]\r\nDataPath=" + dataPath_ + "\r\n");
    }
    // Reads the shared settings file afresh on each call, so a value written by
    // AddPatientFolderRecord is seen.
    static platform::IniFile Settings() { return platform::IniFile(GetSharedIniPath()); }

    // Path of the sample patient's folder, ending in "/".
    std::string folder_;
};

TEST_F(SamplePatientRecordTest, IsInVldsListFromADatabaseInTheDataFolder)
{
    // With no DataBase setting, AddPatientFolderRecord uses the data path as the database
    // location, writes it into the settings and returns it.
    EXPECT_EQ(AddPatientFolderRecord(folder_), dataPath_);
    EXPECT_EQ(Settings().ReadString(cxini::Section, cxini::DataBase, ""), dataPath_);
    EXPECT_TRUE(platform::IsRegularFile(dataPath_ + PatientDatabase::DatabaseFileName));
    // Once only.
    EXPECT_EQ(AddPatientFolderRecord(folder_), dataPath_);

    // vld's patient list, as Open Patient shows it.
    TAppCX& w = Window();
    // The window is created only after the record exists, so it opens the database the settings
    // now name.
    ASSERT_NE(w.Store(), nullptr);
    // One row after two calls shows that the second call added no duplicate record.
    ASSERT_EQ(w.ListModel()->rowCount(), 1);
    EXPECT_EQ(w.ListModel()->Value(0, "ID").AsString(), "000123");
    EXPECT_EQ(w.ListModel()->Value(0, "FName").AsString(), "Sample");
    EXPECT_EQ(w.ListModel()->Value(0, "LName").AsString(), "Patient");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(SamplePatientRecordTest, KeepsADatabaseTheSettingsNameAndRefusesAFolderWithoutId)
{
    const std::string own = home_.Root() + "/db/";
    Settings().WriteString(cxini::Section, cxini::DataBase, own);
    // A DataBase already in the settings is kept. The record goes there, and the data path gets no
    // database file.
    EXPECT_EQ(AddPatientFolderRecord(folder_), own);
    EXPECT_EQ(PatientDatabase::Open(own)->PatientsWithID("000123").Rows.size(), 1u);
    EXPECT_FALSE(platform::IsRegularFile(dataPath_ + PatientDatabase::DatabaseFileName));

    const std::string bare = dataPath_ + "bare/";
    ::mkdir(bare.c_str(), 0777);
    // A folder with no patient file, and so no ID, is refused by throwing.
    EXPECT_THROW(AddPatientFolderRecord(bare), vcl::Exception);
}

TEST_F(SamplePatientRecordTest, TheRecordStatesTheSexTheFolderStatesSoThreeDModelsKeepsIt)
{
    // The sample patient's "File.INI" says Gender=1; 3D Models writes the
    // file from the record, which must then say the same.
    const struct {
        const char* id;
        int gender;
        const char* sex;
    } cases[] = {{"000123", 1, "F"}, {"000124", 0, "M"}, {"000125", -1, ""}};
    for (const auto& c : cases) {
        const std::string folder = dataPath_ + c.id + "/";
        ::mkdir(folder.c_str(), 0777);
        TPatientINI ini(folder);
        ini.ID = c.id;
        ini.LastName = "Patient";
        ini.Gender = c.gender;
        ini.Save();
        // Each folder gets its own record with the Sex read from its file's Gender.
        AddPatientFolderRecord(folder);
    }
    TAppCX& w = Window();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        PatientRecord r;
        ASSERT_TRUE(w.Store()->LoadRecord(w.Store()->FindPatientKeyByID(c.id), r));
        EXPECT_EQ(r.Text("Sex"), c.sex);
    }

    w.RefreshPatientLookup(nullptr);
    w.PageControl1->setCurrentWidget(w.TabLookup);
    int row = 0;
    // Finds the list row of 000123 by ID rather than relying on the sort order.
    while (row < w.ListModel()->rowCount() && w.ListModel()->Value(row, "ID").AsString() != "000123")
        ++row;
    ASSERT_LT(row, w.ListModel()->rowCount());
    w.SetCurrentListRow(row);
    // The program object here records its command-line arguments in the vld3d-args file.
    const ThreeDProgramStandIn program(home_.Root() + "/vld3d-args", true);
    w.TB3DModelingClick();
    // The 3D program receives "-DX" and the patient folder's DX path, one per line.
    EXPECT_EQ(program.Arguments(), "-DX\n" + folder_ + "DX\n");
    // Writing the patient file from the record keeps the sample's Gender of 1.
    EXPECT_EQ(TPatientINI(folder_).Gender, 1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

#ifdef VLD_SAMPLE_RECORD_PROGRAM
TEST_F(SamplePatientRecordTest, TheProgramPrintsAServersAddressWithoutItsPassword)
{
    REQUIRE_POSTGRES_SERVER();
    // The settings name a database server whose address carries a password.
    const std::string uri = PostgresServer::Shared().NewDatabase() + "&password=s3cret"; // the server trusts anyone
    Settings().WriteString(cxini::Section, cxini::DataBase, uri);
    QProcess program;
    // The external program gets the sample folder as its only argument.
    program.start(VLD_SAMPLE_RECORD_PROGRAM, {QString::fromStdString(folder_)});
    // Waits up to 60000 ms, that is one minute, for the program to finish.
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    // The program prints the address in its shown form, without the password, followed by a
    // newline.
    EXPECT_EQ(program.readAllStandardOutput().toStdString(), platform::Database::ShownLocation(uri) + "\n");
    EXPECT_EQ(PatientDatabase::Open(uri)->PatientsWithID("000123").Rows.size(), 1u);
}
#endif

TEST_F(PatientWindowTest, ThreeDModelsWritesTheFolderAndStartsThe3DProgramOnIt)
{
    TAppCX& w = Window();
    const long long key = AddPatient("0003", "Ann", "Lee");
    w.RefreshPatientLookup(nullptr);
    const ThreeDProgramPlace place;
    // The damaged-installation case needs no program in the place the window looks.
    ASSERT_FALSE(platform::IsRegularFile(ThreeDProgramStandIn::Program())) << "a 3D program beside the tests";
    w.TB3DModelingClick();
    // Without the program, the 3D action stops with the damaged-installation message before it
    // writes the patient folder.
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "The installation of VLD Model Conversion Utility has been damaged.  Please repair it."});
    EXPECT_FALSE(platform::IsFolder(dataPath_ + "0003"));

    // With the program present, the same click writes the folder's patient file from the record
    // and starts the program on it.
    const ThreeDProgramStandIn program(home_.Root() + "/vld3d-args", true);
    w.TB3DModelingClick();
    EXPECT_EQ(program.Arguments(), "-DX\n" + dataPath_ + "0003/DX\n");
    EXPECT_EQ(TPatientINI(dataPath_ + "0003").FirstName, "Ann");
    PatientRecord r;
    EXPECT_TRUE(w.Store()->LoadRecord(key, r));
}

TEST_F(PatientWindowTest, ExportRightAfterStartTakesTheFirstRow)
{
    AddPatient("0003", "Ann", "Lee");
    // The window is destroyed and built again, so the list is loaded the way it is at program
    // start.
    delete window_;
    window_ = nullptr;
    TAppCX& w = Window(); // a fresh start: the list stands on its first row
    auto dialogs = std::make_shared<platform::ScriptedFileDialogPresenter>();
    const std::string archive = home_.Root() + "/0003.vld";
    // The presenter confirms the archive path, so the export writes to it. The dialog was offered
    // the file name "0003.vld", taken from the patient ID.
    dialogs->Confirm({archive});
    const auto previous = platform::SetFileDialogPresenter(dialogs);
    w.TBExportClick();
    platform::SetFileDialogPresenter(previous);
    ASSERT_EQ(dialogs->Requests().size(), 1u);
    EXPECT_EQ(dialogs->Requests()[0].fileName, "0003.vld");
    EXPECT_TRUE(platform::IsRegularFile(archive));
    // The patient has no series: the export says what its archive lacks.
    EXPECT_EQ(Boxes(), std::vector<std::string>{ExportWithoutSeriesText("0003", archive)});
    EXPECT_EQ(TPatientINI(dataPath_ + "0003").LastName, "Lee");
}

TEST_F(PatientWindowTest, AnIdWhoseFolderExistsIsRefusedWhetherOrNotTheOldFolderExists)
{
    TAppCX& w = ShownWindow();
    for (const bool oldFolderExists : {false, true}) {
        SCOPED_TRACE(oldFolderExists ? "the old folder exists" : "no old folder");
        const std::string oldId = oldFolderExists ? "0003" : "0005";
        const std::string newId = oldFolderExists ? "0007" : "0008";
        const long long key = AddPatient(oldId, "Ann", "Lee");
        if (oldFolderExists)
            ::mkdir((dataPath_ + oldId).c_str(), 0777);
        // Another patient's folder without a record.
        ::mkdir((dataPath_ + newId).c_str(), 0777);
        WriteWholeFile(dataPath_ + newId + "/Upper210524000000-00.ply", "another patient's model");
        // The recorded messages are cleared so each pass checks only its own.
        boxes_.presenter->boxes.clear();

        w.OpenPatientRecord(&key);
        w.PageControl1->setCurrentWidget(w.TabInfo);
        // TypeInto enters the new ID and leaves the box. The existing folder of that name makes
        // the window refuse it and put the old ID back.
        TypeInto(w.ID, newId);
        EXPECT_EQ(Boxes(), std::vector<std::string>{dataPath_ + newId + " already exists, cannot use this ID"});
        EXPECT_EQ(Text(w.ID), oldId);
        // Saving after the refusal must keep the old ID and must not touch the other patient's
        // folder or model file.
        QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
        EXPECT_EQ(w.Store()->FindPatientKeyByID(oldId), key);
        EXPECT_EQ(w.Store()->FindPatientKeyByID(newId), 0);
        EXPECT_EQ(FolderEntryNames(dataPath_ + newId), std::vector<std::string>{"Upper210524000000-00.ply"});
        EXPECT_EQ(platform::IsFolder(dataPath_ + oldId), oldFolderExists);
    }
}

TEST_F(PatientWindowTest, ADatabaseChosenOnTheConfigPageIsUsedAtOnceOrRefusedWithItsReason)
{
    TAppCX& w = ShownWindow();
    AddPatient("0003", "Ann", "Lee");
    // The unsaved new patient is there so the database switch can be checked for leaving no
    // placeholder in the old database.
    QTest::mouseClick(w.TBNewPat, Qt::LeftButton); // a new patient, left unsaved
    // CX.ini is copied now so the refused saves can be shown to change nothing.
    const std::string settings = CxIni();
    QTest::mouseClick(w.TBConfig, Qt::LeftButton);
    ASSERT_EQ(w.PageControl1->currentWidget(), w.TabOptions);

    // Folders that do not exist are not saved, and the person is told why.
    const std::string newDatabase = home_.Root() + "/db2/";
    TypeInto(w.DBPath, newDatabase);
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    // Each failing field is set back before the next one is tried, so each save fails for one
    // reason only.
    TypeInto(w.DBPath, home_.Root() + "/db/");
    TypeInto(w.PathEdit, home_.Root() + "/nowhere");
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    TypeInto(w.PathEdit, dataPath_);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "The database folder " + newDatabase + " does not exist.  The settings were not saved.",
                           "The data path " + home_.Root() + "/nowhere/ does not exist.  The settings were not saved."}));
    EXPECT_EQ(CxIni(), settings);

    // A settings file that cannot be written says so (a change to save: Auto Patient ID).
    const std::string ini = home_.Root() + "/data/Calyxa 3D/CX.ini";
    ::rename(ini.c_str(), (ini + ".kept").c_str());
    ::mkdir(ini.c_str(), 0777);
    boxes_.presenter->boxes.clear();
    // Toggling AutoID gives the save a change to write.
    w.AutoID->setChecked(!w.AutoID->isChecked());
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].rfind("The settings could not be saved.  ", 0), 0u) << Boxes()[0];
    // AutoID is toggled back and the real file returned before the next step.
    w.AutoID->setChecked(!w.AutoID->isChecked());
    ::rmdir(ini.c_str());
    ::rename((ini + ".kept").c_str(), ini.c_str());

    // A folder that exists is saved and used from now on: new patients go there.
    ::mkdir(newDatabase.c_str(), 0777);
    TypeInto(w.DBPath, newDatabase);
    boxes_.presenter->boxes.clear();
    // The existing folder is accepted and the store switches to it at once. The list, now read
    // from the empty new database, has no rows.
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"The settings were saved.  From now on the patients are kept in the "
                                                "database " +
                                                newDatabase + "CXDB.sqlite."});
    EXPECT_NE(CxIni().find("DataBase=" + newDatabase + "\r\n"), std::string::npos) << CxIni();
    EXPECT_EQ(w.ListModel()->rowCount(), 0);
    QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
    TypeInto(w.FirstName, "Bo");
    TypeInto(w.LastName, "Ng");
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    // A new database starts its automatic numbers at 0003, the same as the first one.
    EXPECT_EQ(Text(w.ID), "0003");
    EXPECT_GT(PatientDatabase::Open(newDatabase)->FindPatientKeyByID("0003"), 0);
    EXPECT_EQ(PatientDatabase::Open(home_.Root() + "/db/")->ListPatients({}).Rows.size(), 1u);
    // The old database holds only Ann, so the unsaved new patient's placeholder was removed during
    // the switch.
    EXPECT_EQ(PatientDatabase::Open(home_.Root() + "/db/")->Db().Query("SELECT COUNT(*) FROM Patient").Rows[0][0].AsInteger(),
              1) << "a placeholder left in the old database";
}

TEST_F(PatientWindowTest, AServersAddressIsShownWithoutItsPassword)
{
    REQUIRE_POSTGRES_SERVER();
    TAppCX& w = ShownWindow();
    QTest::mouseClick(w.TBConfig, Qt::LeftButton);
    // The address is missing its closing bracket, so it cannot be read. The message still shows it
    // without the password.
    const std::string unreadable = "postgresql://vld:s3cret@[::1/patients";
    TypeInto(w.DBPath, unreadable);
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    const std::string uri = PostgresServer::Shared().NewDatabase() + "&password=s3cret"; // the server trusts anyone
    TypeInto(w.DBPath, uri);
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);

    ASSERT_EQ(Boxes().size(), 2u);
    for (const std::string& box : Boxes())
        EXPECT_EQ(box.find("s3cret"), std::string::npos) << box;
    // The first message names the server address with the password left out.
    EXPECT_EQ(Boxes()[0].rfind("Cannot connect to the database server postgresql://vld@[::1/patients because the "
                               "setting cannot be read",
                               0),
              0u)
        << Boxes()[0];
    EXPECT_EQ(Boxes()[1], "The settings were saved.  From now on the patients are kept in the database " +
                              platform::Database::ShownLocation(uri) + ".");
    // The address is kept, its password in the file only this user reads.
    EXPECT_NE(CxIni().find("DataBase=" + platform::Database::ShownLocation(uri) + "\r\n"), std::string::npos)
        << CxIni();
    EXPECT_EQ(CxIni().find("s3cret"), std::string::npos) << CxIni();
    // The password goes into the .pgpass file in the home folder as the user ":vld:" entry.
    EXPECT_NE(ReadWholeFile(home_.Root() + "/.pgpass").find(":vld:s3cret\n"), std::string::npos);
}

TEST_F(PatientWindowTest, ARefusedNewTakesNoNumber)
{
    // CX.ini without a DataBase leaves the window with no store.
    WriteWholeFile(home_.Root() + "/data/Calyxa 3D/CX.ini", "[Main]\r\nDataPath=" + dataPath_ + "\r\n");
    TAppCX& w = ShownWindow();
    ASSERT_EQ(w.Store(), nullptr);
    QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
    QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
    // Each refused New gives its own message and, as checked below, takes no automatic number.
    ASSERT_EQ(Boxes().size(), 2u);

    // The database chosen on the Config page, and the first new patient.
    ::mkdir((home_.Root() + "/db").c_str(), 0777);
    TypeInto(w.DBPath, home_.Root() + "/db/");
    // Choosing an existing folder on the Config page gives the window a store at once.
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    ASSERT_NE(w.Store(), nullptr);
    QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
    TypeInto(w.FirstName, "Ann");
    TypeInto(w.LastName, "Lee");
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    // The first automatic number of a database, as if New had never been refused.
    EXPECT_EQ(Text(w.ID), "0003");
    // The stored counter is 3, the number just given, so the two refused clicks took no numbers.
    EXPECT_EQ(w.Store()->LoadAutoNumber(), 3);
}

TEST_F(PatientWindowTest, ANewPatientLeftUntypedLeavesNoPlaceholderBehind)
{
    TAppCX& w = ShownWindow();
    AddPatient("0003", "Ann", "Lee");
    const auto placeholders = [&] {
        // Counts the rows in the test database whose ID is the string 'Auto Number'.
        return PatientDatabase::Open(home_.Root() + "/db/")
            ->Db()
            .Query("SELECT COUNT(*) FROM Patient WHERE ID = 'Auto Number'")
            .Rows[0][0]
            .AsInteger();
    };
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
    // Three New clicks in a row leave one placeholder, not three.
    EXPECT_EQ(placeholders(), 1);
    // Ann opened from the list: the new patient, never typed into, goes.
    QTest::mouseClick(w.TBOpenPat, Qt::LeftButton);
    // TBOpenPat shows the list and OpenPat opens its current row, Ann, which drops the untouched
    // new patient without asking.
    QTest::mouseClick(w.OpenPat, Qt::LeftButton);
    ASSERT_EQ(Text(w.LastName), "Lee");
    EXPECT_EQ(placeholders(), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}
