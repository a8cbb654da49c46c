// The ID change and the delete killed at each file operation: the command
// runs in a child process (this test program again) that kills itself
// (SIGKILL) after its N-th file operation, counted over every change it
// makes; then the built vld starts, as the practice's next start does, and
// the data path (byte for byte, hidden files included) and the record must
// be wholly as before or wholly as after.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <functional>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "patientinfo/tests/PatientWindowFixture.h"
#ifdef VLD3D_PROGRAM
#include "app3d/SamplePatient.h"
#endif
#include "patientinfo/PatientDatabase.h"
#include "patientstore/ImportDialogs.h"
#include "patientstore/PatientExport.h"
#include "patientstore/PatientFolderJournal.h"
#include "patientstore/PatientRecordChange.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/tests/ExportFixtures.h"
#include "patientstore/Patini.h"
#include "patientstore/tests/KillPoints.h"
#include "platform/FileNames.h"
#include "platform/LocalWindow.h"
#include "platform/WorkDirectories.h"

namespace {

const char* const CommandVariable = "VLD_KILL_TEST_COMMAND";
const char* const ArchiveVariable = "VLD_KILL_TEST_ARCHIVE";

// The import's dialogs as a person answers them: every series of the
// archive is taken; the results are written beside the archive.
class EverySeriesDialogs : public ImportDialogs {
public:
    bool ChooseArchiveSeries(const std::string& extracted, const std::string&, PatientInfoCallback, void*, bool,
                             bool&, bool&, std::set<platform::TDateTime>& dates) override
    {
        for (const SeriesInfo& series : GetPatientDirectorySeries(extracted))
            dates.insert(series.Date);
        return true;
    }
    void ShowImportResult(const ImportErrorList& rows) override
    {
        std::string text;
        for (const ImportError& row : rows)
            text += row.Message + "\n";
        WriteWholeFile(std::string(std::getenv(ArchiveVariable)) + ".result", text);
    }
    bool ImportGenericModels(const std::string&, const std::set<std::string>&) override { return false; }
};

struct State {
    std::map<std::string, std::string> files; // the data path
    std::string record;                       // the record's ID, "(none)" when deleted
    bool operator==(const State& o) const { return files == o.files && record == o.record; }
};

class PatientFolderKillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        windowtest::PrepareApplication();
        data_ = windowtest::WriteSettings(home_.Root(), home_.Root() + "/db/");
    }

    // The patient 0003 with its record and a folder that 3D Models made.
    void MakePatient()
    {
        platform::RemoveDirectoryTree(data_);
        platform::RemoveDirectoryTree(home_.Root() + "/db");
        ::mkdir(data_.c_str(), 0777);
        auto store = PatientDatabase::Open(home_.Root() + "/db/");
        PatientRecord r;
        store->LoadRecord(store->AppendPlaceholder(), r);
        r.Set("ID", "0003");
        r.Set("FName", "Ann");
        r.Set("LName", "Lee");
        AutoIdSettings off;
        off.Enabled = false;
        store->SavePatient(r, off);
        key_ = r.ThisKey();
        ::mkdir((data_ + "0003").c_str(), 0777);
        // The same bytes each time (the practice name's cipher text differs with every save).
        if (ini_.empty()) {
            TPatientINI ini(data_ + "0003/");
            ini.ID = "0003";
            ini.FirstName = "Ann";
            ini.LastName = "Lee";
            ini.Save();
            ini_ = ReadWholeFile(data_ + "0003/File.INI");
        }
        WriteWholeFile(data_ + "0003/File.INI", ini_);
        WriteWholeFile(data_ + "0003/Upper210524000000-00.ply", "model");
    }

    State Now() const
    {
        State s;
        s.files = TreeSnapshot(data_);
        PatientRecord r;
        s.record = PatientDatabase::Open(home_.Root() + "/db/")->LoadRecord(key_, r) ? r.Text("ID") : "(none)";
        return s;
    }

    // Runs the command in a child killed after its killAt-th file operation
    // (0: never); true when it was killed.
    bool RunKilledAt(const std::string& command, int killAt)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(CommandVariable, QString::fromStdString(command));
        env.insert("VLD_KILL_TEST_AT", QString::number(killAt));
        env.insert(ArchiveVariable, QString::fromStdString(archive_));
        env.insert("VLD_KILL_TEST_HOME", QString::fromStdString(home_.Root()));
        env.insert("VLD_KILL_TEST_RUNTIME", QString::fromLocal8Bit(std::getenv("XDG_RUNTIME_DIR")));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PatientFolderKillChild.RunsTheCommand"});
        EXPECT_TRUE(child.waitForFinished(60000));
        if (child.exitStatus() == QProcess::CrashExit)
            return true;
        EXPECT_EQ(child.exitCode(), 0) << "the command failed in the child";
        return false;
    }

    // What vld's next start says of the change a kill left as left (none
    // when the kill came before the change began, or after its note went
    // with a journal whole): undone while the record is as before, finished
    // once it changed; as one line of the box log.
    std::string StartNotice(const std::string& command, const State& left) const
    {
        bool journal = false;
        const std::string* note = nullptr;
        for (const auto& [name, bytes] : left.files) {
            journal = journal || (name == PatientFolderJournalName && bytes.find("\nend\t") != std::string::npos);
            if (name.rfind(".vld-patient-move-", 0) == 0)
                note = &bytes;
        }
        const bool changed = left.record != "0003";
        // A whole journal of the record's change places its note; the one
        // after the record changed takes it away.
        if (journal ? changed : !note)
            return "";
        PatientFolderMove m;
        if (note)
            EXPECT_TRUE(ParsePatientFolderMove(*note, m));
        std::string text;
        if (command == "id")
            text = changed ? "Information\tOK\tThe change of the patient ID 0003 to 0004 was cut off and has been "
                             "finished; the patient has the ID 0004."
                           : "Warning\tOK\tThe change of the patient ID 0003 to 0004 was cut off and has been "
                             "undone; the patient keeps the ID 0003.";
        else
            text = changed ? "Information\tOK\tThe deletion of the patient 0003 was cut off and has been finished; "
                             "the patient's folder is kept in " + data_ + "Deleted Patients/" + m.backupName + "."
                           : "Warning\tOK\tThe deletion of the patient 0003 was cut off and has been undone; the "
                             "patient 0003 is still in the patient list, with its folder.";
        return "VLD Model Conversion Utility\t" + text + "\n";
    }

    // The practice's next start: the built vld, until its window is up and
    // it said what it settled (expected: the box log's lines), then ended
    // as a session end does.
    void StartVld(const std::string& expected = "")
    {
        ::unlink((home_.Root() + "/vld-boxes.log").c_str());
        StartVldUntil([&](const std::string& boxes) { return expected.empty() || boxes == expected; });
        EXPECT_EQ(ReadWholeFile(home_.Root() + "/vld-boxes.log"), expected);
    }

    // The built vld, until its window is up and said (given the box log)
    // is true, then ended as a session end does.
    void StartVldUntil(const std::function<bool(const std::string& boxes)>& said)
    {
        QProcess vld;
        vld.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        vld.setStandardOutputFile(QProcess::nullDevice());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VLD_MESSAGEBOX_LOG", QString::fromStdString(home_.Root() + "/vld-boxes.log"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        vld.setProcessEnvironment(env);
        vld.start(VLD_PROGRAM, QStringList());
        ASSERT_TRUE(vld.waitForStarted(10000));
        // A start on a busy machine: two minutes for the window, two more for its words.
        const auto waitUntil = [](const std::function<bool()>& done) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (!done() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return done();
        };
        EXPECT_TRUE(waitUntil([] { return platform::FindWindowByClass("TAppCX", 100); })) << "awaited vld's window";
        EXPECT_TRUE(waitUntil([&] { return said(ReadWholeFile(home_.Root() + "/vld-boxes.log")); }))
            << "awaited vld's words; its box log:\n" << ReadWholeFile(home_.Root() + "/vld-boxes.log");
        ::kill(static_cast<pid_t>(vld.processId()), SIGTERM);
        EXPECT_TRUE(vld.waitForFinished(20000));
    }

    // An archive of patient id by the store's export, its "Model No." 77
    // (without identifying data, as the export's own choices make it).
    void MakeArchive(const std::string& id)
    {
        const std::string patient = home_.Root() + "/source-" + id;
        platform::RemoveDirectoryTree(patient);
        ::mkdir(patient.c_str(), 0777);
        exportfixture::MakePatient(patient);
        TPatientINI ini(patient);
        ini.ID = id;
        ini.ModelNumber = "77";
        ini.Save();
        archive_ = home_.Root() + "/" + id + ".vld";
        ::unlink(archive_.c_str());
        MeshCheckMode skip = MeshCheckSkip;
        ExportPatientDirectory(patient, {exportfixture::FirstDay(), exportfixture::SecondDay()}, ExportCategorySet(),
                               archive_, &skip, false, nullptr, 0.0, nullptr);
    }

    // The data path with each "File.INI" by what it says (the practice name
    // is enciphered anew at each write), and the record of patient id.
    State ImportState(const std::string& id) const
    {
        State s;
        s.files = TreeSnapshot(data_);
        for (auto& [name, bytes] : s.files)
            if (platform::FileNameOf(name) == "File.INI") {
                const TPatientINI ini(data_ + platform::FolderOf(name));
                bytes = ini.ID + "|" + ini.FirstName + "|" + ini.LastName + "|" + ini.ModelNumber + "|" +
                        ini.PracticeName;
            }
        auto store = PatientDatabase::Open(home_.Root() + "/db/");
        const platform::DbResult rows = store->PatientsWithID(id);
        s.record = std::to_string(rows.Rows.size());
        for (size_t i = 0; i < rows.Rows.size(); ++i) {
            const PatientRecord r = PatientRecord::FromRow(rows, int(i));
            // The count of its changes too: a row written twice counts one change too many, and a
            // workstation that read it between the two cannot save it.
            s.record += " " + r.Text("FName") + "|" + r.Text("LName") + "|" + r.Text("ModelNo") + " #" +
                        r.Text("ChangeCount");
        }
        return s;
    }

    // What vld's next start says of an import of patient id that a kill
    // left as left: finished when the folder's change had been made (its
    // journal whole, or the note "committed" there; a kill in what vld does
    // after the import was whole, its record in, is not the import's), undone
    // when its note "begun" is there (in a folder made for it, or in the
    // patient's own folder before its change), nothing when the kill came
    // before the import wrote anything (the folder as before).
    std::string ImportNotice(const std::string& id, const State& left) const
    {
        const auto note = left.files.find(id + "/" + PatientImportNoteName);
        const auto journal = left.files.find(id + "/" + PatientFolderJournalName);
        // The import's own change (the one that places its note), not the
        // rewrite of "File.INI" that follows once the record is in.
        const bool whole = journal != left.files.end() && journal->second.find('\n') + 1 < journal->second.size() &&
                           journal->second.find(PatientImportNoteName) != std::string::npos;
        const std::string said = "The import of an archive into the patient " + id + " was cut off";
        if (whole || (note != left.files.end() && note->second == "committed\n"))
            return "VLD Model Conversion Utility\tInformation\tOK\t" + said +
                   " after its models were in the patient's folder and has been finished; the patient " + id +
                   " has the archive's models and record.\n";
        if (note != left.files.end() && (note->second == "begun\n" || note->second == "begun in its folder\n"))
            return "VLD Model Conversion Utility\tWarning\tOK\t" + said +
                   " before anything of it was kept and has been undone; please import the archive again.\n";
        return "";
    }

    TestHome home_{TestHome::Folders::Settings};
    std::string data_;
    long long key_ = 0;
    std::string ini_;
    std::string archive_;
};

} // namespace

