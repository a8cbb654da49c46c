// The Config page as a person uses it: a data path typed but not saved is
// used by nothing, a server's password is never shown (also while it is
// typed) yet kept by a Save, a server asking for a password this computer
// lacks opens the window here to be given it, until a database is set up
// the Info page takes no typing, and a switch of database shows the new
// database at once.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <sys/stat.h>

#include "PatientWindowFixture.h"
#include "patientinfo/DatabaseSettingEdit.h"
#include "patientinfo/PatientFields.h"
#include "patientinfo/PatientListModel.h"
#include "patientstore/Patini.h"
#include "platform/FileNames.h"
#include "platform/tests/PostgresServerEnvironment.h"
#include "platform/tests/ScopedEnv.h"

namespace {

class ConfigPageTest : public PatientWindowTest {
protected:
    // Opens the patient of an ID from the list, as a double click does.
    void OpenPatient(TAppCX& w, const std::string& id)
    {
        QTest::mouseClick(w.TBOpenPat, Qt::LeftButton);
        for (int row = 0; row < w.ListModel()->rowCount(); ++row)
            if (w.ListModel()->Value(row, "ID").AsString() == id)
                w.SetCurrentListRow(row);
        QTest::mouseClick(w.OpenPat, Qt::LeftButton);
        ASSERT_EQ(w.PageControl1->currentWidget(), w.TabInfo);
        ASSERT_EQ(Text(w.ID), id);
    }
    static void ShowPageByTab(TAppCX& w, QWidget* page)
    {
        QTabBar* tabs = w.PageControl1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(w.PageControl1->indexOf(page)).center());
        ASSERT_EQ(w.PageControl1->currentWidget(), page);
    }
    // Waits for the boxes of the window's first activation.
    void WaitForBoxes(size_t count)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return Boxes().size() >= count; }, 10000)) << ::testing::PrintToString(Boxes());
    }
};

const char* const NotConfigured =
    "The patient database is not configured.  Please choose the database on the Config page and save the settings.";

} // namespace

