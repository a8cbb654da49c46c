// The names the data path keeps for itself and the IDs that hold odd
// characters, through the built vld as a person uses it: an ID change to a
// name the database or vld keeps beside the patients' folders is refused in
// the store's words, whatever its letter case, and nothing moves; an archive
// whose ID is such a name is refused before any of its dialogs; a folder of
// such a name left in the data path holds up no other patient; and "3D
// Models" opens the patient whose ID holds a quote or starts with "-", never
// the neighbour a misread command line would name.
#include <gtest/gtest.h>

#include <QStringList>
#include <sys/stat.h>

#include "WindowTestSetup.h"
#include "Workstation.h"
#include "patientinfo/PatientDatabase.h"
#include "patientinfo/PatientRecord.h"
#include "patientstore/PatientExport.h"
#include "patientstore/Patini.h"
#include "patientstore/tests/ExportFixtures.h"
#include "platform/FileNames.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/XDesktop.h"
#ifdef VLD3D_PROGRAM
#include "app3d/SamplePatient.h"
#endif

namespace {

const char* const Caption = "VLD Model Conversion Utility\t";

class DataPathNamesProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!xdesktop::Available())
            GTEST_SKIP() << "needs an X display with xdotool and xprop";
        windowtest::PrepareApplication();
    }
    // The settings of the workstation: the data path, and the database in
    // database (the data path itself when empty).
    static std::string Configure(const Workstation& station, const std::string& database = std::string())
    {
        const std::string dataPath = station.Home() + "/data/patients/";
        WriteWholeFile(station.Home() + "/data/Calyxa 3D/CX.ini",
                       "[Main]\r\nDataPath=" + dataPath + "\r\nDataBase=" + (database.empty() ? dataPath : database) +
                           "\r\nAutoID=0\r\n");
        return dataPath;
    }
    // A patient stored under id with a folder holding "File.INI" and a model.
    static void Patient(const std::string& database, const std::string& dataPath, const std::string& id,
                        const std::string& first, const std::string& last)
    {
        PatientRecord fields;
        fields.Set("FName", first);
        fields.Set("LName", last);
        PatientDatabase::Open(database)->SaveImportedPatient(0, id, fields);
        ::mkdir((dataPath + id).c_str(), 0777);
        TPatientINI ini(dataPath + id + "/");
        ini.ID = id;
        ini.FirstName = first;
        ini.LastName = last;
        ini.Save();
        WriteWholeFile(dataPath + id + "/Upper210524000000-00.ply", "model of " + id);
    }
    // The folders of the data path (the database's files beside them left out).
    static std::vector<std::string> Folders(const std::string& dataPath)
    {
        std::vector<std::string> folders;
        for (const std::string& name : FolderEntryNames(dataPath))
            if (platform::IsFolder(dataPath + name))
                folders.push_back(name);
        return folders;
    }
    static std::vector<std::string> Ids(const std::string& database)
    {
        std::vector<std::string> ids;
        const auto list = PatientDatabase::Open(database)->ListPatients({});
        for (size_t i = 0; i < list.Rows.size(); ++i)
            ids.push_back(list.Value(int(i), "ID").AsString());
        return ids;
    }
    // Waits until the box log holds what is awaited.
    static void AwaitBoxes(const Workstation& station, const std::string& boxes)
    {
        ASSERT_TRUE(onscreen::WaitUntil([&] { return station.Boxes() == boxes; }, 180000))
            << "awaited boxes:\n" << boxes << "seen boxes:\n" << station.Boxes();
    }
};

std::string Refused(const std::string& id, const std::string& why)
{
    return std::string(Caption) + "Error\tOK\tThe patient ID \"" + id + "\" cannot name a patient folder: " + why +
           ".\n";
}

} // namespace

