// The Config page as a person uses it: a data path typed but not saved is
// used by nothing, a server's password is never shown yet kept by a Save,
// and a switch of database shows the new database at once.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <sys/stat.h>

#include "PatientWindowFixture.h"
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
};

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

    // The start moves the password out of "CX.ini".
    TAppCX& w = ShownWindow();
    ASSERT_NE(w.Store(), nullptr);
    EXPECT_NE(CxIni().find("DataBase=" + shown + "\r\n"), std::string::npos) << CxIni();
    kept("s3cret");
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
}

TEST_F(ConfigPageTest, APasswordTheServerAsksForIsReadFromTheFileOnlyThisUserReads)
{
    REQUIRE_POSTGRES_SERVER();
    PostgresServer& server = PostgresServer::Shared();
    const std::string database = server.NewDatabase();
    const std::string role = server.AddPasswordRole("S3cret!pw", database);
    ASSERT_FALSE(role.empty());
    // As a person types it: the user and password before the "@", the socket folder as host.
    const std::string name = database.substr(std::string("postgresql:///").size(),
                                             database.find('?') - std::string("postgresql:///").size());
    const std::string host = database.substr(database.find("host=") + 5,
                                             database.find("&user=") - database.find("host=") - 5);
    const std::string typed = "postgresql://" + role + ":S3cret!pw@/" + name + "?host=" + host;
    const std::string address = "postgresql://" + role + "@/" + name + "?host=" + host;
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
