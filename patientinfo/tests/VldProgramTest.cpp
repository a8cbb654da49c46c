// The built program as a user runs it: a private home, the message-box log,
// its database and data folders, and the command channel.
#include <gtest/gtest.h>

#include <algorithm>

#include <QFile>
#include <QProcess>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

#ifdef VLD_HAVE_CHANNEL_WRITER
#include "WindowTestSetup.h"
#include "app3d/CommandChannel.h"
#endif
#include "patientinfo/CommandChannel.h"
#include "patientinfo/PatientDatabase.h"
#include "patientinfo/PatientRecord.h"
#include "patientstore/Patini.h"
#include "patientstore/PatientExport.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/tests/ExportFixtures.h"
#include "patientstore/tests/LeftOverChange.h"
#include "platform/FileNames.h"
#include "platform/LocalWindow.h"
#include "platform/Registry.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/PostgresServerEnvironment.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TestHome.h"
#include "platform/tests/TypedKeys.h"
#include "platform/tests/XDesktop.h"
#include "Workstation.h"

namespace {

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// The user's part in an archive import: every series of the series dialog,
// then the import-result dialog closed.
const char* const ImportClicks = "ImportSeriesDialog.ImportButton;ImportErrorDialog.CloseButton";
const char* const ReportClosed = "ImportErrorDialog.CloseButton";

// A home of its own with "CX.ini" naming a data path and a database folder.
class VldRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        windowtest::PrepareApplication(); // the waits pump its events
        dataPath_ = home_.Root() + "/data/patients/";
        dbFolder_ = home_.Root() + "/db/";
        ::mkdir((home_.Root() + "/data").c_str(), 0777);
        ::mkdir(dataPath_.c_str(), 0777);
        ::mkdir((home_.Root() + "/data/Calyxa 3D").c_str(), 0777);
        WriteWholeFile(home_.Root() + "/data/Calyxa 3D/CX.ini",
                       "[Main]\r\nDataPath=" + dataPath_ + "\r\nDataBase=" + dbFolder_ + "\r\n");
    }
    void TearDown() override
    {
        if (process_.state() != QProcess::NotRunning) {
            // The program and what it started end with the test.
            testwatch::KillTree(pid_t(process_.processId()));
            process_.waitForFinished(5000);
        }
    }

    // Starts the program; clicks answers its dialogs (see general/TestHooks.h).
    // Types text into a box of the window; true once the program has taken it.
    bool Type(const std::string& window, const std::string& text)
    {
        return typedkeys::TypeText(window, text, home_.Root() + "/keys.log");
    }
    // Moves the keyboard focus on with Tab until the widget of that object name has it.
    bool TabTo(const std::string& window, const std::string& name)
    {
        return typedkeys::TabTo(window, name, home_.Root() + "/keys.log", home_.Root() + "/focus.log");
    }
    void Start(const QStringList& args, const char* clicks = "")
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VLD_MESSAGEBOX_LOG", QString::fromStdString(BoxLog()));
        env.insert("VLD_PAGE_LOG", QString::fromStdString(PageLog()));
        env.insert("VLD_TEST_CLICKS", clicks);
        env.insert("VLD_TEST_CLICK_LOG", QString::fromStdString(ClickLog()));
        env.insert("VLD_TEST_KEY_LOG", QString::fromStdString(home_.Root() + "/keys.log"));
        env.insert("VLD_TEST_FOCUS_LOG", QString::fromStdString(home_.Root() + "/focus.log"));
        ::unlink((home_.Root() + "/focus.log").c_str()); // where the last run's focus was is no guide
        // Under a display server the program runs as a user sees it.
        if (env.contains("DISPLAY"))
            env.remove("QT_QPA_PLATFORM");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(VLD_PROGRAM, args);
        ASSERT_TRUE(process_.waitForStarted(10000));
    }
    // Waits until the window answers the lookup under its class name.
    void WaitUntilReady() { ASSERT_TRUE(WaitFor([] { return platform::FindWindowByClass("TAppCX", 200); })); }
    // Waits until the window takes keys (see ReadyWindow); its X id, "" when it never does.
    std::string ReadyWindow() { return ::ReadyWindow(process_.processId(), [this] { return Pages(); }); }
    // Ends the program as a session end does; its exit code.
    int Stop()
    {
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        EXPECT_TRUE(process_.waitForFinished(20000));
        return process_.exitCode();
    }

    std::string BoxLog() const { return home_.Root() + "/boxes.log"; }
    std::string PageLog() const { return home_.Root() + "/pages.log"; }
    std::string ClickLog() const { return home_.Root() + "/clicks.log"; }
    std::string Boxes() const { return ReadWholeFile(BoxLog()); }
    std::string Pages() const { return ReadWholeFile(PageLog()); }
    std::string Clicks() const { return ReadWholeFile(ClickLog()); }
    // Waits until the import has shown its result and the user closed it.
    void WaitForImportReport()
    {
        // An import unpacks and checks every model: minutes on a busy machine.
        ASSERT_TRUE(WaitFor([&] { return Clicks().find(ReportClosed) != std::string::npos; }, 300000))
            << "clicks:\n" << Clicks() << "boxes:\n" << Boxes();
    }
    std::unique_ptr<PatientDatabase> Store() const { return PatientDatabase::Open(dbFolder_); }
    // Points "DataBase" at another setting (a server URI).
    void UseDatabase(const std::string& setting)
    {
        dbFolder_ = setting;
        WriteWholeFile(home_.Root() + "/data/Calyxa 3D/CX.ini",
                       "[Main]\r\nDataPath=" + dataPath_ + "\r\nDataBase=" + setting + "\r\n");
    }
    long long Count(const std::string& where)
    {
        return Store()->Db().Query("SELECT COUNT(*) FROM Patient WHERE " + where).Rows[0][0].AsInteger();
    }

    // An archive made by the store's export from a patient with this ID.
    std::string MakeArchive(const std::string& id)
    {
        const std::string patient = home_.Root() + "/source-" + std::to_string(++archives_);
        ::mkdir(patient.c_str(), 0777);
        exportfixture::MakePatient(patient);
        TPatientINI ini(patient);
        ini.ID = id;
        ini.Save();
        const std::string archive = home_.Root() + "/patient-" + std::to_string(archives_) + ".vld";
        MeshCheckMode mode = 2;
        ExportPatientDirectory(patient, {exportfixture::FirstDay(), exportfixture::SecondDay()}, ExportCategorySet(),
                               archive, &mode, false, nullptr, 0.0, nullptr);
        return archive;
    }

    // Archives whose IDs only look like a patient's, imported with the built
    // program into a database of setting: each goes into that patient, its
    // record and folder, without a question; nothing is left for the next
    // start. A patient "İ1" and an archive "i1" (one ID to a server whose
    // locale folds the dotted I, two to the programs) end as two patients,
    // each with its own folder, without a word.
    void ImportLookalikes(const std::string& setting)
    {
        UseDatabase(setting);
        const struct {
            std::string stored;  // the patient of the database, with a folder
            std::string archive; // the ID the archive names
        } cases[] = {
            {"000321", "\xEF\xBB\xBF" "000321"},                  // U+FEFF before it
            {"000322", "\xE2\x80\x8B" "000322"},                  // U+200B before it
            {"\xC3\x84" "1", "A\xCC\x88" "1"},                    // Ä1, A + U+0308
            {"\xCE\xA3\xCE\x91" "3", "\xCF\x82\xCE\xB1" "3"}, // ΣΑ3, ςα3
            {"\xCE\x91\xCE\xA3" "1", "\xCE\xB1\xCF\x83" "1"}, // ΑΣ1, ασ1
            {"\xC5\xBF" "1", "S1"},                                 // ſ1
            {"\xC2\xB5" "1", "\xCE\xBC" "1"},                     // µ1 (micro), μ1 (mu)
        };
        std::vector<std::string> stored;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.stored);
            const std::string archive = MakeArchive(c.archive);
            PatientRecord fields;
            fields.Set("FName", TPatientINI(home_.Root() + "/source-" + std::to_string(archives_)).FirstName);
            fields.Set("LName", TPatientINI(home_.Root() + "/source-" + std::to_string(archives_)).LastName);
            Store()->SaveImportedPatient(0, c.stored, fields);
            ::mkdir((dataPath_ + c.stored).c_str(), 0777);
            stored.push_back(c.stored);
            ::unlink(ClickLog().c_str());
            Start({"-Import", QString::fromStdString(archive)}, ImportClicks);
            ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
            EXPECT_EQ(Stop(), 0);
            EXPECT_EQ(Clicks(), "ImportSeriesDialog.ImportButton\nImportErrorDialog.CloseButton\n");
            EXPECT_EQ(Boxes(), "");
            const auto rows = Store()->PatientsWithID(c.stored);
            ASSERT_EQ(rows.Rows.size(), 1u);
            EXPECT_EQ(rows.Value(0, "ID").AsString(), c.stored);
            EXPECT_TRUE(platform::IsRegularFile(dataPath_ + c.stored + "/Lower210525000000-00.ply"));
            EXPECT_FALSE(platform::IsRegularFile(dataPath_ + c.stored + "/.KOBLEX-Import"));
        }
        EXPECT_EQ(Count("1 = 1"), 7);

        const std::string dotted = "\xC4\xB0" "1"; // İ1
        Store()->SaveImportedPatient(0, dotted, {});
        ::mkdir((dataPath_ + dotted).c_str(), 0777);
        stored.push_back(dotted);
        const std::string archive = MakeArchive("i1");
        ::unlink(ClickLog().c_str());
        Start({"-Import", QString::fromStdString(archive)}, ImportClicks);
        ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
        EXPECT_EQ(Stop(), 0);
        EXPECT_EQ(Clicks(), "ImportSeriesDialog.ImportButton\nImportErrorDialog.CloseButton\n");
        EXPECT_EQ(Boxes(), "");
        stored.push_back("i1");
        EXPECT_EQ(Count("1 = 1"), 9);
        ASSERT_EQ(Store()->PatientsWithID("i1").Rows.size(), 1u);
        EXPECT_EQ(Store()->PatientsWithID("i1").Value(0, "ID").AsString(), "i1");
        EXPECT_TRUE(platform::IsRegularFile(dataPath_ + "i1/Lower210525000000-00.ply"));
        EXPECT_FALSE(platform::IsRegularFile(dataPath_ + "i1/.KOBLEX-Import"));
        EXPECT_FALSE(platform::IsRegularFile(dataPath_ + dotted + "/Lower210525000000-00.ply"));
        const std::string log = ReadWholeFile(home_.Root() + "/state/Calyxa 3D/vld.log");
        EXPECT_EQ(log.find("Refused"), std::string::npos) << log;

        // No second folder of any patient; the next start has nothing to say.
        std::vector<std::string> folders = FolderEntryNames(dataPath_);
        std::sort(folders.begin(), folders.end());
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(folders, stored);
        Start({});
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        EXPECT_EQ(Stop(), 0);
        EXPECT_EQ(Boxes(), "");
        EXPECT_EQ(Count("1 = 1"), 9);
    }

    TestHome home_{TestHome::Folders::Settings};
    std::string dataPath_;
    std::string dbFolder_;
    QProcess process_;
    int archives_ = 0;
};

} // namespace