// The child's part: the command as a person gives it in the patient window.
TEST(PatientFolderKillChild, RunsTheCommand)
{
    const char* command = std::getenv(CommandVariable);
    if (!command)
        GTEST_SKIP() << "run by PatientFolderKillTest";
    // The test program's own home stands in for the parent's: take that back.
    const std::string home = std::getenv("VLD_KILL_TEST_HOME");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", std::getenv("VLD_KILL_TEST_RUNTIME"), 1);
    const int killAt = std::atoi(std::getenv("VLD_KILL_TEST_AT"));
    int steps = 0;
    SetPatientFolderChangeStepHook([&](int) {
        if (++steps == killAt)
            std::raise(SIGKILL);
    });
    windowtest::PrepareApplication();
    testenv::PresenterScope boxes;
    boxes.presenter->answer = platform::MessageBoxResult::Yes;
    TAppCX* w = windowtest::NewShownWindow();
    if (std::string(command) == "id") {
        const long long key = w->Store()->FindPatientKeyByID("0003");
        w->OpenPatientRecord(&key);
        w->PageControl1->setCurrentWidget(w->TabInfo);
        windowtest::TypeInto(w->ID, "0004");
        EXPECT_EQ(windowtest::BoxTexts(boxes), std::vector<std::string>{});
    } else if (std::string(command) == "import" || std::string(command) == "import, answering Yes") {
        SetImportDialogs(std::make_shared<EverySeriesDialogs>());
        w->ImportPatientArchive(std::getenv(ArchiveVariable));
        if (std::string(command) == "import") {
            EXPECT_EQ(windowtest::BoxTexts(boxes), std::vector<std::string>{});
        }
        SetImportDialogs(nullptr);
    } else {
        w->RefreshPatientLookup(nullptr);
        w->PageControl1->setCurrentWidget(w->TabLookup);
        w->SetCurrentListRow(0);
        QTest::mouseClick(w->DelPatient, Qt::LeftButton);
        EXPECT_EQ(windowtest::BoxTexts(boxes),
                  std::vector<std::string>{"Are you sure you want to delete patient #0003?"});
    }
    delete w;
    SetPatientFolderChangeStepHook(nullptr);
}

