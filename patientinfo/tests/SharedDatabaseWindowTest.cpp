// The patient window on a database that other workstations share, driven by
// real clicks and keys: a save that another workstation got in before, a
// server that restarts under the open window, and the list in reading order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "PatientWindowFixture.h"
#include "StoreFixture.h"
#include "WindowTestSetup.h"
#include "patientinfo/ChangeCounter.h"
#include "patientstore/Patini.h"
#include "platform/FileDialog.h"
#include "platform/FileNames.h"
#include "platform/WorkDirectories.h"
#include "general/tests/TestEnvironment.h"
#include "patientinfo/Main1.h"
#include "patientinfo/PatientListModel.h"
#include "platform/tests/TestHome.h"

namespace {

// Settings handed to SavePatient by the simulated other workstation, so each save made outside the
// window runs with Enabled set to false.
AutoIdSettings Off()
{
    AutoIdSettings off;
    off.Enabled = false;
    return off;
}

// Each test builds one window through Start, and the fixture owns it through window_. The tests
// set boxes_.presenter->answer before a click and read boxes_.presenter->boxes after it, so the
// order of the answers matters. Table tests call NextCase between cases.
class SharedDatabaseWindowTest : public ::testing::Test {
protected:
    void SetUp() override { windowtest::PrepareApplication(); }
    // window_ is null when no window was started or when NextCase or a table loop already deleted
    // it, and deleting a null pointer does nothing.
    void TearDown() override { delete window_; }

    // The window started on a database setting, shown and active.
    TAppCX& Start(const std::string& database)
    {
        // The tests append folder names straight onto dataPath_, as in dataPath_ + "0006", so they
        // expect it to end with a separator.
        dataPath_ = windowtest::WriteSettings(home_.Root(), database);
        window_ = windowtest::NewShownWindow();
        return *window_;
    }
    // A patient saved by another workstation; its key.
    static long long SaveElsewhere(const std::string& database, const std::string& id, const std::string& first,
                                   const std::string& last)
    {
        PatientRecord fields;
        fields.Set("FName", first);
        fields.Set("LName", last);
        // Opened on its own, as another workstation would be. The returned key is what the tests
        // later use to load, change or delete this same row.
        return PatientDatabase::Open(database)->SaveImportedPatient(0, id, fields);
    }
    static void ShowPageByTab(TAppCX& w, QWidget* page)
    {
        // Clicks the middle of the tab itself rather than setting the current page in code, so the
        // window handles the switch as it would for a person. The Info tab test below shows that
        // this switch can raise a box.
        QTabBar* tabs = w.PageControl1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(w.PageControl1->indexOf(page)).center());
        // A fatal assertion here only leaves this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(w.PageControl1->currentWidget(), page);
    }
    // Finds the patient in the Lookup page's search box and opens it with Enter.
    static void OpenFromList(TAppCX& w, const std::string& lastName)
    {
        // Enter in the search box opens the row the search selected on the Info page. Checking
        // LastName stops the test if the search landed on some other patient.
        ASSERT_NO_FATAL_FAILURE(ShowPageByTab(w, w.TabLookup));
        QTest::mouseClick(w.SearchEdit, Qt::LeftButton);
        windowtest::TypeText(w.SearchEdit, QString::fromStdString(lastName));
        QTest::keyClick(w.SearchEdit, Qt::Key_Return);
        ASSERT_EQ(w.PageControl1->currentWidget(), w.TabInfo);
        ASSERT_EQ(w.LastName->text().toStdString(), lastName);
    }
    // The texts of every box shown so far, in the order they were shown.
    std::vector<std::string> Boxes() const { return windowtest::BoxTexts(boxes_); }
    // Before the next case of a table: the window closed, no box shown yet.
    void NextCase()
    {
        // Nulled so that TearDown or the next NextCase does not delete the same window twice.
        delete window_;
        window_ = nullptr;
        // Cleared so that each case's box counts and texts start from zero.
        boxes_.presenter->boxes.clear();
    }

    // Holds the settings folder; its Root also holds the SQLite databases, the 3D program's
    // argument file and the chosen files.
    TestHome home_{TestHome::Folders::Settings};
    testenv::PresenterScope boxes_;
    TAppCX* window_ = nullptr;
    std::string dataPath_;
};