TEST_F(ConfigPageTest, ADataPathTypedButNotSavedIsUsedByNothing)
{
    const std::string elsewhere = home_.Root() + "/elsewhere/";
    const struct {
        const char* name;
        std::string typed;
        bool exists;
    } cases[] = {
        {"refused on Save", home_.Root() + "/nowhere/", false},
        {"never saved", elsewhere, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delete window_;
        window_ = nullptr;
        boxes_.presenter->boxes.clear();
        if (c.exists)
            ::mkdir(c.typed.c_str(), 0777);
        TAppCX& w = ShownWindow();
        w.AutoID->setChecked(false);
        if (w.Store()->FindPatientKeyByID("0003") == 0)
            AddPatient("0003", "Ann", "Lee");
        ::mkdir((dataPath_ + "0003").c_str(), 0777);
        QTest::mouseClick(w.TBConfig, Qt::LeftButton);
        TypeInto(w.PathEdit, c.typed);
        if (!c.exists) {
            QTest::mouseClick(w.OptionSave, Qt::LeftButton);
            EXPECT_EQ(Boxes(), std::vector<std::string>{"The data path " + c.typed +
                                                        " does not exist.  The settings were not saved."});
            boxes_.presenter->boxes.clear();
        }
        ASSERT_EQ(Text(w.PathEdit), c.typed);

        // 3D Models goes to the saved data path.
        ASSERT_NO_FATAL_FAILURE(OpenPatient(w, "0003"));
        {
            const ThreeDProgramStandIn program(home_.Root() + "/vld3d-args", true);
            QTest::mouseClick(w.TB3DModeling, Qt::LeftButton);
            EXPECT_EQ(program.Arguments(), "-DX\n" + dataPath_ + "0003/DX\n");
        }
        ::unlink((home_.Root() + "/vld3d-args").c_str());
        EXPECT_EQ(TPatientINI(dataPath_ + "0003").LastName, "Lee");

        // An ID change moves the saved data path's folder with the record.
        TypeInto(w.ID, "0004");
        EXPECT_EQ(Boxes(), std::vector<std::string>{});
        EXPECT_EQ(w.Store()->FindPatientKeyByID("0004"), w.CurrentRecord().ThisKey());
        EXPECT_TRUE(platform::IsFolder(dataPath_ + "0004"));
        EXPECT_FALSE(platform::IsFolder(dataPath_ + "0003"));
        if (c.exists)
            EXPECT_EQ(FolderEntryNames(c.typed), std::vector<std::string>{}) << "the unsaved path was used";
        else
            EXPECT_FALSE(platform::IsFolder(c.typed)) << "the unsaved path was made";
        TypeInto(w.ID, "0003");
        ASSERT_TRUE(platform::IsFolder(dataPath_ + "0003"));
    }

    // Saved, it is used from then on.
    TAppCX& w = Window();
    QTest::mouseClick(w.TBConfig, Qt::LeftButton);
    TypeInto(w.PathEdit, elsewhere);
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(OpenPatient(w, "0003"));
    const ThreeDProgramStandIn program(home_.Root() + "/vld3d-args", true);
    QTest::mouseClick(w.TB3DModeling, Qt::LeftButton);
    EXPECT_EQ(program.Arguments(), "-DX\n" + elsewhere + "0003/DX\n");
}

TEST_F(ConfigPageTest, AServersPasswordIsNeverShownNorKeptInTheSettingsYetStaysUsable)
{
    REQUIRE_POSTGRES_SERVER();
    // "CX.ini" as an earlier version left it, the password in the address.
    const std::string uri = PostgresServer::Shared().NewDatabase() + "&password=s3cret"; // the server trusts anyone
    windowtest::WriteSettings(home_.Root(), uri);
    const std::string shown = platform::Database::ShownLocation(uri);
    ASSERT_NE(shown, uri);
    const std::string passwords = home_.Root() + "/.pgpass";
    const auto kept = [&](const std::string& password) {
        EXPECT_EQ(CxIni().find(password), std::string::npos) << CxIni();
        EXPECT_NE(ReadWholeFile(passwords).find(":vld:" + password + "\n"), std::string::npos) << ReadWholeFile(passwords);
        struct stat st {};
        EXPECT_EQ(::stat(passwords.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    };

    // The start moves the password out of "CX.ini", and says so once.
    TAppCX& w = ShownWindow();
    ASSERT_NE(w.Store(), nullptr);
    EXPECT_NE(CxIni().find("DataBase=" + shown + "\r\n"), std::string::npos) << CxIni();
    kept("s3cret");
    WaitForBoxes(1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"The password of the database " + shown + " was moved from " +
                                                home_.Root() + "/data/Calyxa 3D/CX.ini to " + passwords +
                                                ", which only you can read."});
    boxes_.presenter->boxes.clear();
    AddPatient("0003", "Ann", "Lee");
    QTest::mouseClick(w.TBConfig, Qt::LeftButton);
    EXPECT_EQ(Text(w.DBPath), shown);

    // Saved as shown: no other database is taken.
    PatientDatabase* const store = w.Store();
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_NE(CxIni().find("DataBase=" + shown + "\r\n"), std::string::npos) << CxIni();
    EXPECT_EQ(Text(w.DBPath), shown);
    EXPECT_EQ(w.Store(), store);
    EXPECT_GT(w.Store()->FindPatientKeyByID("0003"), 0);

    // Another address typed with its password: the address kept, shown and used, the password kept apart.
    const std::string other = PostgresServer::Shared().NewDatabase() + "&password=0th3r";
    TypeInto(w.DBPath, other);
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    EXPECT_NE(CxIni().find("DataBase=" + platform::Database::ShownLocation(other) + "\r\n"), std::string::npos)
        << CxIni();
    kept("0th3r");
    EXPECT_EQ(Text(w.DBPath), platform::Database::ShownLocation(other));
    EXPECT_EQ(w.ListModel()->rowCount(), 0);
    for (const std::string& box : Boxes())
        EXPECT_EQ(box.find("0th3r"), std::string::npos) << box;

    // The next start shows it as it was saved.
    delete window_;
    window_ = nullptr;
    TAppCX& again = ShownWindow();
    QTest::mouseClick(again.TBConfig, Qt::LeftButton);
    EXPECT_EQ(Text(again.DBPath), platform::Database::ShownLocation(other));
    EXPECT_NE(again.Store(), nullptr);
    for (const std::string& box : Boxes())
        EXPECT_EQ(box.find("was moved"), std::string::npos) << box;
}

// A password typed into the Database box: each of its characters is a
// bullet from the moment it is typed, as the address is edited and copied;
// the box keeps what was typed.
TEST_F(ConfigPageTest, APasswordIsHiddenWhileItIsTypedIntoTheDatabaseBox)
{
    TAppCX& w = ShownWindow();
    QTest::mouseClick(w.TBConfig, Qt::LeftButton);
    DatabaseSettingEdit* box = w.DBPath;
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    const std::string before = "postgresql://ann:";
    const std::string password = "XqZ!";
    QTest::keyClicks(box, QString::fromStdString(before));
    for (size_t typed = 1; typed <= password.size(); ++typed) {
        QTest::keyClicks(box, QString::fromStdString(password.substr(typed - 1, 1)));
        const QString shown = box->text().mid(static_cast<int>(before.size()));
        ASSERT_EQ(shown.size(), static_cast<int>(typed));
        for (const QChar c : shown) {
            EXPECT_EQ(c, shown[0]) << shown.toStdString();
            EXPECT_EQ(QString::fromStdString(password).indexOf(c), -1) << shown.toStdString();
        }
    }
    QTest::keyClicks(box, "@db/practice");
    const std::string typed = before + password + "@db/practice";
    EXPECT_EQ(box->Setting(), typed);
    const QChar hidden = box->text()[static_cast<int>(before.size())];
    const auto shownAs = [&](const std::string& text) {
        QString shown = QString::fromStdString(text);
        const int at = shown.indexOf('@');
        for (int i = static_cast<int>(before.size()); i < at; ++i)
            shown[i] = hidden;
        return shown.toStdString();
    };
    EXPECT_EQ(Text(box), shownAs(typed));

    // Edited in its middle: the first character of the password deleted, another typed over the last.
    const int first = static_cast<int>(before.size());
    const struct {
        const char* name;
        std::function<void()> keys;
        std::string setting;
    } edits[] = {
        {"its first character deleted with Backspace", [&] {
             box->setCursorPosition(first + 1);
             QTest::keyClick(box, Qt::Key_Backspace);
         },
         before + "qZ!@db/practice"},
        {"its last character chosen and typed over", [&] {
             box->setCursorPosition(first + 3);
             QTest::keyClick(box, Qt::Key_Left, Qt::ShiftModifier);
             QTest::keyClicks(box, "w");
         },
         before + "qZw@db/practice"},
        {"a character typed in its middle", [&] {
             box->setCursorPosition(first + 1);
             QTest::keyClicks(box, "7");
         },
         before + "q7Zw@db/practice"},
        {"undo, which would bring back bullets as typed text", [&] { QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier); },
         before + "q7Zw@db/practice"},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        e.keys();
        EXPECT_EQ(box->Setting(), e.setting);
        EXPECT_EQ(Text(box), shownAs(e.setting));
    }
    // Copied, the box gives what it shows.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), shownAs(box->Setting()));
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// Until a database is set up (a new workstation: "CX.ini" names none) the
// window opens on the Config page and the Info page takes no typing, so
// that nothing typed there could be lost without a word; it says why. Once
// the Config page has set one up, a patient is typed and saved.
TEST_F(ConfigPageTest, UntilADatabaseIsSetUpTheInfoPageTakesNoTypingAndSaysWhy)
{
    windowtest::WriteSettings(home_.Root(), "");
    TAppCX& w = ShownWindow();
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabOptions);
    ASSERT_NO_FATAL_FAILURE(ShowPageByTab(w, w.TabInfo));
    for (QLineEdit* box : {w.FirstName, w.LastName, w.ID}) {
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClicks(box, "F001");
        EXPECT_EQ(Text(box), "") << box->objectName().toStdString();
        EXPECT_FALSE(box->isEnabled());
    }
    EXPECT_EQ(w.editErrorLabel->text().toStdString(), NotConfigured);
    EXPECT_FALSE(w.SaveBtn->isEnabled());
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
    EXPECT_EQ(Boxes(), std::vector<std::string>{NotConfigured});
    EXPECT_FALSE(w.IsRecordEdited());

    // Set up on the Config page, the database is used at once.
    ASSERT_NO_FATAL_FAILURE(ShowPageByTab(w, w.TabOptions));
    ::mkdir((home_.Root() + "/db").c_str(), 0777);
    TypeInto(w.DBPath, home_.Root() + "/db/");
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    ASSERT_EQ(Boxes().size(), 2u);
    ASSERT_NE(w.Store(), nullptr);
    ASSERT_NO_FATAL_FAILURE(ShowPageByTab(w, w.TabInfo));
    EXPECT_TRUE(w.FirstName->isEnabled());
    TypeInto(w.FirstName, "Fay");
    TypeInto(w.LastName, "First");
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    EXPECT_EQ(Boxes().size(), 2u) << Boxes().back();
    EXPECT_GT(w.Store()->FindPatientKeyByID("0003"), 0);
}

// A second workstation whose "CX.ini" names the practice's server without a
// password, and no password file: the window opens on the Config page and
// says what the server said, the address and where the password file is. A
// wrong password typed there is refused in the server's words, naming the
// address once; the right one is kept, and the database used at once.
TEST_F(ConfigPageTest, AServerAskingForAPasswordThisComputerLacksOpensTheConfigPageWhereItIsGiven)
{
    REQUIRE_POSTGRES_SERVER();
    const PostgresServer::PasswordRole server = PostgresServer::Shared().NewPasswordRole("S3cret!pw");
    ASSERT_FALSE(server.role.empty());
    windowtest::WriteSettings(home_.Root(), server.address);
    TAppCX& w = ShownWindow();
    WaitForBoxes(1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "The database server " + server.address +
                           " asks for a password that this computer does not have: neither the address nor the "
                           "password file " + home_.Root() + "/.pgpass holds one for it.  Please type the address "
                           "with the password into the Database box on the Config page "
                           "(postgresql://user:password@host/database) and save the settings."});
    EXPECT_EQ(boxes_.presenter->boxes[0].icon, platform::MessageBoxIcon::Error);
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabOptions);
    EXPECT_EQ(w.Store(), nullptr);
    EXPECT_EQ(Text(w.DBPath), server.address);
    // The database is configured: the Info page says that its server asks for the password, and where to give it.
    ASSERT_NO_FATAL_FAILURE(ShowPageByTab(w, w.TabInfo));
    EXPECT_FALSE(w.FirstName->isEnabled());
    const std::string asksForPassword = "The database server " + server.address +
                                        " asks for its password.  Please type the address with the password into the "
                                        "Database box on the Config page (postgresql://user:password@host/database) "
                                        "and save the settings.";
    EXPECT_EQ(w.editErrorLabel->text().toStdString(), asksForPassword);
    QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
    QTest::mouseClick(w.TB3DModeling, Qt::LeftButton);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Boxes()[0], asksForPassword, asksForPassword}));
    boxes_.presenter->boxes.resize(1);
    ASSERT_NO_FATAL_FAILURE(ShowPageByTab(w, w.TabOptions));
    EXPECT_EQ(w.ConfigGuide->text().toStdString(), asksForPassword);

    const std::string settings = CxIni();
    TypeInto(w.DBPath, server.With("wrong"));
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1], "The database server " + server.address +
                              " refused the password given in the address (password authentication failed for user \"" +
                              server.role + "\").  The settings were not saved.");
    EXPECT_EQ(CxIni(), settings);
    EXPECT_FALSE(platform::IsRegularFile(home_.Root() + "/.pgpass"));
    EXPECT_EQ(w.Store(), nullptr);

    TypeInto(w.DBPath, server.With("S3cret!pw"));
    EXPECT_EQ(Text(w.DBPath).find("S3cret"), std::string::npos) << Text(w.DBPath);
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    ASSERT_EQ(Boxes().size(), 3u);
    EXPECT_EQ(Boxes()[2], "The settings were saved.  From now on the patients are kept in the database " +
                              server.address + ".");
    EXPECT_NE(CxIni().find("DataBase=" + server.address + "\r\n"), std::string::npos) << CxIni();
    EXPECT_NE(ReadWholeFile(home_.Root() + "/.pgpass").find(":S3cret!pw\n"), std::string::npos);
    ASSERT_NE(w.Store(), nullptr);
    QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
    TypeInto(w.FirstName, "Sam");
    TypeInto(w.LastName, "Second");
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    EXPECT_EQ(Boxes().size(), 3u) << Boxes().back();
    EXPECT_EQ(w.Store()->Db().Query("SELECT current_user").Rows[0][0].AsString(), server.role);
    EXPECT_GT(w.Store()->FindPatientKeyByID("0003"), 0);
}

