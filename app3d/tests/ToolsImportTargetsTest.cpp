// Archives imported through the Tools window's callbacks, as the window's
// Import button and a drop on it run them: real archives packed by 7za, the
// whole import loop with its rows, the data path's folders afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "App3dTestSupport.h"
#include "ExportFixtures.h"
#include "StoreTestSupport.h"
#include "app3d/ToolsPatientFolders.h"
#include "general/tests/TestEnvironment.h"
#include "patientstore/ArchivePatient.h"
#include "patientstore/Archiver.h"
#include "patientstore/ImportDialogs.h"
#include "patientstore/ImportFiles.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "platform/MessageBox.h"
#include "platform/tests/TestHome.h"

namespace {

namespace fs = std::filesystem;

// Every series of each archive taken, as the series dialog's Import does;
// the rows of the results as "name: text (state)".
class TakeEverySeries : public ImportDialogs {
public:
    bool ChooseArchiveSeries(const std::string& extractedDirectory, const std::string& archiveName,
                             PatientInfoCallback patientInfo, void* userData, bool, bool&, bool&,
                             std::set<platform::TDateTime>& dates) override
    {
        offered.push_back(archiveName);
        // The dialog asks for the patient's folder as Import is pressed.
        if (patientInfo)
            patientInfo(userData, extractedDirectory);
        dates = GetSeriesDates(GetPatientDirectorySeries(extractedDirectory));
        return true;
    }
    void ShowImportResult(const ImportErrorList& list) override
    {
        for (const ImportError& row : list)
            rows.push_back(fs::path(row.Path).filename().string() + ": " + row.Message +
                           (row.Success ? " (ok)" : row.Canceled ? " (canceled)" : " (failed)"));
    }
    bool ImportGenericModels(const std::string&, const std::set<std::string>&) override { return false; }

    std::vector<std::string> offered;
    std::vector<std::string> rows;
};

// The Tools window's state that its callbacks read.
struct ToolsState {
    std::string dataPath;
    std::string patientDirectory;
};

std::string FindFolder(void* userData, std::string source)
{
    auto* tools = static_cast<ToolsState*>(userData);
    return FindArchivePatientFolder(tools->dataPath, tools->patientDirectory, source);
}

std::string MakeFolder(void* userData, std::string source)
{
    auto* tools = static_cast<ToolsState*>(userData);
    return MakeArchiveTargetFolder(tools->dataPath, tools->patientDirectory, source);
}

class ToolsImportTargets : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (GetArchiverPath().empty())
            GTEST_SKIP() << "7za is not installed";
        app3dtest::EnsureApp();
        previous_ = SetImportDialogs(dialogs_);
        tools_.dataPath = temp_.Folder("data") + "/";
        fs::create_directories(tools_.dataPath + DeletedPatientsFolder + "/0007");
        tools_.patientDirectory = tools_.dataPath + "1234/";
        fs::create_directories(tools_.patientDirectory);
        exportfixture::MakePatient(tools_.patientDirectory);
    }
    void TearDown() override { SetImportDialogs(previous_); }

    // The store's patient with the ID, one series, packed by 7za.
    std::string Archive(const std::string& name, const std::string& id)
    {
        const std::string dir = temp_.Folder("src-" + name);
        exportfixture::WriteModel(dir + "/Upper210524000000-00.ply");
        exportfixture::WriteModel(dir + "/Lower210524000000-00.ply");
        WriteSeriesNames(dir, {SeriesInfo("Final", exportfixture::FirstDay())});
        TPatientINI ini(dir);
        ini.ID = id;
        ini.FirstName = "Ann";
        ini.Save();
        const std::string archive = temp_.Path(name);
        PackFolder(dir, archive);
        return archive;
    }

    std::map<std::string, std::string> DeletedPatients() const
    {
        return FolderSnapshot(tools_.dataPath + DeletedPatientsFolder);
    }

    TestHome home_{TestHome::Folders::Settings};
    PrivateTemp temp_;
    testenv::PresenterScope boxes_;
    ToolsState tools_;
    std::shared_ptr<TakeEverySeries> dialogs_ = std::make_shared<TakeEverySeries>();
    std::shared_ptr<ImportDialogs> previous_;
};

} // namespace