// The database lies in the data path. Ann Lee's ID changed in the ID box to
// the name of the database's journal, to vld's note of an ID change, and to
// the database's write-ahead log in another letter case: each is refused in
// the store's words as the box is left, and her folder, her record and the
// database stay as they were (a folder under the journal's name would stop
// every write of the database).
TEST_F(DataPathNamesProgram, AnIdChangeToANameTheDataPathKeepsIsRefusedAndNothingMoves)
{
    Workstation station("");
    const std::string dataPath = Configure(station);
    ::mkdir(dataPath.c_str(), 0777);
    Patient(dataPath, dataPath, "0003", "Ann", "Lee");
    const std::string window = station.Start();
    ASSERT_FALSE(window.empty());
    // Enter opens the listed patient on the Info page.
    xdesktop::PressKey(window, "Return");
    ASSERT_TRUE(onscreen::WaitUntil([&] { return station.Pages().find("Info") != std::string::npos; }, 180000));
    ASSERT_TRUE(station.TabTo(window, "ID"));
    const struct {
        std::string typed;
        std::string why;
    } changes[] = {
        {"CXDB.sqlite-journal", "the patient database keeps its work files beside it under such names"},
        {".vld-patient-move-9", "vld keeps its notes of ID changes and deletions under such names"},
        {"cxdb.SQLITE-WAL", "the patient database keeps its work files beside it under such names"},
    };
    std::string boxes;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.typed);
        xdesktop::PressKey(window, "ctrl+a");
        ASSERT_TRUE(station.Type(window, c.typed));
        ASSERT_TRUE(station.PressTaken(window, "Tab"));
        boxes += Refused(c.typed, c.why);
        ASSERT_NO_FATAL_FAILURE(AwaitBoxes(station, boxes));
        ASSERT_TRUE(station.TabBackTo(window, "ID"));
    }
    EXPECT_EQ(station.Stop(), 0);
    EXPECT_EQ(Folders(dataPath), std::vector<std::string>{"0003"});
    EXPECT_EQ(ReadWholeFile(dataPath + "0003/Upper210524000000-00.ply"), "model of 0003");
    EXPECT_EQ(Ids(dataPath), std::vector<std::string>{"0003"});
    EXPECT_EQ(TPatientINI(dataPath + "0003/").ID, "0003");
}

// Archives whose ID is the name of the database's journal or of vld's note,
// handed to vld with -Import: each is refused before its series dialog
// opens, and the data path and the database stay as they were.
TEST_F(DataPathNamesProgram, AnArchiveWhoseIdIsANameTheDataPathKeepsIsRefusedBeforeAnyDialog)
{
    for (const std::string id : {"CXDB.sqlite-journal", ".VLD-PATIENT-MOVE-7"}) {
        SCOPED_TRACE(id);
        Workstation station("");
        const std::string dataPath = Configure(station);
        ::mkdir(dataPath.c_str(), 0777);
        Patient(dataPath, dataPath, "0003", "Ann", "Lee");
        const std::string patient = station.Home() + "/source";
        ::mkdir(patient.c_str(), 0777);
        exportfixture::MakePatient(patient);
        {
            TPatientINI ini(patient);
            ini.ID = id;
            ini.Save();
        }
        const std::string archive = station.Home() + "/patient.vld";
        MeshCheckMode skip = 2;
        ExportPatientDirectory(patient, {exportfixture::FirstDay(), exportfixture::SecondDay()},
                               ExportCategorySet(), archive, &skip, false, nullptr, 0.0, nullptr);
        const std::string clicks = station.Home() + "/clicks.log";
        const ScopedEnv script("VLD_TEST_CLICKS", "ImportSeriesDialog.ImportButton;ImportErrorDialog.CloseButton");
        const ScopedEnv clickLog("VLD_TEST_CLICK_LOG", clicks);
        station.Launch({"-Import", QString::fromStdString(archive)});
        ASSERT_TRUE(onscreen::WaitUntil(
            [&] { return ReadWholeFile(clicks).find("ImportErrorDialog.CloseButton") != std::string::npos; }, 300000))
            << "the import's results never showed; clicks:\n" << ReadWholeFile(clicks) << "boxes:\n" << station.Boxes();
        EXPECT_EQ(station.Stop(), 0);
        EXPECT_EQ(ReadWholeFile(clicks), "ImportErrorDialog.CloseButton\n") << "a dialog of the archive opened";
        EXPECT_EQ(Folders(dataPath), std::vector<std::string>{"0003"});
        EXPECT_EQ(Ids(dataPath), std::vector<std::string>{"0003"});
    }
}