TEST_F(ConfigPageTest, APasswordTheServerAsksForIsReadFromTheFileOnlyThisUserReads)
{
    REQUIRE_POSTGRES_SERVER();
    const PostgresServer::PasswordRole server = PostgresServer::Shared().NewPasswordRole("S3cret!pw");
    ASSERT_FALSE(server.role.empty());
    const std::string& role = server.role;
    const std::string typed = server.With("S3cret!pw");
    const std::string& address = server.address;
    TAppCX& w = ShownWindow();
    QTest::mouseClick(w.TBConfig, Qt::LeftButton);

    // A password file that cannot be written: nothing is saved.
    {
        ScopedEnv unwritable("PGPASSFILE", home_.Root() + "/missing/pgpass");
        const std::string before = CxIni();
        TypeInto(w.DBPath, typed);
        QTest::mouseClick(w.OptionSave, Qt::LeftButton);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].rfind("The password could not be kept in " + home_.Root() + "/missing/pgpass.  ", 0), 0u)
            << Boxes()[0];
        EXPECT_NE(Boxes()[0].find("  The settings were not saved."), std::string::npos) << Boxes()[0];
        EXPECT_EQ(CxIni(), before);
        boxes_.presenter->boxes.clear();
    }

    TypeInto(w.DBPath, typed);
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"The settings were saved.  From now on the patients are kept in the "
                                                "database " + address + "."});
    EXPECT_NE(CxIni().find("DataBase=" + address + "\r\n"), std::string::npos) << CxIni();
    EXPECT_EQ(CxIni().find("S3cret"), std::string::npos) << CxIni();
    AddPatient("0003", "Ann", "Lee");

    // Started again from "CX.ini", which has no password: the server takes the one of the file.
    delete window_;
    window_ = nullptr;
    TAppCX& again = ShownWindow();
    ASSERT_NE(again.Store(), nullptr) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(again.ListModel()->rowCount(), 1);
    EXPECT_EQ(again.Store()->Db().Query("SELECT current_user").Rows[0][0].AsString(), role);
}