TEST_F(VldRun, NewStartsOnTheInfoPageWithAPlaceholderThatClosingRemoves)
{
    Start({"-New"});
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    EXPECT_TRUE(WaitFor([&] { return Pages().find("Info") != std::string::npos; }));
    EXPECT_EQ(Count("ID = 'Auto Number'"), 1);
    EXPECT_TRUE(Store()->ListPatients({}).Rows.empty()) << "the list shows the placeholder";
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Count("1 = 1"), 0);
    EXPECT_EQ(Boxes(), "");
    // The lower-case switch is a plain start.
    Start({"-new"});
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Pages().find("Info"), Pages().rfind("Info")) << Pages();
}

TEST_F(VldRun, ADatabaseWithoutThePatientTableEndsTheStartWithItsError)
{
    ::mkdir(dbFolder_.c_str(), 0777);
    platform::Database::Open(PatientDatabase::DatabaseFileOf(dbFolder_))
        ->Execute("CREATE TABLE Storage (Type1 INTEGER, Text TEXT)");
    Start({});
    ASSERT_TRUE(process_.waitForFinished(120000));
    EXPECT_EQ(process_.exitCode(), 0);
    EXPECT_NE(Boxes().find("Error\tOK\tTable does not exist."), std::string::npos) << Boxes();
}

TEST_F(VldRun, ImportOfARealArchiveAddsThePatientAndItsSeries)
{
    const std::string archive = MakeArchive("1234");
    Start({"-Import", QString::fromStdString(archive)}, ImportClicks);
    ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Clicks(), "ImportSeriesDialog.ImportButton\nImportErrorDialog.CloseButton\n");
    EXPECT_EQ(Boxes(), "");
    const auto list = Store()->ListPatients({});
    ASSERT_EQ(list.Rows.size(), 1u);
    EXPECT_EQ(list.Value(0, "ID").AsString(), "1234");
    const std::string folder = dataPath_ + "1234/";
    EXPECT_TRUE(platform::IsRegularFile(folder + "Upper210524000000-96.ply"));
    EXPECT_TRUE(platform::IsRegularFile(folder + "Lower210524000000-00.ply"));
    EXPECT_TRUE(platform::IsRegularFile(folder + "Lower210525000000-00.ply"));
    EXPECT_EQ(TPatientINI(folder).ID, "1234");
}

namespace {

// Every file of the folder (not hidden ones alone) with its bytes.
std::map<std::string, std::string> FolderBytes(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : FolderEntryNames(folder))
        files[name] = ReadWholeFile(folder + "/" + name);
    return files;
}

void Run7za(const QStringList& args, const std::string& folder = std::string())
{
    QProcess archiver;
    if (!folder.empty())
        archiver.setWorkingDirectory(QString::fromStdString(folder));
    archiver.start("7za", args);
    ASSERT_TRUE(archiver.waitForFinished(300000));
    ASSERT_EQ(archiver.exitCode(), 0) << archiver.readAll().toStdString();
}

} // namespace

// Archives made by another hand from this patient's own archive, imported
// into the same patient: one that carries a change of the store (its
// journal, with what the next opener would carry out, and its staging
// folder), and one whose series has its upper and lower models left out.
// Neither changes a byte of the patient's folder, and neither is called a
// success.
TEST_F(VldRun, AnArchiveThatCarriesAChangeOrLacksModelsLeavesThePatientAsItWas)
{
    const std::string archive = MakeArchive("1234");
    Start({"-Import", QString::fromStdString(archive)}, ImportClicks);
    ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
    EXPECT_EQ(Stop(), 0);
    const std::string folder = dataPath_ + "1234";
    const auto patient = FolderBytes(folder);
    ASSERT_EQ(patient.count("Upper210524000000-96.ply"), 1u);

    // The journal removes the patient's models and record; the store made it.
    const std::string stage = home_.Root() + "/stage";
    ::mkdir(stage.c_str(), 0777);
    ASSERT_NO_FATAL_FAILURE(Run7za({"e", QString::fromStdString("-o" + stage), "-y", QString::fromStdString(archive)}));
    const std::vector<std::string> left =
        LeaveKilledRemoval(stage, {"Upper210524000000-96.ply", "Lower210524000000-00.ply", "File.INI"});
    ASSERT_EQ(left.size(), 3u); // the journal, the staging folder and its lock
    const std::string journalled = home_.Root() + "/journalled.vld";
    QStringList members;
    for (const std::string& name : FolderEntryNames(stage))
        members << QString::fromStdString(name);
    ASSERT_NO_FATAL_FAILURE(Run7za(QStringList{"a", "-t7z", QString::fromStdString(journalled)} + members, stage));

    // The same archive with the first series' upper and lower models left out.
    const std::string partial = home_.Root() + "/partial.vld";
    ASSERT_NO_FATAL_FAILURE(Run7za({"a", "-t7z", QString::fromStdString(partial), "-x!.KOBLEX-*", "*"}, stage));
    ASSERT_NO_FATAL_FAILURE(Run7za({"d", QString::fromStdString(partial), "Upper210524000000-96.ply",
                                    "Lower210524000000-00.ply", "Lower210525000000-00.ply"}));

    const std::string log = home_.Root() + "/state/Calyxa 3D/vld.log";
    const struct {
        std::string archive;
        std::string clicks;     // the dialogs the import came to
        std::string boxes;      // what the message boxes asked
        std::string refusal;    // the archive's row, as the log keeps it
    } cases[] = {
        {journalled, "ImportErrorDialog.CloseButton\n", "",
         "The patient archive \"journalled.vld\" cannot be imported because it holds a name that this program "
         "keeps for its own work files: \".KOBLEX-"},
        {partial, "ImportSeriesDialog.ImportButton\nImportErrorDialog.CloseButton\n",
         // answered with its default button, Yes (the log writes the line break as "\r\n")
         "\tWarning\tYesNo\tThe series Final (5/24/2021) already exists.\\r\\nDo you want to replace it?",
         "The series Final (5/24/2021) was not imported because its model files \"Upper210524000000-96.ply\" and "
         "\"Lower210524000000-00.ply\" are missing from the archive.\n"},
    };
    for (const auto& c : cases) {
        ::unlink(ClickLog().c_str());
        ::unlink(BoxLog().c_str());
        Start({"-Import", QString::fromStdString(c.archive)}, ImportClicks);
        ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
        EXPECT_EQ(Stop(), 0);
        EXPECT_EQ(Clicks(), c.clicks) << c.archive;
        EXPECT_NE(Boxes().find(c.boxes), std::string::npos) << Boxes();
        EXPECT_NE(ReadWholeFile(log).find("Refused \"" + c.archive + "\": " + c.refusal), std::string::npos)
            << ReadWholeFile(log);
        EXPECT_TRUE(FolderBytes(folder) == patient) << c.archive;
        EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"1234"});
    }
}