// The same window test on a database folder and on a server database.
class SharedEngineWindowTest : public SharedDatabaseWindowTest,
                               public ::testing::WithParamInterface<platform::DatabaseEngine> {
protected:
    // Gives each call an empty database, so each case of a table loop starts clean. On SQLite the
    // folder is numbered from the counter: the first call gives Root/db1/, the second Root/db2/.
    std::string Database()
    {
        if (GetParam() == platform::DatabaseEngine::PostgreSQL)
            return PostgresServer::Shared().NewDatabase();
        return home_.Root() + "/db" + std::to_string(++databases_) + "/";
    }
    // Counts the SQLite folders made so far in this test.
    int databases_ = 0;
};

} // namespace

TEST_P(SharedEngineWindowTest, ASaveOverAnotherWorkstationsSaveKeepsTheTypingAndOffersAReload)
{
    if (GetParam() == platform::DatabaseEngine::PostgreSQL)
        REQUIRE_POSTGRES_SERVER();
    const std::string database = Database();
    // Saved before Start, so the list the window loads already has Lee in it.
    const long long key = SaveElsewhere(database, "0003", "Ann", "Lee");
    TAppCX& w = Start(database);
    ASSERT_NO_FATAL_FAILURE(OpenFromList(w, "Lee"));
    // Typing makes the open record edited, so Save has something to write.
    windowtest::TypeInto(w.MidName, "Marie");

    // Meanwhile the other workstation saves the Preferred Name.
    auto other = PatientDatabase::Open(database);
    PatientRecord theirs;
    ASSERT_TRUE(other->LoadRecord(key, theirs));
    theirs.Set("PName", "Annie");
    other->SavePatient(theirs, Off());

    // Refused, and kept: the box answered No (its default) changes nothing.
    boxes_.presenter->answer = platform::MessageBoxResult::No;
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    const std::string refused = "The patient Ann Lee (0003) was changed on another workstation since you opened it "
                                "here, so your changes were not saved.  They are still on the screen.  Do you want to "
                                "reload the patient as it is saved now?  Your changes on the screen would then be lost.";
    // The box names the patient by the stored first name, last name and ID, and it is the only box
    // so far.
    EXPECT_EQ(Boxes(), std::vector<std::string>{refused});
    ASSERT_EQ(boxes_.presenter->boxes.size(), 1u);
    EXPECT_EQ(boxes_.presenter->boxes[0].buttons, platform::MessageBoxButtons::YesNo);
    EXPECT_EQ(boxes_.presenter->boxes[0].defaultButton, platform::MessageBoxDefaultButton::Second);
    // The typing stays, and the other workstation's Preferred Name is not pulled onto the screen.
    EXPECT_EQ(Text(w.MidName), "Marie");
    EXPECT_EQ(Text(w.PreferredName), "");
    EXPECT_TRUE(w.IsRecordEdited());
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabInfo);
    // MName still empty proves that the refused save wrote nothing over the other workstation's
    // save.
    PatientRecord stored;
    ASSERT_TRUE(other->LoadRecord(key, stored));
    EXPECT_EQ(stored.Text("PName"), "Annie");
    EXPECT_EQ(stored.Text("MName"), "");

    // Asked again, the person reloads: the other workstation's save shows.
    boxes_.presenter->answer = platform::MessageBoxResult::Yes;
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    // The same refusal appears a second time because the window's copy is still the old one when
    // this Save runs.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{refused, refused}));
    EXPECT_EQ(Text(w.PreferredName), "Annie");
    EXPECT_EQ(Text(w.MidName), "");
    // Reloading drops "Marie" and leaves nothing edited.
    EXPECT_FALSE(w.IsRecordEdited());

    // Typed again over the reloaded patient, the save goes through, and again.
    windowtest::TypeInto(w.MidName, "Marie");
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    // A second save right after the window's own save is not refused either: the window's copy
    // stays current after it saves.
    windowtest::TypeInto(w.ModelNo, "M7");
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    // Still only the two refusals from before.
    EXPECT_EQ(Boxes().size(), 2u);
    ASSERT_TRUE(other->LoadRecord(key, stored));
    EXPECT_EQ(stored.Text("PName"), "Annie");
    EXPECT_EQ(stored.Text("MName"), "Marie");
    EXPECT_EQ(stored.Text("ModelNo"), "M7");
}

