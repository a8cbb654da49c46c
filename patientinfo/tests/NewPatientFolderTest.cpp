// A new patient never takes over a folder that is in the data path already:
// after a move to another database (or a restored backup, or a folder copied
// in) the folders of patients this database has no record of are passed by
// automatic IDs, and a typed ID that names one is taken only when the person
// says so. On both engines, typed into the window as a person does.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <sys/stat.h>

#include "PatientWindowFixture.h"
#include "StoreFixture.h"
#include "WindowTestSetup.h"
#include "general/tests/TestEnvironment.h"
#include "patientinfo/Main1.h"
#include "patientstore/Patini.h"
#include "platform/FileNames.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/TestHome.h"

namespace {

class NewPatientFolderTest : public ::testing::TestWithParam<platform::DatabaseEngine> {
protected:
    void SetUp() override
    {
        windowtest::PrepareApplication();
        if (GetParam() == platform::DatabaseEngine::PostgreSQL) {
            REQUIRE_POSTGRES_SERVER();
            database_ = PostgresServer::Shared().NewDatabase();
        } else {
            database_ = home_.Root() + "/db/";
        }
        dataPath_ = windowtest::WriteSettings(home_.Root(), database_);
    }
    void TearDown() override { delete window_; }

    // Another person's folder, with a model and a "File.INI" naming them
    // (none when first and last are empty); the bytes of its "File.INI".
    std::string OtherPersonsFolder(const std::string& name, const std::string& first, const std::string& last)
    {
        ::mkdir((dataPath_ + name).c_str(), 0777);
        WriteWholeFile(dataPath_ + name + "/Upper210524000000-00.ply", "their model");
        if (first.empty() && last.empty())
            return {};
        TPatientINI ini(dataPath_ + name + "/");
        ini.ID = name;
        ini.FirstName = first;
        ini.LastName = last;
        ini.Save();
        return ReadWholeFile(dataPath_ + name + "/File.INI");
    }
    TAppCX& Start()
    {
        window_ = windowtest::NewShownWindow();
        return *window_;
    }
    // New, then the names (and an ID) typed in.
    static void TypeNewPatient(TAppCX& w, const std::string& first, const std::string& last,
                               const std::string& id = "")
    {
        QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
        windowtest::TypeInto(w.FirstName, first);
        windowtest::TypeInto(w.LastName, last);
        if (!id.empty())
            windowtest::TypeInto(w.ID, id);
    }
    std::vector<std::string> Boxes() const { return windowtest::BoxTexts(boxes_); }

    TestHome home_{TestHome::Folders::Settings};
    testenv::PresenterScope boxes_;
    std::string database_;
    std::string dataPath_;
    TAppCX* window_ = nullptr;
};

} // namespace

TEST_P(NewPatientFolderTest, AnAutomaticIdPassesTheFoldersOfPatientsThisDatabaseDoesNotKnow)
{
    std::vector<std::string> before;
    for (int n = 3; n <= 10; ++n) {
        const std::string id = (n < 10 ? "000" : "00") + std::to_string(n);
        before.push_back(OtherPersonsFolder(id, "Person", std::to_string(n)));
    }
    TAppCX& w = Start();
    TypeNewPatient(w, "Hanna", "Seventh");
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(Text(w.ID), "0011");

    // "3D Models" opens her own folder; the others' are as they were.
    {
        const ThreeDProgramStandIn program(home_.Root() + "/vld3d-args", true);
        QTest::mouseClick(w.TB3DModeling, Qt::LeftButton);
        EXPECT_EQ(program.Arguments(), "-DX\n" + dataPath_ + "0011/DX\n");
    }
    EXPECT_EQ(TPatientINI(dataPath_ + "0011/").LastName, "Seventh");
    for (int n = 3; n <= 10; ++n) {
        const std::string id = (n < 10 ? "000" : "00") + std::to_string(n);
        EXPECT_EQ(ReadWholeFile(dataPath_ + id + "/File.INI"), before[static_cast<size_t>(n - 3)]) << id;
    }
}