// The server's password changed during the session: the Config page says
// once that the password kept in the password file was refused, and what to
// do, however often its tab is clicked.
TEST_F(ConfigPageTest, APasswordRefusedDuringTheSessionIsSaidOnceWithWhereItCameFromAndWhatToDo)
{
    REQUIRE_POSTGRES_SERVER();
    PostgresServer& postgres = PostgresServer::Shared();
    const PostgresServer::PasswordRole server = postgres.NewPasswordRole("S3cret!pw");
    ASSERT_FALSE(server.role.empty());
    TAppCX& w = ShownWindow();
    QTest::mouseClick(w.TBConfig, Qt::LeftButton);
    TypeInto(w.DBPath, server.With("S3cret!pw"));
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    ASSERT_NE(w.Store(), nullptr);
    boxes_.presenter->boxes.clear();

    // The administrator gives the role another password and restarts the server.
    ASSERT_TRUE(postgres.ChangePassword(server.role, "N3w!pw"));
    ASSERT_TRUE(postgres.Stop());
    ASSERT_TRUE(postgres.Start());
    for (int click = 0; click < 3; ++click) {
        ShowPageByTab(w, w.TabLookup);
        ShowPageByTab(w, w.TabOptions);
    }
    const std::string pgpass = home_.Root() + "/.pgpass";
    const std::vector<std::string> said = Boxes();
    const auto refused = std::count_if(said.begin(), said.end(), [&](const std::string& text) {
        return text.rfind("The database server " + server.address + " refused the password kept for it in the "
                          "password file " + pgpass + "; its password may have been changed.  Please type the "
                          "address with the new password into the Database box on the Config page",
                          0) == 0;
    });
    EXPECT_EQ(refused, 1) << ::testing::PrintToString(said);
    for (const std::string& text : said)
        EXPECT_EQ(text.find("given in the address"), std::string::npos) << text;
}