TEST_P(SharedEngineWindowTest, AnUntouchedRecordIsNotWrittenSoNoOtherWorkstationIsToldItChanged)
{
    // "3D Models" and Export save the open record first; with nothing typed
    // there is nothing to save, and another workstation's later save of the
    // same patient goes through without a refusal.
    if (GetParam() == platform::DatabaseEngine::PostgreSQL)
        REQUIRE_POSTGRES_SERVER();
    const std::string database = Database();
    const long long key = SaveElsewhere(database, "0003", "Ann", "Lee");
    // theirs is read before the window opens the patient and is saved only after the window's
    // Save. If that Save had written the row, theirs would be older than what is stored.
    auto other = PatientDatabase::Open(database);
    PatientRecord theirs;
    ASSERT_TRUE(other->LoadRecord(key, theirs));
    TAppCX& w = Start(database);
    ASSERT_NO_FATAL_FAILURE(OpenFromList(w, "Lee"));

    // Nothing typed, so this Save shows no box.
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    theirs.Set("PName", "Annie");
    EXPECT_NO_THROW(other->SavePatient(theirs, Off()));

    // Typed, the record is saved over the other workstation's save only
    // after it was read again, as before.
    windowtest::TypeInto(w.MidName, "Marie");
    boxes_.presenter->answer = platform::MessageBoxResult::No;
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    EXPECT_EQ(Boxes().size(), 1u);
    PatientRecord stored;
    ASSERT_TRUE(other->LoadRecord(key, stored));
    EXPECT_EQ(stored.Text("PName"), "Annie");
    EXPECT_EQ(stored.Text("MName"), "");
}

TEST_P(SharedEngineWindowTest, TheListIsInReadingOrderAndTheSearchFindsAsBefore)
{
    if (GetParam() == platform::DatabaseEngine::PostgreSQL)
        REQUIRE_POSTGRES_SERVER();
    const std::string database = Database();
    int n = 0;
    // The IDs are "1" to "8" in this order, so the save order differs from the reading order.
    for (const char* last : {"Zola", "Ångström", "Żółć", "Şahin", "Zulu", "Adams", "Smith", "Иванов"})
        SaveElsewhere(database, std::to_string(++n), "A", last);
    TAppCX& w = Start(database);
    const auto shown = [&w] {
        std::vector<std::string> names;
        for (int row = 0; row < w.ListModel()->rowCount(); ++row)
            names.push_back(w.ListModel()->data(w.ListModel()->index(row, 0), Qt::DisplayRole).toString().toStdString());
        return names;
    };
    // A plain byte comparison of UTF-8 would give Adams, Smith, Zola, Zulu, Ångström, Şahin, Żółć,
    // Иванов, because every letter with a mark and every Cyrillic letter starts with a byte above
    // ASCII. Here each marked letter sorts next to its base letter, and the Cyrillic name comes
    // after all the Latin ones.
    const std::vector<std::string> readingOrder = {"Adams", "Ångström", "Şahin", "Smith",
                                                   "Zola",  "Żółć",     "Zulu",  "Иванов"};
    EXPECT_EQ(shown(), readingOrder);
    // Sorted by first name and back by a click on the column titles.
    QHeaderView* titles = w.LookupGrid->horizontalHeader();
    for (const int column : {1, 0})
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(titles->sectionViewportPosition(column) + 5, titles->height() / 2));
    // After the clicks the search box works on Last Name again.
    EXPECT_EQ(w.SearchLabel->text(), "Search: Last Name");
    // Sorting back by column 0 uses the same order as the first load.
    EXPECT_EQ(shown(), readingOrder);

    // The search finds the first row that starts with the typed text.
    const struct {
        const char* typed;
        const char* found;
    } searches[] = {{"Ån", "Ångström"}, {"z", "Zola"}, {"Żó", "Żółć"}, {"s", "Smith"}, {"Ş", "Şahin"}};
    for (const auto& s : searches) {
        QTest::mouseClick(w.SearchEdit, Qt::LeftButton);
        // Clears the previous search, so the prefix is only the new text.
        w.SearchEdit->selectAll();
        QTest::keyClick(w.SearchEdit, Qt::Key_Delete);
        windowtest::TypeText(w.SearchEdit, QString::fromUtf8(s.typed));
        // CurrentListRow is the row the search selected.
        EXPECT_EQ(w.ListModel()->Value(w.CurrentListRow(), "LName").AsString(), s.found) << s.typed;
    }
}

// Every TEST_P runs once on an SQLite folder and once on PostgreSQL. The PostgreSQL runs begin
// with REQUIRE_POSTGRES_SERVER, and EngineName names each run.
INSTANTIATE_TEST_SUITE_P(Engines, SharedEngineWindowTest,
                         ::testing::Values(platform::DatabaseEngine::SQLite, platform::DatabaseEngine::PostgreSQL),
                         EngineName);

