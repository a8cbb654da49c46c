// Typing is never thrown away without a word: closing the window, opening
// another patient from the list, starting a new one or taking another
// database over a record that was typed into asks whether to save it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <functional>
#include <sys/stat.h>

#include "PatientWindowFixture.h"
#include "patientinfo/PatientFields.h"
#include "patientinfo/PatientListModel.h"
#include "platform/FileNames.h"

namespace {

using platform::MessageBoxResult;

// Helpers that open a patient from the list, leave a typed-into record open, and read back what
// the database holds. database_ must name the database the window uses, so tests that make a
// window per case reassign it before writing the settings.
class UnsavedChangesTest : public PatientWindowTest {
protected:
    // Double-clicks the list's row of a patient, as a person opens one.
    void DoubleClickRowOf(TAppCX& w, const std::string& id)
    {
        // The open-patient button brings up the lookup page, whose grid is clicked below.
        QTest::mouseClick(w.TBOpenPat, Qt::LeftButton);
        ASSERT_EQ(w.PageControl1->currentWidget(), w.TabLookup);
        int row = -1;
        // Keeps the last row whose ID matches. row stays -1 when none does, and the assert reports
        // the missing ID.
        for (int r = 0; r < w.ListModel()->rowCount(); ++r)
            if (w.ListModel()->Value(r, "ID").AsString() == id)
                row = r;
        ASSERT_GE(row, 0) << id;
        // visualRect is in viewport coordinates, so the clicks go to the viewport at the centre of
        // the row's first cell.
        const QPoint at = w.LookupGrid->visualRect(w.ListModel()->index(row, 0)).center();
        // The single click selects the row and the double-click opens it, as a person does.
        QTest::mouseClick(w.LookupGrid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(w.LookupGrid->viewport(), Qt::LeftButton, {}, at);
    }
    // Patient 0003, Ann, open on the Info page with "Anna" typed as her first name; her key.
    long long TypeIntoPatient(TAppCX& w)
    {
        // AddPatient returns the record key, which OpenPatientRecord takes by pointer and the
        // caller gets back.
        const long long ann = AddPatient("0003", "Ann", "Lee");
        w.OpenPatientRecord(&ann);
        w.PageControl1->setCurrentWidget(w.TabInfo);
        TypeInto(w.FirstName, "Anna");
        return ann;
    }
    // The first name a patient has in the database the settings name.
    std::string StoredFirstName(const std::string& id)
    {
        // Opens its own connection, so it sees what was saved rather than what the window shows.
        // Returns "(none)" when no row has the ID.
        const platform::DbResult rows = PatientDatabase::Open(database_)->PatientsWithID(id);
        return rows.Rows.empty() ? "(none)" : rows.Value(0, "FName").AsString();
    }

    std::string database_ = home_.Root() + "/db/";
};

} // namespace

// Every leaving action is tried with each of the three answers, nine runs in all.
TEST_F(UnsavedChangesTest, LeavingATypedRecordAsksAndDoesWhatThePersonAnswers)
{
    // name labels the trace, and the checks below also compare it as a string to find the
    // new-patient case.
    struct Leaving {
        const char* name;
        std::function<void(TAppCX&)> act;
        // The record that the action opens instead (empty: the window closes).
        const char* opens;
    } leavings[] = {
        {"closing the window", [](TAppCX& w) { w.close(); }, ""},
        {"opening another patient", [this](TAppCX& w) { DoubleClickRowOf(w, "0005"); }, "Bo"},
        {"a new patient", [](TAppCX& w) { QTest::mouseClick(w.TBNewPat, Qt::LeftButton); }, ""},
    };
    // run numbers the databases db1, db2 and so on, so no case sees rows an earlier one saved.
    int run = 0;
    for (const Leaving& leaving : leavings) {
        for (const MessageBoxResult answer : {MessageBoxResult::Yes, MessageBoxResult::No, MessageBoxResult::Cancel}) {
            SCOPED_TRACE(std::string(leaving.name) + ", answered " + platform::ToString(answer));
            // A window on a database of its own for each case.
            delete window_;
            // Cleared after the delete so that nothing later touches the old window.
            window_ = nullptr;
            database_ = home_.Root() + "/db" + std::to_string(++run) + "/";
            windowtest::WriteSettings(home_.Root(), database_);
            TAppCX& w = ShownWindow();
            // Patient 0005 is the row that the "opening another patient" case double-clicks.
            AddPatient("0005", "Bo", "Ng");
            const long long ann = TypeIntoPatient(w);
            // Boxes from the setup are dropped, so the size check counts only what the leaving
            // shows.
            boxes_.presenter->boxes.clear();
            boxes_.presenter->answer = answer;

            leaving.act(w);
            // Exactly one box: a Yes that saves cleanly must show nothing after the question.
            ASSERT_EQ(boxes_.presenter->boxes.size(), 1u) << ::testing::PrintToString(Boxes());
            const testenv::ShownBox& box = boxes_.presenter->boxes[0];
            EXPECT_EQ(box.text, "Do you want to save the changes to patient #0003?");
            EXPECT_EQ(box.buttons, platform::MessageBoxButtons::YesNoCancel);
            EXPECT_EQ(box.icon, platform::MessageBoxIcon::Warning);
            // The first button, Yes, is the default, so a bare Enter saves.
            EXPECT_EQ(box.defaultButton, platform::MessageBoxDefaultButton::First);
            // Only Yes writes "Anna". No and Cancel leave the name that AddPatient stored.
            EXPECT_EQ(StoredFirstName("0003"), answer == MessageBoxResult::Yes ? "Anna" : "Ann");
            if (answer == MessageBoxResult::Cancel) {
                // Nothing happened: the page the person left the typing on stays open with it.
                EXPECT_TRUE(w.isVisible());
                // When the action opens another patient, Cancel leaves the lookup page it came
                // from current. The other actions leave the Info page where the typing was.
                EXPECT_EQ(w.PageControl1->currentWidget(), *leaving.opens ? w.TabLookup : w.TabInfo);
                EXPECT_EQ(Text(w.FirstName), "Anna");
                EXPECT_EQ(w.CurrentRecord().ThisKey(), ann);
                EXPECT_TRUE(w.IsRecordEdited());
            } else if (*leaving.opens) {
                // Yes or No let the action go on, so the other patient's name fills the field.
                EXPECT_EQ(Text(w.FirstName), leaving.opens);
            } else if (leaving.name == std::string("a new patient")) {
                // A new patient shows the placeholder ID and empty fields.
                EXPECT_EQ(Text(w.ID), AutoNumberID);
                EXPECT_EQ(Text(w.FirstName), "");
            } else {
                // With the question answered, the close goes through and hides the window.
                EXPECT_FALSE(w.isVisible());
            }
        }
    }
}

// A field typed and then restored to its stored value counts as untouched. None of the three
// actions asks, and nothing new is listed.
TEST_F(UnsavedChangesTest, AnUntouchedRecordAsksNothing)
{
    TAppCX& w = ShownWindow();
    const long long ann = AddPatient("0003", "Ann", "Lee");
    AddPatient("0005", "Bo", "Ng");
    w.OpenPatientRecord(&ann);
    w.PageControl1->setCurrentWidget(w.TabInfo);
    // Typed and typed back is untouched.
    TypeInto(w.FirstName, "Anna");
    TypeInto(w.FirstName, "Ann");
    DoubleClickRowOf(w, "0005");
    EXPECT_EQ(Text(w.FirstName), "Bo");
    QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
    EXPECT_EQ(Text(w.ID), AutoNumberID);
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(PatientDatabase::Open(database_)->ListPatients({}).Rows.size(), 2u);
}

// A new patient with only a first name: Yes to the close question runs the save, whose "Last Name
// is required." refusal stops the close.
TEST_F(UnsavedChangesTest, ASaveThatFailsKeepsTheWindowOpenWithTheTyping)
{
    TAppCX& w = ShownWindow();
    QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
    TypeInto(w.FirstName, "Cy");
    boxes_.presenter->answer = MessageBoxResult::Yes;
    w.close();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Do you want to save the new patient?", "Last Name is required."}));
    EXPECT_TRUE(w.isVisible());
    // A store still held shows the close stopped before the window's teardown.
    EXPECT_NE(w.Store(), nullptr) << "the window went through its closing";
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabInfo);
    EXPECT_EQ(Text(w.FirstName), "Cy");