TEST_F(ConfigPageTest, AfterASwitchOfDatabaseTheNewNumberAndTheListShowAtOnce)
{
    TAppCX& w = ShownWindow();
    AddPatient("0003", "Ann", "Lee");
    w.Store()->SaveAutoNumber(7);
    const std::string other = home_.Root() + "/db2/";
    {
        auto store = PatientDatabase::Open(other);
        store->SaveAutoNumber(42);
        PatientRecord fields;
        fields.Set("FName", "Bo");
        fields.Set("LName", "Ng");
        store->SaveImportedPatient(0, "14-12-2026-022", fields);
        fields.Set("LName", "Oz");
        store->SaveImportedPatient(0, "14-12-2026-023", fields);
    }
    QTabBar* tabs = w.PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(w.PageControl1->indexOf(w.TabOptions)).center());
    EXPECT_EQ(Text(w.CurrID), "7");
    TypeInto(w.DBPath, other);
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Text(w.CurrID), "42");

    // The list: a row selected, the titles bold, every ID whole.
    QTest::mouseClick(w.TBOpenPat, Qt::LeftButton);
    ASSERT_EQ(w.ListModel()->rowCount(), 2);
    EXPECT_EQ(w.LookupGrid->selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(w.LookupGrid->horizontalHeader()->font().bold());
    const int idColumn = 2;
    const int margin = 2 * (w.LookupGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w.LookupGrid) + 1);
    EXPECT_GE(w.LookupGrid->columnWidth(idColumn),
              w.LookupGrid->fontMetrics().horizontalAdvance("14-12-2026-022") + margin);
}

TEST_F(ConfigPageTest, TheListTitlesStayBoldOnAnEmptyDatabase)
{
    TAppCX& w = ShownWindow();
    AddPatient("0003", "Ann", "Lee");
    const std::string empty = home_.Root() + "/db3/";
    ::mkdir(empty.c_str(), 0777);
    QTest::mouseClick(w.TBConfig, Qt::LeftButton);
    TypeInto(w.DBPath, empty);
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    QTest::mouseClick(w.TBOpenPat, Qt::LeftButton);
    ASSERT_EQ(w.ListModel()->rowCount(), 0);
    const QFont titles = w.LookupGrid->horizontalHeader()->font();
    EXPECT_TRUE(titles.bold());
    EXPECT_EQ(titles.pointSizeF(), w.LookupGrid->font().pointSizeF());
}