TEST_P(NewPatientFolderTest, ATypedIdNamingAFolderIsTakenOnlyWhenThePersonSaysSo)
{
    const struct {
        const char* name;
        const char* folder; // as it is spelled in the data path
        const char* first;
        const char* last;
        const char* ini;    // a "File.INI" written as it is, when not null
        bool model;         // whether the folder keeps its model
        std::vector<std::string> more; // further entries ("name/" a folder)
        const char* says;   // what the question says of what the folder holds
    } cases[] = {
        {"a folder of another patient", "ORPHAN1", "Olga", "Orphan", nullptr, true, {},
         ".  Its \"File.INI\" names the patient Olga Orphan (ORPHAN1)."},
        {"a folder of another spelling", "orphan1", "Olga", "Orphan", nullptr, true, {},
         ".  Its \"File.INI\" names the patient Olga Orphan (orphan1)."},
        {"a folder whose File.INI names nobody", "ORPHAN1", "", "", "[SectionPatientInfo]\r\n", true, {},
         ", and its \"File.INI\" names no patient."},
        {"a folder without File.INI", "ORPHAN1", "", "", nullptr, true, {},
         ".  It holds no \"File.INI\", but 1 file: \"Upper210524000000-00.ply\"."},
        {"a folder of many entries without File.INI", "ORPHAN1", "", "", nullptr, true,
         {"Lower210524000000-00.ply", "Photos/", "notes.txt"},
         ".  It holds no \"File.INI\", but 3 files and 1 folder, among them \"Lower210524000000-00.ply\", "
         "\"Photos\" and \"Upper210524000000-00.ply\"."},
        {"an empty folder", "ORPHAN1", "", "", nullptr, false, {}, ".  It is empty."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delete window_;
        window_ = nullptr;
        boxes_.presenter->boxes.clear();
        platform::RemoveDirectoryTree(dataPath_);
        ::mkdir(dataPath_.c_str(), 0777);
        if (GetParam() == platform::DatabaseEngine::PostgreSQL)
            database_ = PostgresServer::Shared().NewDatabase();
        else
            database_ = home_.Root() + "/db-" + std::to_string(&c - cases) + "/";
        windowtest::WriteSettings(home_.Root(), database_);
        std::string ini = OtherPersonsFolder(c.folder, c.first, c.last);
        if (c.ini)
            WriteWholeFile(dataPath_ + c.folder + "/File.INI", ini = c.ini);
        if (!c.model)
            ::unlink((dataPath_ + c.folder + "/Upper210524000000-00.ply").c_str());
        for (const std::string& entry : c.more) {
            if (entry.back() == '/')
                ::mkdir((dataPath_ + c.folder + "/" + entry).c_str(), 0777);
            else
                WriteWholeFile(dataPath_ + c.folder + "/" + entry, "theirs");
        }
        TAppCX& w = Start();
        TypeNewPatient(w, "Ivar", "Eighth", "ORPHAN1");
        ASSERT_EQ(Boxes(), std::vector<std::string>{}) << "asked before the save";
        const std::string question = "The folder " + dataPath_ + c.folder + " is already in the data path" + c.says +
                                     "  Do you want to save the new patient Ivar Eighth with the ID ORPHAN1 all the "
                                     "same?  The patient then takes that folder and what it holds." +
                                     (std::string(c.folder) == "ORPHAN1"
                                          ? std::string()
                                          : "  Its ID is then " + std::string(c.folder) + ", as the folder is named.");

        // Save and 3D Models ask; No, the default, saves nothing and starts nothing.
        boxes_.presenter->answer = platform::MessageBoxResult::No;
        QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
        {
            const ThreeDProgramStandIn program(home_.Root() + "/vld3d-args", false);
            QTest::mouseClick(w.TB3DModeling, Qt::LeftButton);
        }
        EXPECT_EQ(Boxes(), (std::vector<std::string>{question, question}));
        ASSERT_FALSE(boxes_.presenter->boxes.empty());
        EXPECT_EQ(boxes_.presenter->boxes[0].buttons, platform::MessageBoxButtons::YesNo);
        EXPECT_EQ(boxes_.presenter->boxes[0].defaultButton, platform::MessageBoxDefaultButton::Second);
        auto store = PatientDatabase::Open(database_);
        EXPECT_EQ(store->ListPatients({}).Rows.size(), 0u);
        EXPECT_EQ(Text(w.ID), "ORPHAN1");
        EXPECT_EQ(Text(w.LastName), "Eighth");
        EXPECT_TRUE(w.IsRecordEdited());
        EXPECT_EQ(ReadWholeFile(dataPath_ + c.folder + "/File.INI"), ini);

        // Yes: a person giving a lost record back its folder.
        boxes_.presenter->answer = platform::MessageBoxResult::Yes;
        QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
        EXPECT_EQ(Boxes().size(), 3u);
        EXPECT_GT(store->FindPatientKeyByID("ORPHAN1"), 0);
        // One patient, one folder: the record takes the folder's spelling.
        EXPECT_EQ(Text(w.ID), c.folder);
        EXPECT_FALSE(w.IsRecordEdited());
        // Saved, the patient is asked about no more.
        windowtest::TypeInto(w.ModelNo, "M7");
        QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
        EXPECT_EQ(Boxes().size(), 3u) << Boxes().back();
    }
}

INSTANTIATE_ON_BOTH_ENGINES(NewPatientFolderTest);