// The patient 1234's own archive changed by hand with 7za: every file of one
// arch of 24 May left out, or only its meshes (its texture and settings
// stay), imported with vld into the patient (Yes, the default, to each
// "already exists" question). A series that lacks an arch the patient's
// series of that day has is left out with the model named, and the
// patient's files of that day stay byte for byte; on a day the patient has
// not, the other arch comes in alone and nothing is refused.
TEST_F(VldRun, AnArchiveThatLacksAnArchNeverTakesThePatients)
{
    const std::string made = MakeArchive("1234");
    const std::string folder = dataPath_ + "1234";
    const std::string log = home_.Root() + "/state/Calyxa 3D/vld.log";
    ::mkdir(dbFolder_.c_str(), 0777);
    {
        ::mkdir(folder.c_str(), 0777);
        exportfixture::MakePatient(folder);
        PatientRecord fields;
        FillRecordFromFolderIni(TPatientINI(folder), fields);
        Store()->SaveImportedPatient(0, "1234", fields);
    }
    const auto patient = FolderBytes(folder);
    const struct {
        const char* kind;
        const char* model; // the model the patient's series shows
        bool meshesOnly;   // 7za d "<kind>210524*.ply" instead of "<kind>210524*"
        bool patientHasDay;
    } cases[] = {
        {"Upper", "Upper210524000000-96.ply", false, true}, {"Upper", "Upper210524000000-96.ply", false, false},
        {"Upper", "Upper210524000000-96.ply", true, true},  {"Upper", "Upper210524000000-96.ply", true, false},
        {"Lower", "Lower210524000000-00.ply", false, true}, {"Lower", "Lower210524000000-00.ply", false, false},
        {"Lower", "Lower210524000000-00.ply", true, true},  {"Lower", "Lower210524000000-00.ply", true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string deleted = c.kind + std::string("210524") + (c.meshesOnly ? "*.ply" : "*");
        SCOPED_TRACE(deleted + (c.patientHasDay ? ", a day the patient has" : ", a day the patient has not"));
        const std::string archive = home_.Root() + "/1234-" + std::to_string(++n) + ".vld";
        WriteWholeFile(archive, ReadWholeFile(made));
        ASSERT_TRUE(exportfixture::DeleteFromArchive(archive, {deleted}));
        // The patient's folder as the store made it, without the series of
        // 24 May when it has not that day.
        std::map<std::string, std::string> before;
        for (const std::string& name : FolderEntryNames(folder))
            ::unlink((folder + "/" + name).c_str());
        for (const auto& [name, bytes] : patient)
            if (c.patientHasDay || name.find("210524") == std::string::npos)
                WriteWholeFile(folder + "/" + (before[name] = name), bytes);
        if (!c.patientHasDay)
            WriteSeriesNames(folder, {SeriesInfo("", exportfixture::SecondDay())});

        ::unlink(ClickLog().c_str());
        ::unlink(BoxLog().c_str());
        Start({"-Import", QString::fromStdString(archive)}, ImportClicks);
        ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
        EXPECT_EQ(Stop(), 0);
        EXPECT_EQ(Clicks(), "ImportSeriesDialog.ImportButton\nImportErrorDialog.CloseButton\n");
        const std::string refused = "Refused \"" + archive + "\": ";
        const auto after = FolderBytes(folder);
        if (c.patientHasDay || c.meshesOnly) {
            EXPECT_NE(ReadWholeFile(log).find(refused + "The series Final (5/24/2021) was not imported because its "
                                                        "model file \"" + c.model + "\" is missing from the archive.  "
                                                        "The other chosen series were imported.\n"),
                      std::string::npos)
                << ReadWholeFile(log);
            for (const auto& [name, bytes] : after) {
                if (name.find("210524") != std::string::npos) {
                    EXPECT_TRUE(patient.count(name) && bytes == patient.at(name) && before.count(name)) << name;
                }
            }
            for (const auto& [name, bytes] : before)
                EXPECT_TRUE(name.find("210524") == std::string::npos || after.count(name)) << name;
        } else {
            EXPECT_EQ(ReadWholeFile(log).find(refused), std::string::npos) << ReadWholeFile(log);
            const std::string other = std::string(c.kind) == "Upper" ? "Lower" : "Upper";
            EXPECT_EQ(after.count(other + (other == "Upper" ? "210524000000-96.ply" : "210524000000-00.ply")), 1u);
            EXPECT_EQ(after.count("FaceRL210524000000-00.ply"), 1u);
            for (const auto& [name, bytes] : after)
                EXPECT_NE(name.rfind(c.kind + std::string("210524"), 0), 0u) << name;
        }
        EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"1234"});
        EXPECT_EQ(Count("1 = 1"), 1);
    }
}

// The data path holds the folder 888888 of a whole patient that no record of
// this database names (restored, or copied in). An anonymised archive of
// that ID asks before a record is made for the folder, naming the folder and
// the patient its "File.INI" names; the default, No, is the person's cancel:
// it leaves the folder and the database as they were and is no refusal.
TEST_F(VldRun, AnArchiveNeverTakesAFolderNoRecordNamesUnasked)
{
    const std::string folder = dataPath_ + "888888";
    ::mkdir(folder.c_str(), 0777);
    exportfixture::MakePatient(folder);
    {
        TPatientINI ini(folder);
        ini.ID = "888888";
        ini.FirstName = "Sample";
        ini.LastName = "Patient";
        ini.BirthDate = platform::EncodeDate(2010, 6, 15);
        ini.Save();
    }
    const auto before = FolderBytes(folder);
    const std::string archive = MakeArchive("888888");
    Start({"-Import", QString::fromStdString(archive)}, ImportClicks);
    ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
    EXPECT_EQ(Stop(), 0);
    EXPECT_NE(Boxes().find("\tWarning\tYesNo\tThe folder " + folder + " is already in the data path.  Its "
                           "\"File.INI\" names the patient Sample Patient (888888).  No patient of this database "
                           "has the ID 888888.  Do you want to import the patient 888888 of the archive all the "
                           "same?  The patient then takes that folder and what it holds.\n"),
              std::string::npos)
        << Boxes();
    const std::string logged = ReadWholeFile(home_.Root() + "/state/Calyxa 3D/vld.log");
    EXPECT_EQ(logged.find("Refused"), std::string::npos) << logged;
    EXPECT_EQ(Clicks(), "ImportSeriesDialog.ImportButton\nImportErrorDialog.CloseButton\n");
    EXPECT_TRUE(FolderBytes(folder) == before);
    EXPECT_EQ(Count("1 = 1"), 0);
}