// A patient whose record holds "q?" (typed into the database by another
// program, as a held ID may be) and whose folder is still to be made: the
// archive of that patient, handed to vld with -Import, goes into that
// patient, as it does once the folder is there, and the record keeps its ID.
TEST_F(DataPathNamesProgram, AnArchiveOfAPatientWithARecordButNoFolderYetKeepsItsId)
{
    Workstation station("");
    const std::string database = station.Home() + "/db/";
    const std::string dataPath = Configure(station, database);
    ::mkdir(dataPath.c_str(), 0777);
    ::mkdir(database.c_str(), 0777);
    PatientDatabase::Open(database)->SaveImportedPatient(0, "q?", PatientRecord());
    const std::string patient = station.Home() + "/source";
    ::mkdir(patient.c_str(), 0777);
    exportfixture::MakePatient(patient);
    {
        TPatientINI ini(patient);
        ini.ID = "q?";
        ini.Save();
    }
    const std::string archive = station.Home() + "/patient.vld";
    MeshCheckMode skip = 2;
    ExportPatientDirectory(patient, {exportfixture::FirstDay(), exportfixture::SecondDay()}, ExportCategorySet(),
                           archive, &skip, false, nullptr, 0.0, nullptr);
    const std::string clicks = station.Home() + "/clicks.log";
    const ScopedEnv script("VLD_TEST_CLICKS", "ImportSeriesDialog.ImportButton;ImportErrorDialog.CloseButton");
    const ScopedEnv clickLog("VLD_TEST_CLICK_LOG", clicks);
    station.Launch({"-Import", QString::fromStdString(archive)});
    ASSERT_TRUE(onscreen::WaitUntil(
        [&] { return ReadWholeFile(clicks).find("ImportErrorDialog.CloseButton") != std::string::npos; }, 300000))
        << "the import's results never showed; clicks:\n" << ReadWholeFile(clicks) << "boxes:\n" << station.Boxes();
    EXPECT_EQ(station.Stop(), 0);
    EXPECT_EQ(ReadWholeFile(clicks), "ImportSeriesDialog.ImportButton\nImportErrorDialog.CloseButton\n");
    EXPECT_EQ(station.Boxes(), "");
    EXPECT_EQ(Folders(dataPath), std::vector<std::string>{"q?"});
    EXPECT_TRUE(platform::IsRegularFile(dataPath + "q?/Lower210525000000-00.ply"));
    EXPECT_EQ(TPatientINI(dataPath + "q?/").ID, "q?");
    EXPECT_EQ(Ids(database), std::vector<std::string>{"q?"});
}

// A folder named as vld's note of an ID change (".vld-patient-move-7", made
// by an older version for an archive of that ID) lies in the data path. The
// Delete of Ann Lee, another patient, asks and then moves her folder into
// "Deleted Patients" as always; no box says her folder is being changed, and
// the stray folder stays as it is.
TEST_F(DataPathNamesProgram, AFolderNamedAsANoteHoldsUpNoOtherPatientsDelete)
{
    Workstation station("");
    const std::string database = station.Home() + "/db/";
    const std::string dataPath = Configure(station, database);
    ::mkdir(dataPath.c_str(), 0777);
    ::mkdir(database.c_str(), 0777);
    Patient(database, dataPath, "0003", "Ann", "Lee");
    const std::string stray = dataPath + ".vld-patient-move-7";
    ::mkdir(stray.c_str(), 0777);
    {
        TPatientINI ini(stray + "/");
        ini.ID = ".vld-patient-move-7";
        ini.Save();
    }
    const std::string strayIni = ReadWholeFile(stray + "/File.INI");
    {
        // Delete on the Lookup page, where the list starts on Ann Lee; the
        // question is answered with its default, Yes.
        const ScopedEnv clicks("VLD_TEST_CLICKS", "AppCX.DelPatient");
        ASSERT_FALSE(station.Start().empty());
    }
    ASSERT_TRUE(onscreen::WaitUntil([&] { return platform::IsFolder(dataPath + "Deleted Patients/0003"); }, 180000))
        << "boxes:\n" << station.Boxes();
    ASSERT_TRUE(onscreen::WaitUntil([&] { return Ids(database).empty(); }, 180000)) << "boxes:\n" << station.Boxes();
    EXPECT_EQ(station.Stop(), 0);
    EXPECT_EQ(station.Boxes(),
              std::string(Caption) + "Warning\tYesNo\tAre you sure you want to delete patient #0003?\n");
    EXPECT_EQ(ReadWholeFile(dataPath + "Deleted Patients/0003/Upper210524000000-00.ply"), "model of 0003");
    EXPECT_EQ(FolderEntryNames(dataPath), (std::vector<std::string>{".vld-patient-move-7", "Deleted Patients"}));
    EXPECT_EQ(ReadWholeFile(stray + "/File.INI"), strayIni);
}