TEST_F(PatientFolderKillTest, AKilledIdChangeOrDeleteIsWholeAtTheNextStart)
{
    struct Case {
        const char* command;
        const char* recordAfter;
        int minimumKills; // the file operations the command makes at least
    } cases[] = {{"id", "0004", 8}, {"delete", "(none)", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        MakePatient();
        const State before = Now();
        ASSERT_FALSE(RunKilledAt(c.command, 0));
        const State after = Now();
        ASSERT_EQ(after.record, c.recordAfter);
        ASSERT_NE(after.files, before.files);
        int kills = 0, old = 0, fresh = 0, unsaid = 0, saidUndone = 0, saidFinished = 0;
        for (int n = 1; n < 100; ++n) {
            MakePatient();
            if (!RunKilledAt(c.command, n))
                break;
            ++kills;
            const std::string notice = StartNotice(c.command, Now());
            ASSERT_NO_FATAL_FAILURE(StartVld(notice));
            const State now = Now();
            (notice.empty() ? unsaid : notice.find("finished") != std::string::npos ? saidFinished : saidUndone)++;
            if (now == before) {
                ++old;
            } else if (now == after) {
                ++fresh;
            } else {
                ADD_FAILURE() << "killed after file operation " << n << ": record " << now.record
                              << ", neither the old nor the new folders";
                for (const auto& [name, bytes] : now.files)
                    if (!before.files.count(name) && !after.files.count(name))
                        ADD_FAILURE() << "  left behind: " << name;
                for (const auto& [name, bytes] : before.files)
                    if (!now.files.count(name) || now.files.at(name) != bytes)
                        ADD_FAILURE() << "  differs from before: " << name;
                break;
            }
        }
        EXPECT_GE(kills, c.minimumKills);
        EXPECT_GT(old, 0);
        EXPECT_GT(fresh, 0) << "no kill came after the record's change";
        // The start says what it undid or finished of a change it found begun.
        EXPECT_GT(saidUndone, 0);
        EXPECT_GT(saidFinished, 0);
        EXPECT_GT(unsaid, 0);
    }
}

#ifdef VLD3D_PROGRAM
// vld killed in the middle of an ID change or a delete, before the record
// changed (its journal whole, or its folders moved with the note), then the
// 3D program started first on the patient: only vld can tell whether the
// record's half happened, so the 3D program leaves the change as it is and
// says that starting vld settles it; another patient opens as ever; vld's
// next start puts everything back as it was.
TEST_F(PatientFolderKillTest, AChangeCutOffBeforeItsRecordIsLeftToVldByThe3DProgram)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display for the 3D program";
    const auto runVld3d = [&](const std::string& id, bool opens) {
        const std::string boxes = home_.Root() + "/vld3d-boxes.log";
        const std::string close = home_.Root() + "/close-vld3d";
        ::unlink(boxes.c_str());
        ::unlink(close.c_str());
        ::unlink((close + ".ready").c_str());
        QProcess vld3d;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VLD_MESSAGEBOX_LOG", QString::fromStdString(boxes));
        env.insert("VLD_TEST_CLOSE_FILE", QString::fromStdString(close));
        env.remove("QT_QPA_PLATFORM");
        vld3d.setProcessEnvironment(env);
        vld3d.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        vld3d.setStandardOutputFile(QProcess::nullDevice());
        vld3d.start(VLD3D_PROGRAM, {"-DX", QString::fromStdString(data_ + id + "/DX")});
        EXPECT_TRUE(vld3d.waitForStarted(10000));
        if (opens) {
            for (int i = 0; i < 3600 && !platform::IsRegularFile(close + ".ready") &&
                            vld3d.state() != QProcess::NotRunning;
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_TRUE(platform::IsRegularFile(close + ".ready")) << "the patient " << id << " was not opened";
            WriteWholeFile(close, "");
        }
        EXPECT_TRUE(vld3d.waitForFinished(180000));
        std::string said = ReadWholeFile(boxes);
        if (!said.empty() && said.back() == '\n')
            said.pop_back();
        return said.substr(said.rfind('\t') + 1);
    };
    // The data path without the other patient, whose opening may write it.
    const auto without0005 = [&] {
        State s = Now();
        for (auto it = s.files.begin(); it != s.files.end();)
            it = it->first.rfind("0005", 0) == 0 ? s.files.erase(it) : std::next(it);
        return s;
    };
    const struct {
        const char* command;
        std::string said;
    } cases[] = {
        {"id", "The change of the patient ID 0003 to 0004"},
        {"delete", "The deletion of the patient 0003"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        bool journalSeen = false, noteSeen = false;
        for (int n = 1; n < 100 && !(journalSeen && noteSeen); ++n) {
            MakePatient();
            const State before = without0005();
            if (!RunKilledAt(c.command, n))
                break;
            const State left = Now();
            if (left.record != "0003")
                break; // the record changed: vld's own recovery finishes it
            // A journal is whole once its last line is written.
            bool journal = false, note = false;
            for (const auto& [name, bytes] : left.files) {
                journal = journal || (name == PatientFolderJournalName && bytes.find("\nend\t") != std::string::npos);
                note = note || name.rfind(".vld-patient-move-", 0) == 0;
            }
            if ((journal && journalSeen) || (!journal && (!note || noteSeen)))
                continue;
            SCOPED_TRACE(journal ? "journal whole" : "note left");
            (journal ? journalSeen : noteSeen) = true;
            MakeSamplePatient(data_, "0005");
            const State cutOff = without0005();

            EXPECT_EQ(runVld3d("0003", false),
                      c.said + " in the patient information program was cut off before it was done.  Starting the "
                               "patient information program settles it (finishes or undoes it); please start it and "
                               "then try again.");
            EXPECT_EQ(without0005(), cutOff) << "the 3D program moved something";
            EXPECT_EQ(runVld3d("0005", true), "");
            EXPECT_EQ(without0005(), cutOff) << "the 3D program moved something";

            ASSERT_NO_FATAL_FAILURE(StartVld(StartNotice(c.command, Now())));
            EXPECT_EQ(without0005(), before);
        }
        EXPECT_TRUE(journalSeen);
        EXPECT_TRUE(noteSeen);
    }
}
#endif

// vld's Import of an archive killed after each of its file operations (the
// new patient's folder made with its note, the folder's change, the record
// written before its note went), then vld started again: the patient's folder
// ("File.INI" included) and its record, with the count of its changes, are as
// before the import or as after it, for a patient with a record and folder
// and for one that has neither yet; no staging folder, lock or note of the
// killed import is left; and the start says once what it finished or undid.
TEST_F(PatientFolderKillTest, AKilledArchiveImportIsWholeWithItsRecordAtTheNextStart)
{
    struct Case {
        const char* id;
        const char* recordBefore;
        const char* recordAfter;
        bool undoneSaid; // a kill can leave the import's note "begun"
    } cases[] = {{"0003", "1 Ann|Lee| #1", "1 Ann|Lee|77 #2", true}, {"0005", "0", "1 ||77 #0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        MakeArchive(c.id);
        MakePatient();
        const State before = ImportState(c.id);
        ASSERT_EQ(before.record, c.recordBefore);
        ASSERT_FALSE(RunKilledAt("import", 0));
        EXPECT_EQ(ReadWholeFile(archive_ + ".result"), "Successful.\n");
        const State after = ImportState(c.id);
        ASSERT_EQ(after.record, c.recordAfter);
        ASSERT_NE(after.files, before.files);
        int kills = 0, old = 0, fresh = 0, unsaid = 0, saidUndone = 0, saidFinished = 0, rowBeforeNote = 0;
        for (int n = 1; n < 200; ++n) {
            MakePatient();
            if (!RunKilledAt("import", n))
                break;
            ++kills;
            const State left = ImportState(c.id);
            const std::string notice = ImportNotice(c.id, left);
            rowBeforeNote += left.record == after.record && left.files.count(std::string(c.id) + "/" + PatientImportNoteName);
            std::string leftNames = "killed after " + std::to_string(n) + "; left:";
            for (const auto& [name, bytes] : left.files)
                leftNames += " " + name + (name.find(".KOBLEX") != std::string::npos ? "=" + bytes.substr(0, 60) : "");
            SCOPED_TRACE(leftNames);
            ASSERT_NO_FATAL_FAILURE(StartVld(notice));
            (notice.empty() ? unsaid : notice.find("finished") != std::string::npos ? saidFinished : saidUndone)++;
            const State now = ImportState(c.id);
            if (now == before) {
                ++old;
            } else if (now == after) {
                ++fresh;
            } else {
                ADD_FAILURE() << "killed after file operation " << n << ": record " << now.record
                              << ", neither the old nor the new folder";
                for (const auto& [name, bytes] : now.files)
                    if (!before.files.count(name) || before.files.at(name) != bytes)
                        if (!after.files.count(name) || after.files.at(name) != bytes)
                            ADD_FAILURE() << "  " << name << ": " << bytes.substr(0, 80);
                break;
            }
        }
        EXPECT_GE(kills, 4);
        EXPECT_GT(old, 0);
        EXPECT_GT(fresh, 0) << "no kill came after the folder's change";
        EXPECT_GT(rowBeforeNote, 0) << "no kill came between the record and the note's removal";
        EXPECT_GT(unsaid, 0);
        EXPECT_GT(saidFinished, 0);
        EXPECT_EQ(saidUndone > 0, c.undoneSaid);
    }
}

// A kill after the record of an import was written, before its note went:
// the next start finds the record as the import left it and does not write
// it again, so a workstation that opened the patient meanwhile can still
// save it; the start says the import was finished.
TEST_F(PatientFolderKillTest, AnImportWhoseRecordWasWrittenIsNotWrittenAgainAtTheNextStart)
{
    MakeArchive("0003");
    MakePatient();
    ASSERT_FALSE(RunKilledAt("import", 0));
    const State after = ImportState("0003");
    ASSERT_EQ(after.record, "1 Ann|Lee|77 #2");
    // What the kill leaves: the note that the record is still to come.
    WriteWholeFile(data_ + "0003/" + PatientImportNoteName, "committed\n");
    auto workstation = PatientDatabase::Open(home_.Root() + "/db/");
    PatientRecord opened;
    ASSERT_TRUE(workstation->LoadRecord(key_, opened));

    ASSERT_NO_FATAL_FAILURE(StartVld(ImportNotice("0003", ImportState("0003"))));
    EXPECT_EQ(ImportState("0003"), after);
    opened.Set("FName", "Anna");
    AutoIdSettings off;
    off.Enabled = false;
    EXPECT_NO_THROW(workstation->SavePatient(opened, off)) << "the start counted a change that was none";
}

// An import note that the start cannot settle (the record cannot be
// written) is said once, with what the person can do, and stays; the start
// after the cause is mended settles it and says so.
TEST_F(PatientFolderKillTest, AnImportNoteThatCannotBeSettledIsSaidWithWhatToDo)
{
    MakePatient();
    const std::string folder = data_ + "0005";
    ::mkdir(folder.c_str(), 0777);
    TPatientINI ini(folder + "/");
    ini.ID = "0005";
    ini.ModelNumber = "77";
    ini.Save();
    WriteWholeFile(folder + "/" + PatientImportNoteName, "committed\n");
    PatientDatabase::Open(home_.Root() + "/db/")
        ->Db()
        .Execute("CREATE TRIGGER refuse BEFORE INSERT ON Patient BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");

    const std::string said = "VLD Model Conversion Utility\tWarning\tOK\tThe import of an archive into the patient 0005 "
                             "was cut off after its models were put into the folder " + folder +
                             ", and the patient's record could not be saved: ";
    ::unlink((home_.Root() + "/vld-boxes.log").c_str());
    ASSERT_NO_FATAL_FAILURE(StartVldUntil([&](const std::string& boxes) { return !boxes.empty(); }));
    const std::string boxes = ReadWholeFile(home_.Root() + "/vld-boxes.log");
    EXPECT_EQ(boxes.rfind(said, 0), 0u) << boxes;
    EXPECT_NE(boxes.find("disk I/O error"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("  The record is saved when vld starts again once"), std::string::npos) << boxes;
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), '\n'), 1) << boxes;
    EXPECT_EQ(ImportState("0005").record, "0");
    EXPECT_TRUE(platform::IsRegularFile(folder + "/" + PatientImportNoteName));

    PatientDatabase::Open(home_.Root() + "/db/")->Db().Execute("DROP TRIGGER refuse");
    ASSERT_NO_FATAL_FAILURE(StartVld("VLD Model Conversion Utility\tInformation\tOK\tThe import of an archive into "
                                     "the patient 0005 was cut off after its models were in the patient's folder and "
                                     "has been finished; the patient 0005 has the archive's models and record.\n"));
    EXPECT_EQ(ImportState("0005").record, "1 ||77 #0");
    EXPECT_FALSE(platform::IsRegularFile(folder + "/" + PatientImportNoteName));
}

// A note of an import that was emptied or garbled (a damaged disk), or that
// is no file at all (a folder, a link, put there by hand), cannot tell
// whether the import took effect. In a folder that holds the archive's
// models and no record, the start says the note cannot be read and why, what
// the folder holds and what to do, and leaves folder, note and database as
// they are (at every start, until done); importing the archive again then
// brings the record in and removes the note (a link goes itself, never what
// it points to). A folder holding nothing but such a note had nothing of the
// import: it goes, and the start says so.
TEST_F(PatientFolderKillTest, AnImportNoteThatCannotBeReadIsSaidWithWhatTheFolderHolds)
{
    // What a link points to, outside the patient's folder: it stays as it is.
    const std::string outside = home_.Root() + "/outside-note";
    const auto write = [](std::string bytes) {
        return [bytes](const std::string& note, bool) { WriteWholeFile(note, bytes); };
    };
    const struct {
        const char* name;
        std::function<void(const std::string& note, bool alone)> make;
        const char* held;
        const char* past; // alone
    } notes[] = {
        {"emptied", write(""), "it is empty", "it was empty"},
        {"garbled", write(std::string("c\0mm\xff\x01ted\n", 10)), "it holds other words than vld writes there",
         "it held other words than vld writes there"},
        {"a folder",
         [](const std::string& note, bool alone) {
             ::mkdir(note.c_str(), 0777);
             if (!alone)
                 WriteWholeFile(note + "/committed", "committed\n");
         },
         "it is a folder, not a file", "it was a folder, not a file"},
        {"a link",
         [&](const std::string& note, bool) {
             WriteWholeFile(outside, "committed\n");
             ASSERT_EQ(::symlink(outside.c_str(), note.c_str()), 0);
         },
         "it is a symbolic link, not a file", "it was a symbolic link, not a file"},
    };
    const auto noEntry = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) != 0;
    };
    const std::string folder = data_ + "0005";
    const std::string note = folder + "/" + PatientImportNoteName;
    const std::string cut = "VLD Model Conversion Utility\tWarning\tOK\tThe import of an archive into the patient "
                            "0005 was cut off, and its note \"" + note + "\" ";
    for (const auto& n : notes) {
        SCOPED_TRACE(n.name);
        MakeArchive("0005");
        MakePatient();
        ASSERT_FALSE(RunKilledAt("import", 0));
        ASSERT_EQ(ImportState("0005").record, "1 ||77 #0");
        // What a kill after the folder's change leaves, with its note damaged.
        PatientDatabase::Open(home_.Root() + "/db/")->Db().Execute("DELETE FROM Patient WHERE ID = '0005'");
        ::unlink(note.c_str());
        n.make(note, false);
        const State left = ImportState("0005");
        ASSERT_EQ(left.record, "0");

        for (int start = 0; start < 2; ++start) {
            ::unlink((home_.Root() + "/vld-boxes.log").c_str());
            ASSERT_NO_FATAL_FAILURE(StartVldUntil([&](const std::string& boxes) { return !boxes.empty(); }));
            const std::string boxes = ReadWholeFile(home_.Root() + "/vld-boxes.log");
            EXPECT_EQ(boxes.rfind(cut + "cannot be read (" + n.held + "), so it cannot be told whether the archive's "
                                        "models and record were kept.  The folder " + folder + " holds ", 0), 0u)
                << boxes;
            EXPECT_NE(boxes.find(" files, \"File.INI\" among them, with the models of 2 series ("), std::string::npos)
                << boxes;
            EXPECT_NE(boxes.find("; no patient of the database has the ID 0005.  Please import the archive again: "
                                 "that brings the folder and the record in line with the archive and removes the "
                                 "note.  Until then the note stays, and vld says this at each start.\n"),
                      std::string::npos)
                << boxes;
            EXPECT_EQ(std::count(boxes.begin(), boxes.end(), '\n'), 1) << boxes;
            EXPECT_EQ(ImportState("0005"), left) << "the start changed what it could not tell";
        }

        // What the words say to do (taking the folder no record names, when asked).
        ASSERT_FALSE(RunKilledAt("import, answering Yes", 0));
        EXPECT_EQ(ReadWholeFile(archive_ + ".result"), "Successful.\n");
        EXPECT_EQ(ImportState("0005").record, "1 ||77 #0");
        EXPECT_TRUE(noEntry(note));
        if (std::string(n.name) == "a link")
            EXPECT_EQ(ReadWholeFile(outside), "committed\n") << "what the link pointed to was touched";
        ASSERT_NO_FATAL_FAILURE(StartVld(""));
    }

    // A folder that holds nothing but the damaged note.
    for (const auto& n : notes) {
        SCOPED_TRACE(std::string(n.name) + ", alone");
        MakePatient();
        platform::RemoveDirectoryTree(folder);
        ::mkdir(folder.c_str(), 0777);
        n.make(note, true);
        const std::string past = n.past;
        ASSERT_NO_FATAL_FAILURE(StartVld(cut + "could not be read (" + past + "); the folder " + folder +
                                         " held nothing else, so nothing of the import was kept, and the folder has "
                                         "been removed.  Please import the archive again.\n"));
        EXPECT_FALSE(platform::IsFolder(folder));
        EXPECT_EQ(ImportState("0005").record, "0");
    }
    EXPECT_EQ(ReadWholeFile(outside), "committed\n") << "what a link pointed to was touched";
}