// An archive whose one model unpacks to more than a gigabyte of zeros is
// refused before anything is unpacked; the log says why.
TEST_F(VldRun, AnArchiveThatWouldFillTheDiskIsRefusedBeforeItIsUnpacked)
{
    const std::string stage = home_.Root() + "/stage";
    ::mkdir(stage.c_str(), 0777);
    WriteWholeFile(stage + "/File.INI", "[SectionPatientInfo]\r\nID No.=77\r\n");
    const std::string model = stage + "/Upper210524000000-00.ply";
    WriteWholeFile(model, "");
    ASSERT_EQ(::truncate(model.c_str(), (1ll << 30) + 1), 0); // sparse: no room taken
    const std::string bomb = home_.Root() + "/bomb.vld";
    QProcess archiver;
    archiver.start("7za", {"a", "-t7z", "-mx1", QString::fromStdString(bomb),
                           QString::fromStdString(stage + "/File.INI"), QString::fromStdString(model)});
    // A gigabyte to pack: seconds on an idle machine, minutes on a busy one.
    ASSERT_TRUE(archiver.waitForFinished(600000));
    ASSERT_EQ(archiver.exitCode(), 0);

    Start({"-Import", QString::fromStdString(bomb)}, ImportClicks);
    ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
    EXPECT_EQ(Stop(), 0);
    // No series dialog: the archive failed before it was unpacked.
    EXPECT_EQ(Clicks(), "ImportErrorDialog.CloseButton\n");
    EXPECT_EQ(Boxes(), "");
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{});
    const std::string logged = ReadWholeFile(home_.Root() + "/state/Calyxa 3D/vld.log");
    EXPECT_NE(logged.find("Refused \"" + bomb + "\": The patient archive \"bomb.vld\" cannot be imported because "
                          "it holds a file far too large for a patient archive: \"Upper210524000000-00.ply\" "
                          "(1025 MB).\n"),
              std::string::npos)
        << logged;
}

// Archives made by the program and changed by hand with 7za, and files of
// another kind, each imported with the built program on its own: each is
// refused before the series dialog with its reason in plain words (the
// archive's row, which the log keeps), nothing is made for it, and an
// archive with a "File.INI" of several megabytes takes no longer than that.
TEST_F(VldRun, WhatAnArchiveCannotBringIsSaidBeforeAnythingIsAsked)
{
    const std::string archive = MakeArchive("1234");
    const std::string stage = home_.Root() + "/stage";
    ::mkdir(stage.c_str(), 0777);
    ASSERT_NO_FATAL_FAILURE(Run7za({"e", QString::fromStdString("-o" + stage), "-y", QString::fromStdString(archive)}));

    // Every model left out: "File.INI" and "ModelSeriesInfo.ini" alone.
    const std::string noSeries = home_.Root() + "/no-series.vld";
    ASSERT_NO_FATAL_FAILURE(Run7za({"a", "-t7z", QString::fromStdString(noSeries), "File.INI", "ModelSeriesInfo.ini"}, stage));
    // Its "File.INI" with one line of 3 MB, as it was found in an archive from outside.
    const std::string hugeIni = home_.Root() + "/huge-ini.vld";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(archive), QString::fromStdString(hugeIni)));
    WriteWholeFile(stage + "/File.INI", ReadWholeFile(stage + "/File.INI") + "Note=" + std::string(3 << 20, 'x') + "\r\n");
    ASSERT_NO_FATAL_FAILURE(Run7za({"u", QString::fromStdString(hugeIni), "File.INI"}, stage));
    // A member renamed to 300 characters.
    const std::string longName = home_.Root() + "/long-name.vld";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(archive), QString::fromStdString(longName)));
    ASSERT_NO_FATAL_FAILURE(
        Run7za({"rn", QString::fromStdString(longName), "Lower210525000000-00.ply", QString(300, 'b')}));
    // A model format this program does not read.
    const std::string off = home_.Root() + "/cube.off";
    WriteWholeFile(off, "OFF\n8 6 0\n");

    const std::string log = home_.Root() + "/state/Calyxa 3D/vld.log";
    const struct {
        std::string file;
        std::string refusal;
    } cases[] = {
        {hugeIni, "The patient archive \"huge-ini.vld\" cannot be imported because its file \"File.INI\" is far too "
                  "large to hold the patient's information (4 MB; at most 1 MB)."},
        {longName, "The patient archive \"long-name.vld\" cannot be imported because it holds a file whose name is "
                   "longer than this system allows: \"" + std::string(60, 'b') + "\xE2\x80\xA6\"."},
        {noSeries, "The patient archive \"no-series.vld\" holds no 3D model series, so nothing was imported from it."},
        {off, "The file \"cube.off\" is neither a patient archive nor a model file this program reads (STL, PLY, "
              "OBJ)."},
    };
    for (const auto& c : cases) {
        ::unlink(ClickLog().c_str());
        Start({"-Import", QString::fromStdString(c.file)}, ImportClicks);
        ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
        EXPECT_EQ(Stop(), 0);
        EXPECT_EQ(Clicks(), std::string(ReportClosed) + "\n") << c.file;
        EXPECT_EQ(Boxes(), "");
        EXPECT_NE(ReadWholeFile(log).find("Refused \"" + c.file + "\": " + c.refusal + "\n"), std::string::npos)
            << ReadWholeFile(log);
        EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{});
        EXPECT_EQ(Count("1 = 1"), 0);
    }
}

// Cancel in the series dialog cancels that archive: nothing is made, and it
// is no refusal.
TEST_F(VldRun, CancelInTheSeriesDialogImportsNothingAndRefusesNothing)
{
    const std::string archive = MakeArchive("1234");
    Start({"-Import", QString::fromStdString(archive)}, "ImportSeriesDialog.CancelButton;ImportErrorDialog.CloseButton");
    ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Clicks(), "ImportSeriesDialog.CancelButton\nImportErrorDialog.CloseButton\n");
    EXPECT_EQ(Boxes(), "");
    EXPECT_EQ(ReadWholeFile(home_.Root() + "/state/Calyxa 3D/vld.log").find("Refused"), std::string::npos);
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{});
    EXPECT_EQ(Count("1 = 1"), 0);
}

TEST_F(VldRun, ThePatientWindowWorksOnAPostgresDatabase)
{
    REQUIRE_POSTGRES_SERVER();
    UseDatabase(PostgresServer::Shared().NewDatabase());
    const std::string archive = MakeArchive("1234");
    Start({"-Import", QString::fromStdString(archive)}, ImportClicks);
    ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Clicks(), "ImportSeriesDialog.ImportButton\nImportErrorDialog.CloseButton\n");
    EXPECT_EQ(Boxes(), "");
    EXPECT_EQ(Store()->ListPatients({}).Value(0, "ID").AsString(), "1234");
    EXPECT_TRUE(platform::IsRegularFile(dataPath_ + "1234/Lower210525000000-00.ply"));
    EXPECT_FALSE(platform::IsFolder(home_.Root() + "/db")) << "a server setting makes no folder";
}

TEST_F(VldRun, AnArchiveWhoseIdLeavesTheDataPathIsRefused)
{
    const std::string archive = MakeArchive("../x");
    Start({"-Import", QString::fromStdString(archive)}, ImportClicks);
    // The reason is the archive's row of the import results (the window tests read it).
    ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Boxes(), "");
    EXPECT_FALSE(platform::IsFolder(home_.Root() + "/data/x"));
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{});
    EXPECT_EQ(Count("1 = 1"), 0);
}