// One selection of archives: each that cannot go into a patient folder of
// its own fails with its reason before any dialog of it opens, and the
// archives after it are offered and imported all the same; an ID names the
// folder that matches it regardless of letter case, and the one whose
// patient had no folder gets one, its row saying that vld does not list that
// patient yet.
TEST_F(ToolsImportTargets, EachArchiveIsTakenOrRefusedAsVldTakesIt)
{
    const auto deletedBefore = DeletedPatients();
    fs::create_directories(tools_.dataPath + "CaseP1");
    {
        TPatientINI known(tools_.dataPath + "CaseP1/");
        known.ID = "CaseP1";
        known.Save();
    }
    WriteTextFile(tools_.dataPath + "CXDB.sqlite", "the database");
    WriteTextFile(tools_.dataPath + "Practice.txt", "a file of the practice");
    // A patient brought in under an ID no new patient can have keeps it.
    fs::create_directories(tools_.dataPath + "x:y");
    const std::string refusedId = "The patient was not imported.";
    const std::string nbsp = "\xC2\xA0";
    const auto refused = [&](const std::string& id, const std::string& why) {
        return "The patient ID \"" + id + "\" cannot name a patient folder: " + why + ".  " + refusedId +
               " (failed)";
    };
    const std::string deleted = "the data path keeps the folders of deleted patients under that name";
    const std::string work = "the patient store uses that name for its own work";
    const std::string tooLong(300, 'x');
    const struct {
        std::string archive;
        std::string id;
        std::string row; // "" when refused before the series dialog
        bool offered;
    } cases[] = {
        {"a-blank.vld", "   ", "The archive names no patient ID.  " + refusedId + " (failed)", false},
        {"b-deleted.vld", "Deleted Patients", refused("Deleted Patients", deleted), false},
        {"c-deleted-lower.vld", "deleted patients", refused("deleted patients", deleted), false},
        {"c-deleted-nbsp.vld", nbsp + "Deleted Patients" + nbsp, refused("Deleted Patients", deleted), false},
        {"d-auto.vld", "Auto Number",
         refused("Auto Number", "vld gives that name to a new patient whose ID is still to come"), false},
        {"e1-journal.vld", ".KOBLEX-Journal", refused(".KOBLEX-Journal", work), false},
        {"e2-journal-lower.vld", ".koblex-journal", refused(".koblex-journal", work), false},
        // What the database and vld keep beside the patients' folders, there or not.
        {"e3-note.vld", ".VLD-Patient-Move-7",
         refused(".VLD-Patient-Move-7", "vld keeps its notes of ID changes and deletions under such names"), false},
        {"e4-database.vld", "cxdb.SQLite", refused("cxdb.SQLite", "the patient database is kept in a file of that name"),
         false},
        {"e5-journal.vld", "CXDB.sqlite-journal",
         refused("CXDB.sqlite-journal", "the patient database keeps its work files beside it under such names"), false},
        {"e6-wal.vld", "cxdb.SQLITE-wal",
         refused("cxdb.SQLITE-wal", "the patient database keeps its work files beside it under such names"), false},
        {"f1-up.vld", "..", refused("..", "\"..\" names the folder above the data path"), false},
        {"f2-long.vld", tooLong,
         refused(tooLong.substr(0, 40) + "...", "it is 300 bytes long, and a folder name holds at most 255"), false},
        {"f3-file.vld", "practice.TXT", refused("practice.TXT", "the data path holds a file named \"Practice.txt\""),
         false},
        {"f4-colon.vld", "a:b", refused("a:b", "a folder name cannot hold \":\""), false},
        {"f5-slash.vld", "a/b", refused("a/b", "a folder name cannot hold \"/\""), false},
        {"f6-quote.vld", "a\"b", refused("a\"b", "a folder name cannot hold \"\"\""), false},
        {"g1-known.vld", "1234", "Successful. (ok)", true},
        {"g2-known-case.vld", "casep1", "Successful. (ok)", true},
        {"g3-held.vld", "x:y", "Successful. (ok)", true},
        {"h-new.vld", nbsp + "5678 ",
         "Successful.  The folder \"5678\" was made for the patient in the data path.  Unless vld already has a "
         "patient with the ID 5678, vld does not list this patient until the archive is imported in vld. (ok)",
         true},
    };
    std::set<std::string> archives;
    std::vector<std::string> offered;
    std::vector<std::string> rows;
    for (const auto& c : cases) {
        archives.insert(Archive(c.archive, c.id));
        if (c.offered)
            offered.push_back(c.archive);
        rows.push_back(c.archive + ": " + c.row);
    }

    {
        // As the window's Import button and a drop on it run the import.
        const ArchivesGoToTheirPatientFolders rule(tools_.dataPath);
        ImportFiles(archives, true, FindFolder, MakeFolder, nullptr, &tools_);
    }

    EXPECT_EQ(dialogs_->offered, offered);
    EXPECT_EQ(dialogs_->rows, rows);
    EXPECT_EQ(DeletedPatients(), deletedBefore);
    std::set<std::string> folders;
    for (const auto& entry : fs::directory_iterator(tools_.dataPath))
        folders.insert(entry.path().filename().string());
    EXPECT_EQ(folders,
              (std::set<std::string>{DeletedPatientsFolder, "1234", "5678", "CaseP1", "CXDB.sqlite", "Practice.txt",
                                     "x:y"}));
    EXPECT_EQ(GetPatientDirectorySeries(tools_.dataPath + "x:y").size(), 1u);
    EXPECT_EQ(GetPatientDirectorySeries(tools_.dataPath + "5678").size(), 1u);
    EXPECT_EQ(TPatientINI(tools_.dataPath + "5678").ID, "5678");
    // The archive of "casep1" went into the folder of "CaseP1", which keeps its spelling.
    EXPECT_EQ(GetPatientDirectorySeries(tools_.dataPath + "CaseP1").size(), 1u);
    EXPECT_EQ(TPatientINI(tools_.dataPath + "CaseP1").ID, "CaseP1");
}