TEST_F(SharedDatabaseWindowTest, ASaveWhileTheServerIsDownSucceedsOnceItIsBack)
{
    PostgresServer server; // its own, since it is stopped
    // Skipped rather than failed where no PostgreSQL server can be started.
    if (!server.Running())
        GTEST_SKIP() << "PostgreSQL server binaries are not available";
    const std::string database = server.NewDatabase() + "&password=s3cret"; // the server trusts anyone
    const long long key = SaveElsewhere(database, "0003", "Ann", "Lee");
    TAppCX& w = Start(database);
    // The same patient is later checked through the key returned by SaveElsewhere.
    ASSERT_NO_FATAL_FAILURE(OpenFromList(w, "Lee"));
    // The last box of the page, so that leaving it runs no lookup of its own.
    windowtest::TypeInto(w.ModelNo, "M7");

    // The Save while the server is down shows the first box, and the typing stays on the screen.
    ASSERT_TRUE(server.Stop());
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    // The list cannot be refreshed either; back on the Info page the typing is there.
    QTest::mouseClick(w.TBOpenPat, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(ShowPageByTab(w, w.TabInfo));
    EXPECT_EQ(Text(w.ModelNo), "M7");
    const std::string down = "Cannot connect to the database server " +
                             platform::Database::ShownLocation(database) +
                             "; please make sure that the server is running and that this computer can reach it, "
                             "then try again.";
    // The location in the text comes from ShownLocation applied to the same setting the window
    // uses.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{down, down}));

    // Back again: the same Save, without a restart of the window.
    ASSERT_TRUE(server.Start());
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    // Printing the last box on failure shows any new box that was raised.
    EXPECT_EQ(Boxes().size(), 2u) << Boxes().back();
    // The saved record is no longer edited.
    EXPECT_FALSE(w.IsRecordEdited());
    PatientRecord stored;
    ASSERT_TRUE(PatientDatabase::Open(database)->LoadRecord(key, stored));
    EXPECT_EQ(stored.Text("ModelNo"), "M7");
    // The list now loads, with Lee as its only row.
    QTest::mouseClick(w.TBOpenPat, Qt::LeftButton);
    EXPECT_EQ(Boxes().size(), 2u) << Boxes().back();
    EXPECT_EQ(w.ListModel()->rowCount(), 1);

    // Restarted while the window sat idle: the next Save and list just work.
    ASSERT_TRUE(server.Stop());
    ASSERT_TRUE(server.Start());
    ASSERT_NO_FATAL_FAILURE(OpenFromList(w, "Lee"));
    windowtest::TypeInto(w.PreferredName, "Annie");
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    EXPECT_EQ(Boxes().size(), 2u) << Boxes().back();
    ASSERT_TRUE(PatientDatabase::Open(database)->LoadRecord(key, stored));
    EXPECT_EQ(stored.Text("PName"), "Annie");
}

namespace {

// What another workstation does to a patient while this window has it open.
void DeleteElsewhere(const std::string& database, const std::string& dataPath, long long key, const std::string& id)
{
    // Deletes the row, then moves the patient's folder into "Deleted Patients". The results of
    // mkdir and rename are not checked, so this also runs when that folder already exists or the
    // patient has no folder.
    PatientDatabase::Open(database)->DeletePatient(key);
    ::mkdir((dataPath + "Deleted Patients").c_str(), 0777);
    ::rename((dataPath + id).c_str(), (dataPath + "Deleted Patients/" + id).c_str());
}

// The ASSERT inside this function only leaves the function itself, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE.
void ChangeElsewhere(const std::string& database, long long key, const std::string& column, const std::string& value)
{
    auto other = PatientDatabase::Open(database);
    PatientRecord theirs;
    ASSERT_TRUE(other->LoadRecord(key, theirs));
    theirs.Set(column, value);
    other->SavePatient(theirs, Off());
}

// One of the above, for a table of cases.
using Elsewhere = std::function<void(const std::string& database, const std::string& dataPath, long long key)>;

// Binds the patient ID, which the folder move needs.
Elsewhere DeletedElsewhere(const std::string& id)
{
    return [id](const std::string& database, const std::string& dataPath, long long key) {
        DeleteElsewhere(database, dataPath, key, id);
    };
}

// Ignores dataPath, because a change touches only the row.
Elsewhere ChangedElsewhere(const std::string& column, const std::string& value)
{
    return [column, value](const std::string& database, const std::string&, long long key) {
        ChangeElsewhere(database, key, column, value);
    };
}

// A case of a table: what another workstation did, and what the box then says.
struct ElsewhereCase {
    const char* name;
    Elsewhere elsewhere;
    // In the ID test, said is the start of the expected box text and is matched as a prefix. In
    // the import test it is the whole text.
    const char* said;
};

} // namespace

TEST_P(SharedEngineWindowTest, APatientDeletedElsewhereIsNeverMadeAgainUnlessThePersonSaysSo)
{
    if (GetParam() == platform::DatabaseEngine::PostgreSQL)
        REQUIRE_POSTGRES_SERVER();
    // Used when something was typed: the text says the changes were not saved but are still on the
    // screen.
    const std::string typedText = "The patient Zoe Zola (0006) was deleted on another workstation since you opened it "
                                  "here, so your changes were not saved.  They are still on the screen.  Do you want "
                                  "to save them as a new patient?";
    // Used when nothing was typed: the text speaks of the patient as still on the screen.
    const std::string untouchedText = "The patient Zoe Zola (0006) was deleted on another workstation since you "
                                      "opened it here.  It is still on the screen.  Do you want to save it as a new "
                                      "patient?";
    enum class Command { Save, ThreeD, Export, ModelImport };
    const struct {
        const char* name;
        bool typed;
        Command command;
    } cases[] = {
        {"Save over typing", true, Command::Save},
        {"3D Models with nothing typed", false, Command::ThreeD},
        {"3D Models over typing", true, Command::ThreeD},
        {"Export with nothing typed", false, Command::Export},
        {"a model import over typing", true, Command::ModelImport},
    };
    // Each case gets a new database, window and patient folder, so no case sees another case's
    // rows or files.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        const std::string database = Database();
        const long long key = SaveElsewhere(database, "0006", "Zoe", "Zola");
        TAppCX& w = Start(database);
        ::mkdir((dataPath_ + "0006").c_str(), 0777);
        // A file in the patient folder, so that the end of the case can check the folder moved
        // into Deleted Patients with its contents.
        WriteWholeFile(dataPath_ + "0006/Upper.ply", "model");
        ASSERT_NO_FATAL_FAILURE(OpenFromList(w, "Zola"));
        if (c.typed)
            windowtest::TypeInto(w.ModelNo, "M7");
        // Deleted after the patient was opened, so the window still holds the deleted record.
        DeleteElsewhere(database, dataPath_, key, "0006");
        // Records the arguments the 3D program is started with in the given file.
        const ThreeDProgramStandIn program(home_.Root() + "/vld3d-args", true);
        const auto dialogs = std::make_shared<platform::ScriptedFileDialogPresenter>();
        // Scripts the answer to the Export's archive dialog, and swaps it in for this case only;
        // the earlier presenter is put back after the second command.
        dialogs->Confirm({home_.Root() + "/zola.vld"});
        const auto previousDialogs = platform::SetFileDialogPresenter(dialogs);
        std::string importedInto;
        // The model import is run through PrepareImportPatientDirectory directly, with an empty
        // name. Its returned folder tells whether and where the files would go.
        const auto command = [&] {
            if (c.command == Command::Save)
                QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
            else if (c.command == Command::ThreeD)
                QTest::mouseClick(w.TB3DModeling, Qt::LeftButton);
            else if (c.command == Command::Export)
                QTest::mouseClick(w.TBExport, Qt::LeftButton);
            else // where the model files the person chose would go
                importedInto = TAppCX::PrepareImportPatientDirectory(&w, "");
        };
        const std::string said = c.typed ? typedText : untouchedText;

        // Left as it is: nothing made, nothing started, the typing still there.
        boxes_.presenter->answer = platform::MessageBoxResult::No;
        command();
        EXPECT_EQ(Boxes(), std::vector<std::string>{said});
        ASSERT_EQ(boxes_.presenter->boxes.size(), 1u);
        EXPECT_EQ(boxes_.presenter->boxes[0].buttons, platform::MessageBoxButtons::YesNo);
        EXPECT_EQ(boxes_.presenter->boxes[0].defaultButton, platform::MessageBoxDefaultButton::Second);
        auto store = PatientDatabase::Open(database);
        EXPECT_EQ(store->FindPatientKeyByID("0006"), 0);
        EXPECT_EQ(store->ListPatients({}).Rows.size(), 0u);
        EXPECT_FALSE(platform::IsFolder(dataPath_ + "0006")) << "a patient folder was made";
        EXPECT_EQ(Text(w.ModelNo), c.typed ? "M7" : "");
        EXPECT_EQ(Text(w.LastName), "Zola");
        EXPECT_EQ(w.PageControl1->currentWidget(), w.TabInfo);
        EXPECT_EQ(importedInto, "");
        EXPECT_TRUE(dialogs->Requests().empty()) << "an archive was asked for";

        // Saved as a new patient when the person says so; the command goes on.
        boxes_.presenter->answer = platform::MessageBoxResult::Yes;
        command();
        ASSERT_GE(Boxes().size(), 2u);
        EXPECT_EQ(Boxes()[1], said);
        if (c.command != Command::Export) { // an export goes on to report what it did
            EXPECT_EQ(Boxes().size(), 2u) << Boxes().back();
        }
        platform::SetFileDialogPresenter(previousDialogs);
        const long long made = store->FindPatientKeyByID("0006");
        // The patient is made anew with a key above the deleted one, not put back under the old
        // key.
        ASSERT_GT(made, key);
        PatientRecord stored;
        ASSERT_TRUE(store->LoadRecord(made, stored));
        EXPECT_EQ(stored.Text("LName"), "Zola");
        EXPECT_EQ(stored.Text("ModelNo"), c.typed ? "M7" : "");
        // The window now holds the new record, with nothing left edited.
        EXPECT_EQ(w.CurrentRecord().ThisKey(), made);
        EXPECT_FALSE(w.IsRecordEdited());
        if (c.command == Command::ThreeD) {
            // The 3D program is started on the new patient's folder under the same ID.
            EXPECT_EQ(program.Arguments(), "-DX\n" + dataPath_ + "0006/DX\n");
        }
        if (c.command == Command::ModelImport) {
            EXPECT_EQ(importedInto, dataPath_ + "0006/");
        }
        if (c.command == Command::Export) {
            EXPECT_EQ(dialogs->Requests().size(), 1u) << "no archive was asked for";
        }
        // The deleted patient's folder stays in Deleted Patients with its file; the new patient
        // does not take it back.
        EXPECT_EQ(FolderEntryNames(dataPath_ + "Deleted Patients/0006"), std::vector<std::string>{"Upper.ply"});
        delete window_;
        window_ = nullptr;
        // Removes the data folder, so the next case starts without the last case's folders.
        platform::RemoveDirectoryTree(dataPath_);
    }
}