// One rule for the IDs a patient can have: an archive whose ID no new
// patient can have is refused before anything is asked, in the words vld's
// ID box uses; a patient brought in under such an ID earlier keeps it, and
// its archive goes into its folder.
TEST_F(VldRun, AnArchiveIdNoNewPatientCanHaveIsRefusedAndAPatientHoldingOneKeepsIt)
{
    const std::string log = home_.Root() + "/state/Calyxa 3D/vld.log";
    for (const char* c : {":", "/", "?"}) {
        const std::string id = std::string("a") + c + "b";
        SCOPED_TRACE(id);
        const std::string archive = MakeArchive(id);
        ::unlink(ClickLog().c_str());
        Start({"-Import", QString::fromStdString(archive)}, ImportClicks);
        ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
        EXPECT_EQ(Stop(), 0);
        EXPECT_EQ(Clicks(), std::string(ReportClosed) + "\n");
        EXPECT_EQ(Boxes(), "");
        const std::string refusal = "The patient ID \"" + id + "\" cannot name a patient folder: a folder name cannot "
                                    "hold \"" + c + "\".  The patient was not imported.";
        EXPECT_NE(ReadWholeFile(log).find("Refused \"" + archive + "\": " + refusal + "\n"), std::string::npos)
            << ReadWholeFile(log);
        EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{});
        EXPECT_EQ(Count("1 = 1"), 0);
    }

    // Ann, brought in under "a:b" by an earlier version, has her record and her folder.
    Store()->SaveImportedPatient(0, "a:b", {});
    ::mkdir((dataPath_ + "a:b").c_str(), 0777);
    const std::string archive = MakeArchive("a:b");
    ::unlink(ClickLog().c_str());
    Start({"-Import", QString::fromStdString(archive)}, ImportClicks);
    ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Clicks(), "ImportSeriesDialog.ImportButton\nImportErrorDialog.CloseButton\n");
    EXPECT_EQ(Boxes(), "");
    EXPECT_EQ(Count("ID = 'a:b'"), 1);
    EXPECT_EQ(Count("1 = 1"), 1);
    EXPECT_TRUE(platform::IsRegularFile(dataPath_ + "a:b/Lower210525000000-00.ply"));
}

// An archive's ID is compared as every path keeps it: no-break spaces
// around it and another letter case, beyond ASCII too, name the patient the
// plain ID names, and bring no question the plain ID does not.
TEST_F(VldRun, AnArchiveIdWithOtherBlanksOrInAnotherLetterCaseIsThePatientsOwn)
{
    const std::string nbsp = "\xC2\xA0";
    const struct {
        std::string stored;  // the patient of the database, with a folder
        std::string archive; // the ID the archive names
    } cases[] = {
        {"000400", nbsp + "000400" + nbsp},
        {"\xC3\xA4" "1", "\xC3\x84" "1"}, // ä1, Ä1
        {"\xC3\x84" "2", "\xC3\xA4" "2"}, // Ä2, ä2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string archive = MakeArchive(c.archive);
        // The patient as an import of the same archive with the plain ID left it.
        PatientRecord fields;
        fields.Set("FName", TPatientINI(home_.Root() + "/source-" + std::to_string(archives_)).FirstName);
        fields.Set("LName", TPatientINI(home_.Root() + "/source-" + std::to_string(archives_)).LastName);
        Store()->SaveImportedPatient(0, c.stored, fields);
        ::mkdir((dataPath_ + c.stored).c_str(), 0777);
        ::unlink(ClickLog().c_str());
        Start({"-Import", QString::fromStdString(archive)}, ImportClicks);
        ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
        EXPECT_EQ(Stop(), 0);
        EXPECT_EQ(Clicks(), "ImportSeriesDialog.ImportButton\nImportErrorDialog.CloseButton\n");
        EXPECT_EQ(Boxes(), "");
        EXPECT_EQ(Store()->PatientsWithID(c.stored).Rows.size(), 1u);
        EXPECT_EQ(Store()->PatientsWithID(c.stored).Value(0, "ID").AsString(), c.stored);
        EXPECT_TRUE(platform::IsRegularFile(dataPath_ + c.stored + "/Lower210525000000-00.ply"));
    }
    EXPECT_EQ(Count("1 = 1"), 3);
    std::vector<std::string> folders = FolderEntryNames(dataPath_);
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"000400", "\xC3\x84" "2", "\xC3\xA4" "1"}));
}

TEST_F(VldRun, AnOpenCommandLeftByThe3DProgramIsCarriedOut)
{
    Start({"-New"});
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    ASSERT_TRUE(WaitFor([&] { return Pages().find("Info") != std::string::npos; }));
#ifdef VLD_HAVE_CHANNEL_WRITER
    // The 3D program's own writer: the value, then the window brought up.
    ASSERT_EQ(SendCommandToPatientInfo(PatientInfoCommand::Open), CommandDelivery::WindowFound);
#else
    {
        // What the 3D program's writer leaves before it brings the window up.
        platform::Registry registry(platform::RegistryHive::CurrentUser);
        registry.OpenKey("\\Software\\Fennimore Video\\CXD", true);
        registry.WriteString("Command", "Open");
    }
    ASSERT_TRUE(platform::ActivateWindowByClass("TAppCX", 60000));
#endif
    EXPECT_TRUE(WaitFor([&] {
        platform::Registry registry(platform::RegistryHive::CurrentUser);
        registry.OpenKey("\\Software\\Fennimore Video\\CXD", true);
        return !registry.ValueExists("Command");
    }));
    EXPECT_TRUE(WaitFor([&] {
        const std::string pages = Pages();
        return pages.find("Lookup", pages.find("Info")) != std::string::npos;
    })) << Pages();
    EXPECT_EQ(Stop(), 0);
}

#ifdef VLD_HAVE_CHANNEL_WRITER
TEST_F(VldRun, AnImportCommandFromThe3DProgramImportsItsArchive)
{
    const std::string archive = MakeArchive("4321");
    Start({"0"}, ImportClicks);
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    ASSERT_EQ(SendCommandToPatientInfo(PatientInfoCommand::Import, archive), CommandDelivery::WindowFound);
    ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Boxes(), "");
    EXPECT_EQ(Store()->ListPatients({}).Value(0, "ID").AsString(), "4321");
    EXPECT_TRUE(platform::IsRegularFile(dataPath_ + "4321/Lower210525000000-00.ply"));
}
#endif

namespace {

// What the 3D program leaves in the command channel, and the window brought up.
void LeaveCommand(const std::string& command, const std::string* importFile = nullptr)
{
    {
        platform::Registry registry(platform::RegistryHive::CurrentUser);
        registry.OpenKey(cxchannel::CommandChannelKey, true);
        if (importFile)
            registry.WriteString(cxchannel::ImportFileValue, *importFile);
        registry.WriteString(cxchannel::CommandValue, command);
    }
    ASSERT_TRUE(platform::ActivateWindowByClass("TAppCX", 60000));
}

bool ChannelEmpty()
{
    platform::Registry registry(platform::RegistryHive::CurrentUser);
    registry.OpenKey(cxchannel::CommandChannelKey, true);
    return !registry.ValueExists(cxchannel::CommandValue) && !registry.ValueExists(cxchannel::ImportFileValue);
}

} // namespace

TEST_F(VldRun, AnImportCommandWithoutAnArchiveDoesNothing)
{
    Start({"0"}, ReportClosed);
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    const std::string empty;
    for (const std::string* importFile : {static_cast<const std::string*>(nullptr), &empty}) {
        ASSERT_NO_FATAL_FAILURE(LeaveCommand("Import", importFile));
        EXPECT_TRUE(WaitFor(ChannelEmpty)) << "the values are deleted";
    }
    // The next request is carried out, so the ones before it have been handled.
    ASSERT_NO_FATAL_FAILURE(LeaveCommand("New"));
    ASSERT_TRUE(WaitFor([&] { return Pages().find("Info") != std::string::npos; })) << Pages();
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Clicks(), "") << "an import result was shown";
    EXPECT_EQ(Boxes(), "");
}

#ifdef VLD_HAVE_CHANNEL_WRITER
TEST_F(VldRun, AnImportCommandAfterANewOneIsCarriedOutOverTheUntouchedNewRecord)
{
    const std::string archive = MakeArchive("4321");
    Start({"0"}, ImportClicks);
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    ASSERT_EQ(SendCommandToPatientInfo(PatientInfoCommand::New), CommandDelivery::WindowFound);
    ASSERT_TRUE(WaitFor([&] { return Pages().find("Info") != std::string::npos; })) << Pages();
    ASSERT_EQ(SendCommandToPatientInfo(PatientInfoCommand::Import, archive), CommandDelivery::WindowFound);
    ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Boxes(), "");
    const auto list = Store()->ListPatients({});
    ASSERT_EQ(list.Rows.size(), 1u);
    EXPECT_EQ(list.Value(0, "ID").AsString(), "4321");
    EXPECT_TRUE(platform::IsRegularFile(dataPath_ + "4321/Lower210525000000-00.ply"));
    EXPECT_EQ(Count("ID = 'Auto Number'"), 0) << "the unused new record is gone with the window";
}
#endif

