/*
 * Tests AddPatientFolderRecord, which takes a patient folder holding a File.INI, makes sure a
 * database has a record for it and returns that database's path. The fixture builds a temporary
 * home with one sample patient folder and a "CX.ini" that has a DataPath entry but no DataBase
 * entry. The first test lets the function choose the database: it is put in the data folder and
 * written back to the settings. The second test names its own database first and checks that it is
 * kept, and that a folder with no File.INI makes the call throw.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <sys/stat.h>

#include "general/SharedUtility.h"
#include "general/ZELForm.h"
#include "general/tests/TestEnvironment.h"
#include "patientinfo/Main1.h"
#include "patientinfo/PatientDatabase.h"
#include "patientinfo/PatientFolderRecord.h"
#include "patientinfo/PatientListModel.h"
#include "patientstore/Patini.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/VclExceptions.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/TestHome.h"

namespace {

// A data path with the sample's patient folder and "CX.ini" naming only the
// data path, as the run command leaves them before vld is set up.
class PatientFolderRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qttest::App("vld_patientinfo_tests", [] {
            qttest::OffscreenUnlessSet();
            TZELForm::DisableQtHighDpiScaling();
        });
        TZELForm::RegisterGlobalFixes();
        dataPath_ = home_.Root() + "/VLD Data/";
        folder_ = dataPath_ + "000123/";
        ::mkdir(dataPath_.c_str(), 0777);
        ::mkdir(folder_.c_str(), 0777);
        TPatientINI ini(folder_);
        ini.ID = "000123";
        ini.FirstName = "Sample";
        ini.LastName = "Patient";
        ini.Save();
        ::mkdir((home_.Root() + "/data/Calyxa 3D").c_str(), 0777);
        // Only DataPath is written, so AddPatientFolderRecord must pick the database location
        // itself unless a test writes DataBase first.
        Settings().WriteString(cxini::Section, cxini::DataPath, dataPath_);
    }

    // A new IniFile over the shared settings path on each call, so a read made after
    // AddPatientFolderRecord sees what it wrote.
    static platform::IniFile Settings() { return platform::IniFile(GetSharedIniPath()); }

    TestHome home_{TestHome::Folders::Settings};
    // Collects every message box shown; the first test requires that none appeared.
    testenv::PresenterScope boxes_;
    std::string dataPath_;
    std::string folder_;
};

TEST_F(PatientFolderRecordTest, TheSamplePatientIsInVldsListFromADatabaseInTheDataFolder)
{
    // With no DataBase setting, the database is made in the data folder, and that folder's path is
    // both returned and stored as DataBase.
    EXPECT_EQ(AddPatientFolderRecord(folder_), dataPath_);
    EXPECT_EQ(Settings().ReadString(cxini::Section, cxini::DataBase, ""), dataPath_);
    EXPECT_TRUE(platform::IsRegularFile(dataPath_ + PatientDatabase::DatabaseFileName));
    // Once only.
    EXPECT_EQ(AddPatientFolderRecord(folder_), dataPath_);

    // vld's patient list, as Open Patient shows it.
    TAppCX window(nullptr);
    // The window opens the database that the settings now name, so the list below shows what
    // AddPatientFolderRecord stored.
    window.InitFromCommandLine(false, "");
    ASSERT_NE(window.Store(), nullptr);
    PatientListModel* list = window.ListModel();
    // Exactly one row, so the second call above added no duplicate record.
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->Value(0, "ID").AsString(), "000123");
    EXPECT_EQ(list->Value(0, "FName").AsString(), "Sample");
    EXPECT_EQ(list->Value(0, "LName").AsString(), "Patient");
    EXPECT_TRUE(boxes_.presenter->boxes.empty());
}

TEST_F(PatientFolderRecordTest, ADatabaseNamedInTheSettingsIsKeptAndAFolderWithoutIdRefused)
{
    const std::string own = home_.Root() + "/db/";
    Settings().WriteString(cxini::Section, cxini::DataBase, own);
    // With DataBase already set to own, the record goes there and own is returned.
    EXPECT_EQ(AddPatientFolderRecord(folder_), own);
    EXPECT_EQ(PatientDatabase::Open(own)->PatientsWithID("000123").Rows.size(), 1u);
    // No database file appears in the data folder, which shows the named database was not
    // replaced.
    EXPECT_FALSE(platform::IsRegularFile(dataPath_ + PatientDatabase::DatabaseFileName));

    const std::string bare = dataPath_ + "bare/";
    ::mkdir(bare.c_str(), 0777);
    // bare has no File.INI and so no ID to record: the call throws instead of adding anything.
    EXPECT_THROW(AddPatientFolderRecord(bare), vcl::Exception);
}

} // namespace