TEST_P(SharedEngineWindowTest, APatientDeletedElsewhereIsSaidSoWhenOpenedFromAnOlderList)
{
    if (GetParam() == platform::DatabaseEngine::PostgreSQL)
        REQUIRE_POSTGRES_SERVER();
    const std::string database = Database();
    SaveElsewhere(database, "0003", "Ann", "Lee");
    const long long zola = SaveElsewhere(database, "0006", "Zoe", "Zola");
    TAppCX& w = Start(database);
    // The window loaded the list while both patients existed.
    ASSERT_EQ(w.ListModel()->rowCount(), 2);
    // Deleted after the list was loaded, so Zola's row is now stale.
    DeleteElsewhere(database, dataPath_, zola, "0006");

    // Enter on her row of the list, as it was before she was deleted.
    QTest::mouseClick(w.SearchEdit, Qt::LeftButton);
    windowtest::TypeText(w.SearchEdit, "Zo");
    ASSERT_EQ(w.ListModel()->Value(w.CurrentListRow(), "LName").AsString(), "Zola");
    QTest::keyClick(w.SearchEdit, Qt::Key_Return);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"The patient Zoe Zola (0006) was deleted on another workstation.  The "
                                                "list of patients now shows the patients as they are saved."});
    // The window stays on the list, reloads it with Lee as the only row, and has no patient open.
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabLookup);
    ASSERT_EQ(w.ListModel()->rowCount(), 1);
    EXPECT_EQ(w.ListModel()->Value(w.CurrentListRow(), "LName").AsString(), "Lee");
    EXPECT_FALSE(w.InfoOpen());
    // Opening the stale row does not make the patient again.
    EXPECT_EQ(PatientDatabase::Open(database)->ListPatients({}).Rows.size(), 1u);

    // The Info tab on a row deleted meanwhile says so too, and stays with the list.
    const long long lee = w.ListModel()->Value(w.CurrentListRow(), "ThisKey").AsInteger();
    DeleteElsewhere(database, dataPath_, lee, "0003");
    QTabBar* tabs = w.PageControl1->tabBar();
    // Switching to the Info tab on a stale row raises the same kind of box and stays on the list.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(w.PageControl1->indexOf(w.TabInfo)).center());
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1], "The patient Ann Lee (0003) was deleted on another workstation.  The list of patients now "
                          "shows the patients as they are saved.");
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabLookup);
    EXPECT_EQ(w.ListModel()->rowCount(), 0);
    EXPECT_FALSE(w.InfoOpen());
    // Counted straight from the Patient table, so a row made again anywhere would show.
    EXPECT_EQ(PatientDatabase::Open(database)->Db().Query("SELECT COUNT(*) FROM Patient").Rows[0][0].AsInteger(), 0);
}