TEST_F(VldRun, ATerminationTheMomentTheWindowCanBeFoundClosesItInOrder)
{
    const std::string temp = home_.Root() + "/tmp";
    ::mkdir(temp.c_str(), 0700);
    ScopedEnv tmpdir("TMPDIR", temp);
    ScopedEnv terminate("VLD_TEST_TERMINATE_WHEN_FINDABLE", "1");
    Start({"-New"});
    ASSERT_TRUE(process_.waitForFinished(120000));
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit) << "ended by the signal";
    EXPECT_EQ(process_.exitCode(), 0);
    EXPECT_EQ(FolderEntryNames(temp), std::vector<std::string>{}) << "the private folder is left behind";
    EXPECT_EQ(Count("ID = 'Auto Number'"), 0) << "the placeholder row is left behind";
}

// A vld that was killed leaves its private folder in the temporary folder;
// the next start removes it, and an orderly end leaves nothing.
TEST_F(VldRun, APrivateFolderAKilledVldLeftGoesAtTheNextStart)
{
    const std::string temp = home_.Root() + "/tmp";
    ::mkdir(temp.c_str(), 0700);
    ScopedEnv tmpdir("TMPDIR", temp);
    // Another program's folder of the same look, which nobody can tell is abandoned.
    ::mkdir((temp + "/CX0101000000").c_str(), 0700);
    Start({"0"});
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    const std::vector<std::string> held = FolderEntryNames(temp);
    ASSERT_EQ(held.size(), 3u) << "the folder, its lock and the other program's";
    process_.kill();
    ASSERT_TRUE(process_.waitForFinished(10000));
    ASSERT_EQ(FolderEntryNames(temp), held);
    WriteWholeFile(temp + "/" + held[1] + "/left.txt", "what the killed vld left");

    Start({"0"});
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    const std::vector<std::string> now = FolderEntryNames(temp);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_FALSE(platform::IsRegularFile(temp + "/" + now[1] + "/left.txt"));
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(FolderEntryNames(temp), std::vector<std::string>{"CX0101000000"});
}

// The session's end while vld waits for a database server that hangs: the
// window cannot close in order, and vld ends all the same within seconds,
// saying so in its log and leaving no private folder.
TEST_F(VldRun, TheSessionsEndEndsVldWhileItWaitsForAServerThatHangs)
{
    REQUIRE_POSTGRES_SERVER();
    const std::string temp = home_.Root() + "/tmp";
    ::mkdir(temp.c_str(), 0700);
    ScopedEnv tmpdir("TMPDIR", temp);
    UseDatabase(PostgresServer::Shared().NewDatabase());
    Start({"-New"});
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    ASSERT_TRUE(PostgresServer::Shared().Pause());
    // Closing in order removes the new patient's placeholder row, which waits for the server.
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    const bool ended = process_.waitForFinished(40000);
    ASSERT_TRUE(PostgresServer::Shared().Resume());
    ASSERT_TRUE(ended) << "vld outlived the session";
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0);
    EXPECT_EQ(FolderEntryNames(temp), std::vector<std::string>{});
    const std::string log = ReadWholeFile(home_.Root() + "/state/Calyxa 3D/vld.log");
    EXPECT_NE(log.find("The session ended while the program was busy; it was ended 10 seconds later without "
                       "closing its window."),
              std::string::npos)
        << log;
}

// The session's end while an archive is being read under the progress
// window (here by a 7za that takes its time): the import is canceled, and
// vld closes in order at once, its work folders gone.
TEST_F(VldRun, TheSessionsEndCancelsAnImportUnderWayAndClosesInOrder)
{
    const std::string archive = MakeArchive("1234");
    const std::string temp = home_.Root() + "/tmp";
    ::mkdir(temp.c_str(), 0700);
    const std::string bin = home_.Root() + "/bin";
    ::mkdir(bin.c_str(), 0700);
    WriteWholeFile(bin + "/7za", "#!/bin/sh\necho started >> \"$0.log\"\nexec sleep 120\n");
    ::chmod((bin + "/7za").c_str(), 0755);
    ScopedEnv tmpdir("TMPDIR", temp);
    ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
    Start({"-Import", QString::fromStdString(archive)});
    ASSERT_TRUE(WaitFor([&] { return platform::IsRegularFile(bin + "/7za.log"); }));
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    // Ended in order, not by the session end's own deadline: its log says nothing of being busy.
    ASSERT_TRUE(process_.waitForFinished(120000)) << "vld outlived the session";
    const std::string log = ReadWholeFile(home_.Root() + "/state/Calyxa 3D/vld.log");
    EXPECT_EQ(log.find("busy"), std::string::npos) << "not ended in order before the session's end gave up on it:\n"
                                                   << log;
    EXPECT_EQ(process_.exitCode(), 0);
    EXPECT_EQ(FolderEntryNames(temp), std::vector<std::string>{});
    EXPECT_EQ(Boxes(), "");
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{});
}

TEST_F(VldRun, OnTheDesktopEveryCaptionIsTheFormsOwnText)
{
    if (!xdesktop::Available())
        GTEST_SKIP() << "needs an X display with xdotool and xprop";
    const std::string archive = MakeArchive("2468");
    Start({"-Import", QString::fromStdString(archive)}); // the person answers the dialogs
    const qint64 pid = process_.processId();
    // The first shown window of the process whose title holds the text.
    const auto windowTitled = [pid](const char* text, std::string& found) {
        for (const std::string& id : xdesktop::WindowsOf(pid))
            if (xdesktop::Title(id, "_NET_WM_NAME").find(text) != std::string::npos)
                found = id;
        return !found.empty();
    };
    const auto expectTitle = [](const std::string& window, const std::string& caption) {
        for (const char* property : {"_NET_WM_NAME", "WM_NAME"})
            EXPECT_EQ(xdesktop::Title(window, property), caption) << property;
    };
    std::string window, series, results;
    ASSERT_TRUE(WaitFor([&] { return windowTitled("Patient Info", window); }));
    ASSERT_TRUE(WaitFor([&] { return windowTitled("Import Series", series); }));
    expectTitle(window, "VLD Model Conversion Utility Patient Info");
    expectTitle(series, "Import Series");
    // Cancelling the series dialog leaves the archive not imported, which the results say.
    xdesktop::PressKey(series, "Escape");
    ASSERT_TRUE(WaitFor([&] { return windowTitled("Import Results", results); }));
    expectTitle(results, "Import Results");
    xdesktop::PressKey(results, "Escape");
    ASSERT_TRUE(WaitFor([&] { return xdesktop::WindowsOf(pid) == std::vector<std::string>{window}; }));
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Boxes(), "");
    EXPECT_EQ(Count("ID = '2468'"), 0);
}

TEST_F(VldRun, OnTheDesktopEscLeavesThePatientWindowOpen)
{
    if (!xdesktop::Available())
        GTEST_SKIP() << "needs an X display with xdotool and xprop";
    Start({"0"});
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    const qint64 pid = process_.processId();
    const std::vector<std::string> windows{ReadyWindow()};
    ASSERT_FALSE(windows.front().empty());
    // Esc in the search box, where the focus is after the start.
    xdesktop::PressKey(windows.front(), "Escape");
    // A request after the key is carried out by the same window.
    ASSERT_NO_FATAL_FAILURE(LeaveCommand("New"));
    ASSERT_TRUE(WaitFor([&] { return Pages().find("Info") != std::string::npos; })) << Pages();
    EXPECT_EQ(process_.state(), QProcess::Running);
    EXPECT_EQ(xdesktop::WindowsOf(pid), windows);
    EXPECT_EQ(Stop(), 0);
}

// A person who types as soon as the window shows, before the window manager
// has put it in place: the name goes into the search box, and Enter opens
// the patient it finds.
TEST_F(VldRun, OnTheDesktopTypingTheMomentTheWindowShowsReachesTheSearchBox)
{
    if (!xdesktop::Available())
        GTEST_SKIP() << "needs an X display with xdotool and xprop";
    PatientRecord fields;
    fields.Set("FName", "Ann");
    fields.Set("LName", "Lee");
    Store()->SaveImportedPatient(0, "0001", fields);
    fields.Set("FName", "Bob");
    fields.Set("LName", "Zed");
    const long long zed = Store()->SaveImportedPatient(0, "0002", fields);
    Start({"0"});
    std::vector<std::string> windows;
    ASSERT_TRUE(WaitFor([&] { return (windows = xdesktop::WindowsOf(process_.processId())).size() == 1; }));
    Type(windows.front(), "ze");
    xdesktop::PressKey(windows.front(), "Return");
    ASSERT_TRUE(WaitFor([&] { return Pages().find("Info") != std::string::npos; })) << Pages();
    // Opened: a name typed there is the found patient's.
    Type(windows.front(), "x");
    ASSERT_TRUE(TabTo(windows.front(), "SaveBtn"));
    xdesktop::PressKey(windows.front(), "space");
    EXPECT_TRUE(WaitFor([&] {
        PatientRecord r;
        return Store()->LoadRecord(zed, r) && r.Text("FName") == "Bobx";
    })) << Boxes();
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Boxes(), "");
}