// vld starting while another program (here a child process) is in the middle
// of a change of a patient folder, held after it took the folder: vld's
// start leaves that change's journal and staging folder alone, and the
// change then ends as it would have.
TEST_F(PatientFolderKillTest, TheStartLeavesALiveChangeOfAnotherProgramAlone)
{
    MakePatient();
    const std::string folder = data_ + "0003";
    const std::string pause = home_.Root() + "/pause";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("VLD_JOURNAL_PAUSE_AT", "2", 1); // its journal written, nothing moved yet
        ::setenv("VLD_JOURNAL_PAUSE_FILE", pause.c_str(), 1);
        PatientFolderChange change(folder);
        change.WriteFile(folder + "/Lower210524000000-00.ply", "lower");
        change.Commit();
        ::_exit(0);
    }
    bool held = false;
    for (int i = 0; i < 6000 && !(held = ::access(pause.c_str(), F_OK) == 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(held);
    const auto work = [&] {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : TreeSnapshot(folder))
            if (name.rfind(".KOBLEX-", 0) == 0)
                names.push_back(name);
        return names;
    };
    const std::vector<std::string> during = work();
    ASSERT_FALSE(during.empty());
    ASSERT_NO_FATAL_FAILURE(StartVld());
    EXPECT_EQ(work(), during) << "vld's start touched another program's change";
    ::unlink(pause.c_str());
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadWholeFile(folder + "/Lower210524000000-00.ply"), "lower");
    EXPECT_EQ(work(), std::vector<std::string>{});
}