TEST_P(SharedEngineWindowTest, AStaleRecordWithNothingTypedIsReadAgainAndTheCommandGoesOn)
{
    if (GetParam() == platform::DatabaseEngine::PostgreSQL)
        REQUIRE_POSTGRES_SERVER();
    const std::string database = Database();
    const long long key = SaveElsewhere(database, "0003", "Ann", "Lee");
    TAppCX& w = Start(database);
    ASSERT_NO_FATAL_FAILURE(OpenFromList(w, "Lee"));
    ASSERT_NO_FATAL_FAILURE(ChangeElsewhere(database, key, "PName", "Annie"));
    {
        const ThreeDProgramStandIn program(home_.Root() + "/vld3d-args", true);
        QTest::mouseClick(w.TB3DModeling, Qt::LeftButton);
        // With nothing typed, the stale record is read again and the 3D program still starts on
        // the patient's folder, with no box.
        EXPECT_EQ(program.Arguments(), "-DX\n" + dataPath_ + "0003/DX\n");
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(Text(w.PreferredName), "Annie");
    // The patient's ini file in the folder also carries the value read again.
    EXPECT_EQ(TPatientINI(dataPath_ + "0003/").PreferredName, "Annie");

    // Typed over a record saved elsewhere: the refused save stops the command with its box.
    ::unlink((home_.Root() + "/vld3d-args").c_str());
    ASSERT_NO_FATAL_FAILURE(ChangeElsewhere(database, key, "Title", "Dr."));
    windowtest::TypeInto(w.ModelNo, "M7");
    boxes_.presenter->answer = platform::MessageBoxResult::No;
    const ThreeDProgramStandIn program(home_.Root() + "/vld3d-args", true);
    // With typing over a record saved elsewhere, the refused save shows its box and the command
    // stops there.
    QTest::mouseClick(w.TB3DModeling, Qt::LeftButton);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("was changed on another workstation"), std::string::npos) << Boxes()[0];
    EXPECT_EQ(Text(w.ModelNo), "M7");
    // The ini file never got the typed model number.
    EXPECT_EQ(TPatientINI(dataPath_ + "0003/").ModelNumber, "") << "the command went on";
}