TEST_F(VldRun, KilledDuringASaveLosesNoSavedRecord)
{
    {
        auto store = Store();
        AutoIdSettings autoId;
        for (int i = 0; i < 30; ++i) {
            PatientRecord r;
            store->LoadRecord(store->AppendPlaceholder(), r);
            r.Set("FName", "F" + std::to_string(i));
            r.Set("LName", "L");
            store->SavePatient(r, autoId);
        }
    }
    const std::string archive = MakeArchive("5678");
    for (int delayMs : {150, 400, 800}) {
        Start({"-Import", QString::fromStdString(archive)}, ImportClicks);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        process_.kill();
        process_.waitForFinished(10000);
        auto store = Store();
        EXPECT_EQ(store->Db().Query("PRAGMA integrity_check").Rows[0][0].AsString(), "ok");
        EXPECT_EQ(Count("FName LIKE 'F%'"), 30) << "after " << delayMs << " ms";
        EXPECT_LE(Count("ID = '5678'"), 1);
    }
}

TEST_F(VldRun, OnTheDesktopClosingOverTypingAsksAndTheSessionsEndSavesIt)
{
    if (!xdesktop::Available())
        GTEST_SKIP() << "needs an X display with xdotool and xprop";
    Start({"-New"});
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    const qint64 pid = process_.processId();
    const std::vector<std::string> windows{ReadyWindow()};
    const std::string window = windows.front();
    ASSERT_FALSE(window.empty());
    // The new patient's First Name.
    ASSERT_TRUE(TabTo(window, "FirstName"));
    Type(window, "mary");

    // Closed by the window manager: the box's default answer saves, which the missing last name refuses.
    xdesktop::PressKey(window, "alt+F4");
    const std::string question = "Warning\tYesNoCancel\tDo you want to save the new patient?\n";
    const std::string refused = "Error\tOK\tLast Name is required.\n";
    ASSERT_TRUE(WaitFor([&] { return Boxes().find(refused) != std::string::npos; })) << Boxes();
    EXPECT_EQ(Boxes(), "VLD Model Conversion Utility\t" + question + "VLD Model Conversion Utility\t" + refused);
    EXPECT_EQ(xdesktop::WindowsOf(pid), windows) << "the window went with the typing";

    // The typing is still there: completed, the session's end, which waits for no answer, saves it.
    ASSERT_TRUE(TabTo(window, "LastName"));
    ASSERT_TRUE(Type(window, "lee"));
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Boxes(), "VLD Model Conversion Utility\t" + question + "VLD Model Conversion Utility\t" + refused);
    const auto list = Store()->ListPatients({});
    ASSERT_EQ(list.Rows.size(), 1u);
    EXPECT_EQ(list.Value(0, "FName").AsString(), "Mary");
    EXPECT_EQ(list.Value(0, "LName").AsString(), "Lee");
    EXPECT_EQ(list.Value(0, "ID").AsString(), "0003");
    EXPECT_EQ(Count("ID = 'Auto Number'"), 0);
}

TEST_F(VldRun, WithoutAutomaticIdsNeitherTheCloseQuestionNorTheSessionsEndSavesThePlaceholderId)
{
    if (!xdesktop::Available())
        GTEST_SKIP() << "needs an X display with xdotool and xprop";
    WriteWholeFile(home_.Root() + "/data/Calyxa 3D/CX.ini",
                   "[Main]\r\nDataPath=" + dataPath_ + "\r\nDataBase=" + dbFolder_ + "\r\nAutoID=0\r\n");
    Start({"-New"});
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    const qint64 pid = process_.processId();
    const std::vector<std::string> windows{ReadyWindow()};
    const std::string window = windows.front();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(TabTo(window, "FirstName"));
    Type(window, "mary");
    ASSERT_TRUE(TabTo(window, "LastName"));
    Type(window, "lee");

    // Closed: Yes, the default, meets the same check as the Save button.
    xdesktop::PressKey(window, "alt+F4");
    const std::string question = "VLD Model Conversion Utility\tWarning\tYesNoCancel\tDo you want to save the new patient?\n";
    const std::string refused =
        "VLD Model Conversion Utility\tError\tOK\tThe patient ID \"Auto Number\" cannot name a patient folder: vld "
        "gives that name to a new patient whose ID is still to come.\n";
    ASSERT_TRUE(WaitFor([&] { return Boxes().find(refused) != std::string::npos; })) << Boxes();
    EXPECT_EQ(Boxes(), question + refused);
    EXPECT_EQ(xdesktop::WindowsOf(pid), windows) << "the window went with the typing";

    // The session's end tries to save the typing, is refused alike, asks
    // nothing and keeps the typing for the person.
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Boxes(), question + refused);
    EXPECT_EQ(Count("LName = 'Lee'"), 0);
    EXPECT_EQ(Count("ID = 'Auto Number'"), 0);
    const std::string kept = ReadWholeFile(home_.Root() + "/state/Calyxa 3D/vld.log");
    EXPECT_NE(kept.find("Typing that could not be saved at the session's end is kept in \""), std::string::npos)
        << kept;
}

// Archives whose patient cannot have a folder of its own, or whose
// "File.INI" holds a date that is no date, each imported with the built
// program: the row says why (the log keeps it), naming the archive and the
// key for a bad date; the data path's folder of deleted patients is never
// merged into, and nothing is recorded.
TEST_F(VldRun, AnArchiveWhosePatientCannotHaveAFolderIsRefusedWithItsReason)
{
    const std::string deleted = dataPath_ + "Deleted Patients";
    ::mkdir(deleted.c_str(), 0777);
    ::mkdir((deleted + "/0007").c_str(), 0777);
    WriteWholeFile(deleted + "/0007/File.INI", "[SectionPatientInfo]\r\nID No.=0007\r\n");
    const auto deletedBefore = FolderBytes(deleted + "/0007");
    const std::string log = home_.Root() + "/state/Calyxa 3D/vld.log";

    const std::string badDate = MakeArchive("1234");
    const std::string stage = home_.Root() + "/stage";
    ::mkdir(stage.c_str(), 0777);
    WriteWholeFile(stage + "/File.INI", "[SectionPatientInfo]\r\nID No.=1234\r\nBirth Date=31/31/2010\r\n");
    ASSERT_NO_FATAL_FAILURE(Run7za({"u", QString::fromStdString(badDate), "File.INI"}, stage));
    const struct {
        std::string archive;
        std::string refusal;
    } cases[] = {
        {MakeArchive("Deleted Patients"), "The patient ID \"Deleted Patients\" cannot name a patient folder: the "
                                          "data path keeps the folders of deleted patients under that name.  The "
                                          "patient was not imported."},
        {MakeArchive("deleted PATIENTS"), "The patient ID \"deleted PATIENTS\" cannot name a patient folder: the "
                                          "data path keeps the folders of deleted patients under that name.  The "
                                          "patient was not imported."},
        {MakeArchive("\xC2\xA0" "Deleted Patients" "\xC2\xA0"),
         "The patient ID \"Deleted Patients\" cannot name a patient folder: the data path keeps the folders of "
         "deleted patients under that name.  The patient was not imported."},
        {MakeArchive(".koblex-journal"), "The patient ID \".koblex-journal\" cannot name a patient folder: the "
                                         "patient store uses that name for its own work.  The patient was not "
                                         "imported."},
        {MakeArchive(std::string(300, 'x')),
         "The patient ID \"" + std::string(40, 'x') + "...\" cannot name a patient folder: it is 300 bytes long, and "
         "a folder name holds at most 255.  The patient was not imported."},
        {MakeArchive("  "), "The archive names no patient ID.  The patient was not imported."},
        {badDate, "The patient archive \"" + platform::FileNameOf(badDate) + "\" cannot be used because its "
                  "\"File.INI\" holds \"31/31/2010\" as the \"Birth Date\", which is not a valid date "
                  "(month/day/year)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        ::unlink(ClickLog().c_str());
        Start({"-Import", QString::fromStdString(c.archive)}, ImportClicks);
        ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
        EXPECT_EQ(Stop(), 0);
        EXPECT_EQ(Boxes(), "");
        EXPECT_NE(ReadWholeFile(log).find("Refused \"" + c.archive + "\": " + c.refusal + "\n"), std::string::npos)
            << ReadWholeFile(log);
        EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"Deleted Patients"});
        EXPECT_EQ(FolderEntryNames(deleted), std::vector<std::string>{"0007"});
        EXPECT_TRUE(FolderBytes(deleted + "/0007") == deletedBefore);
        EXPECT_EQ(Count("1 = 1"), 0);
    }
}