    // Completed, the same question saves it and the window closes.
    TypeInto(w.LastName, "Ode");
    // The fixture's answer is still Yes, so the second close saves the now-complete patient.
    w.close();
    EXPECT_FALSE(w.isVisible());
    const auto list = PatientDatabase::Open(database_)->ListPatients({});
    ASSERT_EQ(list.Rows.size(), 1u);
    EXPECT_EQ(list.Value(0, "FName").AsString(), "Cy");
    // The patient is saved with the automatic ID 0003, not the placeholder.
    EXPECT_EQ(list.Value(0, "ID").AsString(), "0003");
}

// Reopening the very patient that holds the typing replaces nothing, so no question is asked and
// the typing stays.
TEST_F(UnsavedChangesTest, TheSameTypedPatientOpenedFromTheListComesBackAsTyped)
{
    TAppCX& w = ShownWindow();
    TypeIntoPatient(w);
    DoubleClickRowOf(w, "0003");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabInfo);
    EXPECT_EQ(Text(w.FirstName), "Anna");
    EXPECT_TRUE(w.IsRecordEdited());
}

TEST_F(UnsavedChangesTest, ThreeDModelsFromTheListOverATypedRecordAsksFirst)
{
    TAppCX& w = ShownWindow();
    TypeIntoPatient(w);
    QTest::mouseClick(w.TBOpenPat, Qt::LeftButton);
    ASSERT_EQ(w.PageControl1->currentWidget(), w.TabLookup);
    // Cancel must stop the 3D action as well as the save.
    boxes_.presenter->answer = MessageBoxResult::Cancel;
    QTest::mouseClick(w.TB3DModeling, Qt::LeftButton);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Do you want to save the changes to patient #0003?"});
    EXPECT_EQ(Text(w.FirstName), "Anna");
    // A folder 0003 in the data path would mean the action ran despite Cancel.
    EXPECT_FALSE(platform::IsFolder(dataPath_ + "0003")) << "the action went on";
}