TEST_P(SharedEngineWindowTest, AnIdChangeRefusedForAnotherWorkstationsSaveKeepsTheTypedId)
{
    if (GetParam() == platform::DatabaseEngine::PostgreSQL)
        REQUIRE_POSTGRES_SERVER();
    const std::string database = Database();
    const long long key = SaveElsewhere(database, "0003", "Ann", "Lee");
    TAppCX& w = Start(database);
    ::mkdir((dataPath_ + "0003").c_str(), 0777);
    ASSERT_NO_FATAL_FAILURE(OpenFromList(w, "Lee"));
    ASSERT_NO_FATAL_FAILURE(ChangeElsewhere(database, key, "PName", "Annie"));

    // No is set before typing, because leaving the ID box already tries the save and raises the
    // box.
    boxes_.presenter->answer = platform::MessageBoxResult::No;
    windowtest::TypeInto(w.ID, "0004");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("was changed on another workstation"), std::string::npos) << Boxes()[0];
    // The typed ID stays, the folder is not renamed, and the stored row keeps ID 0003 under the
    // same key.
    EXPECT_EQ(Text(w.ID), "0004") << "the typed ID was put back";
    EXPECT_TRUE(w.IsRecordEdited());
    EXPECT_TRUE(platform::IsFolder(dataPath_ + "0003"));
    EXPECT_FALSE(platform::IsFolder(dataPath_ + "0004"));
    EXPECT_EQ(PatientDatabase::Open(database)->FindPatientKeyByID("0003"), key);

    // Saved again, it is refused again for the same reason; reloaded, the stored patient shows.
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    EXPECT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Text(w.ID), "0004");
    // Yes reloads the stored patient, with its old ID and the other workstation's Preferred Name.
    boxes_.presenter->answer = platform::MessageBoxResult::Yes;
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    EXPECT_EQ(Boxes().size(), 3u);
    EXPECT_EQ(Text(w.ID), "0003");
    EXPECT_EQ(Text(w.PreferredName), "Annie");
    EXPECT_TRUE(platform::IsFolder(dataPath_ + "0003"));

    // Typed again over the reloaded patient, the change goes through, folder and all.
    windowtest::TypeInto(w.ID, "0004");
    EXPECT_EQ(Boxes().size(), 3u);
    EXPECT_EQ(PatientDatabase::Open(database)->FindPatientKeyByID("0004"), key);
    EXPECT_TRUE(platform::IsFolder(dataPath_ + "0004"));
    EXPECT_FALSE(platform::IsFolder(dataPath_ + "0003"));
}