#ifdef VLD3D_PROGRAM
// "3D Models" on a patient whose ID holds a double quote (typed into the
// database by another program, as a held ID may be), or begins with "-":
// the 3D program opens that patient's folder (it fills in the practice name
// of the "File.INI" it opens, and its window names the patient), not the
// neighbour whose ID a misread command line would give.
TEST_F(DataPathNamesProgram, ThreeDModelsOpensThePatientWhoseIdHoldsAQuoteOrALeadingDash)
{
    const struct {
        std::string id;
        std::string neighbour; // what a command line read with its quotes would name
    } cases[] = {
        {"d\"q", "dq"},
        {"-x", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Workstation station("");
        const std::string database = station.Home() + "/db/";
        const std::string dataPath = Configure(station, database);
        ::mkdir(dataPath.c_str(), 0777);
        ::mkdir(database.c_str(), 0777);
        {
            const ScopedEnv home("HOME", station.Home());
            const ScopedEnv dataHome("XDG_DATA_HOME", station.Home() + "/data");
            const ScopedEnv configHome("XDG_CONFIG_HOME", station.Home() + "/config");
            ConfigureSampleDataPath(dataPath);
        }
        Configure(station, database);
        // The patient is listed first (by last name); each has a series, so
        // the 3D program shows the models at once.
        const struct {
            std::string id, first, last;
        } patients[] = {{c.id, "Dee", "Aquote"}, {c.neighbour, "Dee", "Plain"}};
        for (const auto& p : patients) {
            PatientRecord fields;
            fields.Set("FName", p.first);
            fields.Set("LName", p.last);
            PatientDatabase::Open(database)->SaveImportedPatient(0, p.id, fields);
            MakeSamplePatient(dataPath, p.id);
            TPatientINI ini(dataPath + p.id + "/");
            ini.ID = p.id;
            ini.FirstName = p.first;
            ini.LastName = p.last;
            ini.PracticeName.clear();
            ini.Save();
        }
        const std::string closeFile = station.Home() + "/close";
        const auto opened = [&](const std::string& id) {
            return TPatientINI(dataPath + id + "/").PracticeName == ExamineePracticeName;
        };
        {
            const ScopedEnv clicks("VLD_TEST_CLICKS", "AppCX.TB3DModeling");
            const ScopedEnv close("VLD_TEST_CLOSE_FILE", closeFile);
            ASSERT_FALSE(station.Start().empty());
        }
        // The 3D program starts its views first: minutes on a busy machine.
        ASSERT_TRUE(onscreen::WaitUntil([&] { return opened(c.id) || opened(c.neighbour); }, 300000))
            << "the 3D program opened no patient; boxes:\n" << station.Boxes();
        // The title as the X server's tools print it: a quote or backslash escaped.
        std::string shown = "Dee Aquote (";
        for (const char ch : c.id)
            shown += (ch == '"' || ch == '\\' ? std::string("\\") : std::string()) + ch;
        shown += ")";
        std::string windows;
        EXPECT_TRUE(onscreen::WaitUntil(
            [&] { return !(windows = xdesktop::Output("xdotool", {"search", "--name", "^Dee "})).empty(); }, 180000));
        std::string titles;
        for (const std::string& w : xdesktop::Words(windows))
            titles += xdesktop::Title(w, "_NET_WM_NAME") + "\n";
        EXPECT_NE(titles.find(shown), std::string::npos) << titles;
        EXPECT_EQ(titles.find("Dee Plain"), std::string::npos) << titles;
        EXPECT_TRUE(opened(c.id));
        EXPECT_FALSE(opened(c.neighbour)) << "the neighbour's folder was opened";
        // Both programs close their windows, as the person would.
        WriteWholeFile(closeFile, "");
        EXPECT_EQ(station.Ended(), 0);
        EXPECT_TRUE(onscreen::WaitUntil(
            [&] { return xdesktop::Output("xdotool", {"search", "--name", "^Dee "}).empty(); }, 180000))
            << "the 3D program did not close";
        EXPECT_EQ(station.Boxes(), "");
    }
}
#endif