TEST_F(UnsavedChangesTest, AnotherDatabaseOverATypedNewPatientAsksFirst)
{
    TAppCX& w = ShownWindow();
    QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
    TypeInto(w.FirstName, "Cy");
    TypeInto(w.LastName, "Ode");
    QTest::mouseClick(w.TBConfig, Qt::LeftButton);
    // The folder is made beforehand, so the typed path names a folder that exists.
    const std::string other = home_.Root() + "/db2/";
    ::mkdir(other.c_str(), 0777);
    TypeInto(w.DBPath, other);
    // The settings file's bytes before the Cancel, compared after it.
    const std::string settings = CxIni();
    boxes_.presenter->answer = MessageBoxResult::Cancel;
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Do you want to save the new patient?"});
    EXPECT_EQ(CxIni(), settings) << "the settings were saved all the same";
    EXPECT_EQ(Text(w.FirstName), "Cy");

    boxes_.presenter->answer = MessageBoxResult::Yes;
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    // The patient goes into the database that was open when the question came, not into the newly
    // chosen one.
    EXPECT_EQ(PatientDatabase::Open(database_)->PatientsWithID("0003").Value(0, "LName").AsString(), "Ode");
    // The settings file keeps CRLF line ends, and the new DataBase line is written only after the
    // save.
    EXPECT_NE(CxIni().find("DataBase=" + other + "\r\n"), std::string::npos);
}

// The practice contacts box is read-only: a click, typing and Delete all leave its preset text.
TEST_F(UnsavedChangesTest, ThePracticeContactsTakeNoTyping)
{
    TAppCX& w = ShownWindow();
    QTest::mouseClick(w.TBConfig, Qt::LeftButton);
    const QString preset = w.PracticeContacts->toPlainText();
    EXPECT_EQ(preset, "(Practice name)\n\nAddress:\n\nPhone:\n\nEmail:\n\nWebSite:");
    QTest::mouseClick(w.PracticeContacts->viewport(), Qt::LeftButton);
    QTest::keyClicks(w.PracticeContacts, "Smile Dental");
    QTest::keyClick(w.PracticeContacts, Qt::Key_Delete);
    EXPECT_EQ(w.PracticeContacts->toPlainText(), preset);
    EXPECT_TRUE(w.PracticeContacts->isReadOnly());
}