TEST_P(SharedEngineWindowTest, AnIdOnlyTypedHereNeverNamesThePatientInAMessage)
{
    if (GetParam() == platform::DatabaseEngine::PostgreSQL)
        REQUIRE_POSTGRES_SERVER();
    const ElsewhereCase cases[] = {
        {"the ID changed on another workstation", ChangedElsewhere("ID", "P200"),
         "The patient Ann Lee (P200) was changed on another workstation since you opened it here"},
        {"the patient deleted on another workstation", DeletedElsewhere("P100"),
         "The patient Ann Lee (P100) was deleted on another workstation since you opened it here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        const std::string database = Database();
        const long long key = SaveElsewhere(database, "P100", "Ann", "Lee");
        TAppCX& w = Start(database);
        ASSERT_NO_FATAL_FAILURE(OpenFromList(w, "Lee"));
        // Runs after the window opened the patient, so the window's copy is stale.
        c.elsewhere(database, dataPath_, key);

        // P370 is typed (and left); the save that follows is refused.
        boxes_.presenter->answer = platform::MessageBoxResult::No;
        // The box names the patient by the ID stored before this window's typing, P200 or P100,
        // and never by the typed P370.
        windowtest::TypeInto(w.ID, "P370");
        QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
        ASSERT_EQ(Boxes().size(), 1u);
        // rfind from position 0 checks that the box text starts with said.
        EXPECT_EQ(Boxes()[0].rfind(c.said, 0), 0u) << Boxes()[0];
        EXPECT_EQ(Text(w.ID), "P370") << "the typing stays";
        // The typed ID was never stored.
        EXPECT_EQ(PatientDatabase::Open(database)->FindPatientKeyByID("P370"), 0);
    }
}

TEST_P(SharedEngineWindowTest, AModelImportOverARefusedSaveAsksOnce)
{
    if (GetParam() == platform::DatabaseEngine::PostgreSQL)
        REQUIRE_POSTGRES_SERVER();
    const ElsewhereCase cases[] = {
        {"deleted on another workstation", DeletedElsewhere("0006"),
         "The patient Zoe Zola (0006) was deleted on another workstation since you opened it here, so your changes "
         "were not saved.  They are still on the screen.  Do you want to save them as a new patient?"},
        {"changed on another workstation", ChangedElsewhere("PName", "Zo"),
         "The patient Zoe Zola (0006) was changed on another workstation since you opened it here, so your changes "
         "were not saved.  They are still on the screen.  Do you want to reload the patient as it is saved now?  "
         "Your changes on the screen would then be lost."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        const std::string database = Database();
        const long long key = SaveElsewhere(database, "0006", "Zoe", "Zola");
        TAppCX& w = Start(database);
        ASSERT_NO_FATAL_FAILURE(OpenFromList(w, "Zola"));
        windowtest::TypeInto(w.ModelNo, "M7");
        c.elsewhere(database, dataPath_, key);

        // Import, a scan chosen: asked once, answered No, nothing imported.
        const std::string scan = home_.Root() + "/scan.stl";
        WriteWholeFile(scan, "solid s\nendsolid s\n");
        const auto dialogs = std::make_shared<platform::ScriptedFileDialogPresenter>();
        dialogs->Confirm({scan});
        // Swapped in only around the Import click and put back right after it.
        const auto previous = platform::SetFileDialogPresenter(dialogs);
        boxes_.presenter->answer = platform::MessageBoxResult::No;
        // The dialog is asked for once, then the refusal box is shown once; with No, no patient
        // folder is made and the typing stays.
        QTest::mouseClick(w.TBImport, Qt::LeftButton);
        platform::SetFileDialogPresenter(previous);
        EXPECT_EQ(dialogs->Requests().size(), 1u);
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.said});
        EXPECT_EQ(Text(w.ModelNo), "M7");
        EXPECT_FALSE(platform::IsFolder(dataPath_ + "0006")) << "a patient folder was made";
    }
}