// The patient's series named by the person, then an archive of the same
// days without "ModelSeriesInfo.ini" (cut down by hand with 7za) imported
// with the built program: the series keep the person's names.
TEST_F(VldRun, AnArchiveWithoutSeriesNamesKeepsThePatientsNames)
{
    const std::string archive = MakeArchive("1234");
    Start({"-Import", QString::fromStdString(archive)}, ImportClicks);
    ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
    EXPECT_EQ(Stop(), 0);
    const std::string folder = dataPath_ + "1234";
    const SeriesInfoSet named = {SeriesInfo("Own", exportfixture::FirstDay()),
                                 SeriesInfo("Check", exportfixture::SecondDay())};
    WriteSeriesNames(folder, named);

    ASSERT_NO_FATAL_FAILURE(Run7za({"d", QString::fromStdString(archive), "ModelSeriesInfo.ini"}));
    ::unlink(ClickLog().c_str());
    Start({"-Import", QString::fromStdString(archive)}, ImportClicks);
    ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Clicks(), "ImportSeriesDialog.ImportButton\nImportErrorDialog.CloseButton\n");
    std::vector<std::string> names;
    for (const SeriesInfo& s : GetPatientDirectorySeries(folder))
        names.push_back(s.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Own", "Check"}));
    EXPECT_EQ(Count("1 = 1"), 1);
}

// The patient "CaseP1" with a record and a folder, then an archive whose ID
// is "casep1" imported with the built program: one patient, so the archive
// goes into that patient's folder and record, which keep their spelling; no
// second folder, nothing left for the next start, which says nothing.
TEST_F(VldRun, AnArchiveOfAnIdInAnotherLetterCaseGoesToThatPatient)
{
    Start({"-Import", QString::fromStdString(MakeArchive("CaseP1"))}, ImportClicks);
    ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
    EXPECT_EQ(Stop(), 0);
    ASSERT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"CaseP1"});
    WriteSeriesNames(dataPath_ + "CaseP1", {SeriesInfo("Own", exportfixture::FirstDay())});

    const std::string archive = MakeArchive("casep1");
    ::unlink(ClickLog().c_str());
    Start({"-Import", QString::fromStdString(archive)}, ImportClicks);
    ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
    EXPECT_EQ(Stop(), 0);
    // Asked about that patient's series, as for an archive of the same spelling:
    // the patient's "Own", which takes the archive's name.
    const std::string asked =
        "VLD Model Conversion Utility\tWarning\tYesNo\tThe series Own (5/24/2021) already exists.\\r\\nDo you want "
        "to replace it with the series Final of the archive?\nVLD Model Conversion Utility\tWarning\tYesNo\tThe "
        "series 5/25/2021 already exists.\\r\\nDo you want to replace it?\n";
    EXPECT_EQ(Boxes(), asked);
    const std::string log = ReadWholeFile(home_.Root() + "/state/Calyxa 3D/vld.log");
    EXPECT_EQ(log.find("Refused"), std::string::npos) << log;
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"CaseP1"});
    const std::string folder = dataPath_ + "CaseP1/";
    EXPECT_FALSE(platform::IsRegularFile(folder + ".KOBLEX-Import")) << "a note the next start cannot settle";
    EXPECT_EQ(TPatientINI(folder).ID, "CaseP1");
    // The archive's series name came in with it.
    EXPECT_EQ(GetSeriesInfo(folder, exportfixture::FirstDay()).Name, "Final");
    const auto list = Store()->ListPatients({});
    ASSERT_EQ(list.Rows.size(), 1u);
    EXPECT_EQ(list.Value(0, "ID").AsString(), "CaseP1");

    // The next start finds nothing to settle and says nothing.
    const auto before = FolderBytes(folder);
    Start({});
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Boxes(), asked);
    EXPECT_TRUE(FolderBytes(folder) == before);
    EXPECT_EQ(Count("1 = 1"), 1);
}

TEST_F(VldRun, AnArchiveWhoseIdOnlyLooksLikeAPatientsGoesToThatPatient)
{
    ImportLookalikes(dbFolder_);
}

TEST_F(VldRun, AnArchiveWhoseIdOnlyLooksLikeAPatientsGoesToThatPatientOnAPostgresDatabase)
{
    REQUIRE_POSTGRES_SERVER();
    ImportLookalikes(PostgresServer::Shared().NewDatabase("C.UTF-8"));
}

// A record the database would refuse (here a unique key another program
// gave the table, folding by the server's locale) refuses the archive before
// anything of it reaches a folder: no folder is made, nothing is left for
// the next start, and the reason is the archive's row.
TEST_F(VldRun, AnArchiveWhoseRecordTheDatabaseWouldRefuseIsRefusedBeforeAnyFolderIsMade)
{
    REQUIRE_POSTGRES_SERVER();
    UseDatabase(PostgresServer::Shared().NewDatabase("C.UTF-8"));
    const std::string dotted = "\xC4\xB0" "1"; // İ1
    Store()->SaveImportedPatient(0, dotted, {});
    ::mkdir((dataPath_ + dotted).c_str(), 0777);
    Store()->Db().Execute("CREATE UNIQUE INDEX OtherProgramsKey ON Patient (LOWER(ID))");
    const std::string archive = MakeArchive("i1");
    Start({"-Import", QString::fromStdString(archive)}, ImportClicks);
    ASSERT_NO_FATAL_FAILURE(WaitForImportReport());
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Boxes(), "");
    const std::string log = ReadWholeFile(home_.Root() + "/state/Calyxa 3D/vld.log");
    EXPECT_NE(log.find("Refused \"" + archive + "\": Another patient of the database has the ID i1.  The archive "
                       "was not imported.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{dotted});
    EXPECT_EQ(Count("1 = 1"), 1);
    Start({});
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Boxes(), "");

    // A folder an earlier version filled before such a key refused its
    // record: the start says why and what the person can do, and promises no
    // save that the next start cannot make; done so, the next start saves it.
    const std::string folder = dataPath_ + "i1";
    ::mkdir(folder.c_str(), 0777);
    TPatientINI ini(folder + "/");
    ini.ID = "i1";
    ini.Save();
    WriteWholeFile(folder + "/.KOBLEX-Import", "committed\n");
    Start({});
    ASSERT_TRUE(WaitFor([&] { return !Boxes().empty(); }, 180000));
    EXPECT_EQ(Stop(), 0);
    const std::string said = Boxes();
    EXPECT_NE(said.find(", and the patient's record could not be saved: Key violation."), std::string::npos) << said;
    EXPECT_NE(said.find("  The database takes i1 for the ID of another patient: once that patient has another ID, "
                        "the record is saved when vld starts again.\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("importing the archive again"), std::string::npos) << said;
    Store()->SaveImportedPatient(Store()->FindPatientKeyByID(dotted), "J1", {});
    ::unlink(BoxLog().c_str());
    Start({});
    ASSERT_TRUE(WaitFor([&] { return !Boxes().empty(); }, 180000));
    EXPECT_EQ(Stop(), 0);
    EXPECT_NE(Boxes().find("The import of an archive into the patient i1 was cut off after its models were in the "
                           "patient's folder and has been finished"),
              std::string::npos)
        << Boxes();
    EXPECT_EQ(Store()->PatientsWithID("i1").Rows.size(), 1u);
    EXPECT_FALSE(platform::IsRegularFile(folder + "/.KOBLEX-Import"));
}