// SaveThenKeep answers Yes to the YesNoCancel save question and No to every other box, here the
// notice that the patient changed elsewhere.
TEST_F(UnsavedChangesTest, ASaveRefusedForAnotherWorkstationsKeepsTheWindowAndTheTyping)
{
    // Save to the question; keep the typing when told the patient was changed elsewhere.
    struct SaveThenKeep : testenv::RecordingPresenter {
        platform::MessageBoxResult Show(QWidget* owner, const std::string& caption, const std::string& text,
                                        platform::MessageBoxIcon icon, platform::MessageBoxButtons buttons,
                                        platform::MessageBoxDefaultButton defaultButton) override
        {
            RecordingPresenter::Show(owner, caption, text, icon, buttons, defaultButton);
            return buttons == platform::MessageBoxButtons::YesNoCancel ? MessageBoxResult::Yes : MessageBoxResult::No;
        }
    };
    const auto presenter = std::make_shared<SaveThenKeep>();
    // The previous presenter is put back right after the close, so later boxes go to the fixture's
    // presenter again.
    const auto previous = platform::SetMessageBoxPresenter(presenter);
    TAppCX& w = ShownWindow();
    const long long ann = TypeIntoPatient(w);
    {
        // Another workstation saves the patient meanwhile.
        const auto elsewhere = PatientDatabase::Open(database_);
        // The other connection saves a change to a field the window never touched. The window's
        // later save must still be refused because the record changed under it.
        PatientRecord r;
        elsewhere->LoadRecord(ann, r);
        r.Set("MName", "Marie");
        AutoIdSettings off;
        off.Enabled = false;
        elsewhere->SavePatient(r, off);
    }
    w.close();
    platform::SetMessageBoxPresenter(previous);
    ASSERT_EQ(presenter->boxes.size(), 2u);
    EXPECT_EQ(presenter->boxes[0].text, "Do you want to save the changes to patient #0003?");
    EXPECT_NE(presenter->boxes[1].text.find("was changed on another workstation"), std::string::npos);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Text(w.FirstName), "Anna");
    // The refused save wrote nothing: the stored first name is still Ann.
    EXPECT_EQ(StoredFirstName("0003"), "Ann");
}

// With AutoID=0, "Auto Number" is not a usable ID. Each route to saving a typed new patient is
// refused with the same text, and the window, its typing, the error label and the disabled Save
// button all stay.
TEST_F(UnsavedChangesTest, EverySaveRefusesThePlaceholderIdWhenAutomaticIdsAreOff)
{
    const std::string refused = "The patient ID \"Auto Number\" cannot name a patient folder: vld gives that name "
                                "to a new patient whose ID is still to come.";
    struct Path {
        const char* name;
        std::function<void(TAppCX&)> act;
        // The boxes each route shows, in order. 3D Models shows the refusal alone, without a save
        // question.
        std::vector<std::string> boxes;
    } paths[] = {
        // The button itself is not enabled; the page says why.
        {"the Save button", [](TAppCX& w) { QTest::mouseClick(w.SaveBtn, Qt::LeftButton); }, {}},
        {"closing the window", [](TAppCX& w) { w.close(); }, {"Do you want to save the new patient?", refused}},
        {"another new patient", [](TAppCX& w) { QTest::mouseClick(w.TBNewPat, Qt::LeftButton); },
         {"Do you want to save the new patient?", refused}},
        {"opening a patient of the list", [this](TAppCX& w) { DoubleClickRowOf(w, "0005"); },
         {"Do you want to save the new patient?", refused}},
        {"3D Models", [](TAppCX& w) { QTest::mouseClick(w.TB3DModeling, Qt::LeftButton); }, {refused}},
    };
    int run = 0;
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        delete window_;
        window_ = nullptr;
        database_ = home_.Root() + "/db" + std::to_string(++run) + "/";
        windowtest::WriteSettings(home_.Root(), database_);
        // Written after WriteSettings, this CX.ini with AutoID=0 is what the new window reads.
        WriteWholeFile(home_.Root() + "/data/Calyxa 3D/CX.ini",
                       "[Main]\r\nDataPath=" + dataPath_ + "\r\nDataBase=" + database_ + "\r\nAutoID=0\r\n");
        TAppCX& w = ShownWindow();
        // Confirms that the setting reached the window before the routes are tried.
        ASSERT_FALSE(w.AutoID->isChecked());
        AddPatient("0005", "Bo", "Ng");
        QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
        ASSERT_EQ(Text(w.ID), AutoNumberID);
        TypeInto(w.FirstName, "Cy");
        TypeInto(w.LastName, "Ode");
        boxes_.presenter->boxes.clear();
        boxes_.presenter->answer = MessageBoxResult::Yes;

        path.act(w);
        EXPECT_EQ(Boxes(), path.boxes);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(Text(w.LastName), "Ode");
        EXPECT_EQ(w.editErrorLabel->text().toStdString(), refused);
        EXPECT_FALSE(w.SaveBtn->isEnabled());
        // Raw SQL: no row with the placeholder ID and the typed last name may exist after any
        // route.
        EXPECT_EQ(PatientDatabase::Open(database_)
                      ->Db()
                      .Query("SELECT COUNT(*) FROM Patient WHERE ID = 'Auto Number' AND LName = 'Ode'")
                      .Rows[0][0]
                      .AsInteger(),
                  0);
    }
}
