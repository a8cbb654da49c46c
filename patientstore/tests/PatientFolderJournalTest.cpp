// A change of several files of a patient folder is one step: killed at any
// file operation (its commit or the recovery after it), the folder is found
// whole, old or new, and holds nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "KillPoints.h"
#include "StoreTestSupport.h"
#include "patientstore/PatientFolderJournal.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/WorkDirectories.h"
#include "platform/tests/KilledChild.h"

namespace {

class PatientFolderJournal : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = temp.Folder("data");
        patient = root + "/000123";
    }
    // A small patient: two models with settings, a texture, the names file.
    void MakePatient() const
    {
        ::mkdir(patient.c_str(), 0755);
        WriteTextFile(patient + "/File.INI", "[Patient]\r\nID No.=000123\r\n");
        WriteTextFile(patient + "/Upper210524000000-00.ply", "upper model");
        WriteTextFile(patient + "/Upper210524000000-00.ini", "[Main]\r\nMode=1\r\n");
        WriteTextFile(patient + "/Upper210524000000-00.jpg", "upper texture");
        WriteTextFile(patient + "/Lower210524000000-00.ply", "lower model");
        WriteTextFile(patient + "/ModelSeriesInfo.ini", "[SeriesNames]\r\n210524=Trace\r\n");
    }
    // Every kind of step: a swap, a new file, a replaced file, a removal, an INI edit.
    void Change() const
    {
        PatientFolderChange change(patient);
        change.Rename(patient + "/Upper210524000000-00.ply", patient + "/Lower210524000000-00.ply");
        change.Rename(patient + "/Lower210524000000-00.ply", patient + "/Upper210524000000-00.ply");
        change.Rename(patient + "/Upper210524000000-00.ini", patient + "/Lower210524000000-00.ini");
        change.WriteFile(patient + "/Upper210524000000-00.jpg", "new texture");
        change.WriteFile(patient + "/Upper210524000000-11210601120000.ply", "a tooth");
        change.Remove(patient + "/File.INI");
        change.EditIniFile(patient + "/ModelSeriesInfo.ini",
                           [](platform::IniFile& ini) { ini.WriteString("SeriesNames", "210524", "Final"); });
        change.Commit();
    }

    PrivateTemp temp;
    std::string root;
    std::string patient;
};

} // namespace

TEST_F(PatientFolderJournal, MakesEveryKindOfStepAsDescribed)
{
    MakePatient();
    Change();
    EXPECT_EQ(FolderEntryNames(patient),
              (std::vector<std::string>{"Lower210524000000-00.ini", "Lower210524000000-00.ply", "ModelSeriesInfo.ini",
                                        "Upper210524000000-00.jpg", "Upper210524000000-00.ply",
                                        "Upper210524000000-11210601120000.ply"}));
    EXPECT_EQ(ReadTextFile(patient + "/Lower210524000000-00.ply"), "upper model");
    EXPECT_EQ(ReadTextFile(patient + "/Upper210524000000-00.ply"), "lower model");
    EXPECT_EQ(ReadTextFile(patient + "/Lower210524000000-00.ini"), "[Main]\r\nMode=1\r\n");
    EXPECT_EQ(ReadTextFile(patient + "/Upper210524000000-00.jpg"), "new texture");
    EXPECT_EQ(ReadTextFile(patient + "/ModelSeriesInfo.ini"), "[SeriesNames]\r\n210524=Final\r\n");
}

TEST_F(PatientFolderJournal, KilledAtEveryStepIsFinishedOrUndoneByTheNextOpener)
{
    const KillPointCounts counts = ExpectWholeAfterEveryKill(
        root, [&] { MakePatient(); }, [&] { Change(); }, [&] { RecoverPatientFolder(patient); });
    EXPECT_GE(counts.points, 8);
    EXPECT_EQ(counts.old, 1) << "only a kill before the journal is in place undoes";
    EXPECT_EQ(counts.fresh, counts.points - 1);
}

TEST_F(PatientFolderJournal, ARecoveryKilledAtEveryStepIsFinishedByTheNext)
{
    const KillPointCounts counts = ExpectWholeAfterEveryKill(
        root, [&] { MakePatient(); }, [&] { Change(); }, [&] { RecoverPatientFolder(patient); }, true);
    EXPECT_GE(counts.points, 30);
}

TEST_F(PatientFolderJournal, AFolderRenameIsJournalledInTheFolderAbove)
{
    // The ID change: the folder takes the new ID and its File.INI says so.
    const auto change = [&] {
        PatientFolderChange c(root);
        c.RenameFolder(patient, root + "/000456");
        c.WriteFile(root + "/000456/File.INI", "[Patient]\r\nID No.=000456\r\n");
        c.Commit();
    };
    const KillPointCounts counts = ExpectWholeAfterEveryKill(
        root, [&] { MakePatient(); }, change, [&] { RecoverPatientFolder(root + "/000456"); });
    EXPECT_GE(counts.points, 4);
    EXPECT_EQ(ReadTextFile(root + "/000456/File.INI"), "[Patient]\r\nID No.=000456\r\n");
}

TEST_F(PatientFolderJournal, AJournalThatNamesFilesOutsideItsFolderIsNeverActedOn)
{
    // As an archive could bring one: it would move the user's other files
    // into its staging folder, which then goes.
    MakePatient();
    ::mkdir((root + "/000456").c_str(), 0755);
    WriteTextFile(root + "/000456/File.INI", "other patient");
    const std::string staging = ".KOBLEX-{11111111-2222-3333-4444-555555555555}";
    ::mkdir((patient + "/" + staging).c_str(), 0700);
    for (const std::string& victim :
         std::vector<std::string>{"../000456/File.INI", root + "/000456/File.INI", "./../000456/File.INI"}) {
        SCOPED_TRACE(victim);
        std::string text = "VLD patient folder journal 1\nstaging\t" + staging + "\nremove\t" + victim + "\t1.gone\n";
        unsigned long long h = 1469598103934665603ULL;
        for (const char ch : text) {
            h ^= static_cast<unsigned char>(ch);
            h *= 1099511628211ULL;
        }
        char digest[20];
        std::snprintf(digest, sizeof digest, "%016llx", h);
        WriteTextFile(patient + "/" + PatientFolderJournalName, text + "end\t" + digest + "\n");
        RecoverPatientFolder(patient);
        EXPECT_EQ(ReadTextFile(root + "/000456/File.INI"), "other patient");
        EXPECT_FALSE(Exists(patient + "/" + PatientFolderJournalName));
    }
}

TEST_F(PatientFolderJournal, ATornJournalMeansNothingMoved)
{
    MakePatient();
    const auto before = TreeSnapshot(root);
    ::mkdir((patient + "/.KOBLEX-{11111111-2222-3333-4444-555555555555}").c_str(), 0700);
    WriteTextFile(patient + "/.KOBLEX-{11111111-2222-3333-4444-555555555555}.lock", "");
    WriteTextFile(patient + "/.KOBLEX-{11111111-2222-3333-4444-555555555555}/0", "staged");
    WriteTextFile(patient + "/" + PatientFolderJournalName,
                  "VLD patient folder journal 1\nstaging\t.KOBLEX-{11111111-2222-3333-4444-555555555555}\n"
                  "remove\tFile.INI\t1.gone\nplace\t0\tUpper2");
    EXPECT_TRUE(RecoverPatientFolder(patient));
    EXPECT_EQ(TreeSnapshot(root), before);
}

TEST_F(PatientFolderJournal, AChangeUnderWayIsLeftToItsProgram)
{
    MakePatient();
    const auto before = TreeSnapshot(root);
    {
        KilledChild live([&] {
            SetPatientFolderChangeStepHook([](int step) {
                if (step == 3)
                    KilledChild::Stop();
            });
            Change();
        });
        ASSERT_TRUE(live.Stopped());
        // Another program opens the patient meanwhile: it waits for nothing
        // and takes nothing away.
        const auto during = TreeSnapshot(root);
        EXPECT_FALSE(RecoverPatientFolder(patient));
        EXPECT_EQ(TreeSnapshot(root), during);
    }
    EXPECT_TRUE(RecoverPatientFolder(patient));
    EXPECT_NE(TreeSnapshot(root), before);
    EXPECT_EQ(ReadTextFile(patient + "/Lower210524000000-00.ply"), "upper model");
}

TEST_F(PatientFolderJournal, ItsFilesAreSharedAsTheUmaskSharesTheFolders)
{
    // A practice shares its data path through a group and a umask of 002: a
    // change killed on one user's workstation is finished or undone by
    // another user's, so the journal and the staging folder are as open as
    // the patient's other files; a private umask keeps them private.
    struct Case {
        mode_t umask;
        mode_t journal;
        mode_t staging;
    };
    for (const Case c : {Case{002, 0664, 0775}, Case{022, 0644, 0755}, Case{077, 0600, 0700}}) {
        SCOPED_TRACE(c.umask);
        platform::RemoveDirectoryTree(patient);
        MakePatient();
        const mode_t saved = ::umask(c.umask);
        mode_t journal = 0, staging = 0;
        SetPatientFolderChangeStepHook([&](int step) {
            if (step != 2)
                return;
            struct stat st {};
            if (::stat((patient + "/" + PatientFolderJournalName).c_str(), &st) == 0)
                journal = st.st_mode & 07777;
            for (const auto& e : std::filesystem::directory_iterator(patient))
                if (e.is_directory() && e.path().filename().string().rfind(".KOBLEX-{", 0) == 0 &&
                    ::stat(e.path().c_str(), &st) == 0)
                    staging = st.st_mode & 07777;
        });
        Change();
        SetPatientFolderChangeStepHook(nullptr);
        ::umask(saved);
        EXPECT_EQ(journal, c.journal);
        EXPECT_EQ(staging, c.staging);
    }
}

TEST_F(PatientFolderJournal, AFailedStepPutsBackWhatMoved)
{
    MakePatient();
    ::mkdir((root + "/000456").c_str(), 0755);
    const auto before = TreeSnapshot(root);
    const std::string thrown = ThrownText([&] {
        PatientFolderChange c(root);
        c.Rename(patient + "/Upper210524000000-00.ply", patient + "/Lower210524000000-00.ply");
        c.Remove(patient + "/File.INI");
        c.RenameFolder(patient, root + "/000789");
        ::mkdir((root + "/000789").c_str(), 0755); // taken meanwhile: fails after the first moves
        c.Commit();
    });
    EXPECT_NE(thrown.find("000789"), std::string::npos) << thrown;
    EXPECT_EQ(thrown.find(".KOBLEX"), std::string::npos) << thrown;
    ::rmdir((root + "/000789").c_str());
    EXPECT_EQ(TreeSnapshot(root), before);
    EXPECT_NE(ThrownText([&] { PatientFolderChange(root).RenameFolder(patient, root + "/000456"); }), "none");
}

TEST_F(PatientFolderJournal, AFolderGivenWithATrailingSlashIsTheSameFolder)
{
    MakePatient();
    PatientFolderChange c(patient + "/");
    c.WriteFile(patient + "//File.INI", "new");
    c.Commit();
    EXPECT_EQ(ReadTextFile(patient + "/File.INI"), "new");
    EXPECT_FALSE(Exists("/File.INI"));
}

TEST_F(PatientFolderJournal, AChangeNotCommittedLeavesNothing)
{
    MakePatient();
    const auto before = TreeSnapshot(root);
    {
        PatientFolderChange c(patient);
        c.WriteFile(patient + "/File.INI", "x");
        c.Remove(patient + "/Upper210524000000-00.ply");
    }
    EXPECT_EQ(TreeSnapshot(root), before);
}

TEST_F(PatientFolderJournal, PathsOutsideTheFolderAreRefused)
{
    MakePatient();
    PatientFolderChange c(patient);
    EXPECT_NE(ThrownText([&] { c.Remove("other/File.INI"); }), "none");
    EXPECT_NE(ThrownText([&] { c.Remove("/File.INI"); }), "none");
    EXPECT_NE(ThrownText([&] { c.Remove(root + "/000456/File.INI"); }), "none");
    EXPECT_NE(ThrownText([&] { c.WriteFile(patient + "/../x", "x"); }), "none");
    EXPECT_NE(ThrownText([&] { c.Remove(patient + "/./x"); }), "none");
    EXPECT_NE(ThrownText([&] { c.RenameFolder(patient, patient + "/.."); }), "none");
}

namespace {

// What SettlePatientFolder(folder) throws when run as the user "nobody"
// (in a child process, so the test keeps its rights); "skip" when not root.
std::string SettledAsNobody(const std::string& folder)
{
    if (::geteuid() != 0)
        return "skip";
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string text = "settled";
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            text = "no nobody";
        else
            text = ThrownText([&] { SettlePatientFolder(folder); });
        if (::write(fds[1], text.data(), text.size()) < 0)
            ::_exit(1);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

std::string BusyText(const std::string& kind, const std::string& folder, const std::string& reason)
{
    return "vcl:The " + kind + " \"" + folder +
           "\" is being changed by another program or workstation, or a change to it could not be finished (" +
           reason + ").  Please try again in a moment.";
}

} // namespace

// A change that cannot be finished or undone now stops every writer and
// reader with one sentence that says why; nothing moves, nothing is made.
TEST_F(PatientFolderJournal, AChangeThatCannotBeSettledNowStopsEveryoneAndMovesNothing)
{
    const std::string moved = root + "/000456";
    const auto renameFolder = [&] {
        PatientFolderChange c(root);
        c.RenameFolder(patient, moved);
        c.WriteFile(moved + "/File.INI", "[Patient]\r\nID No.=000456\r\n");
        c.Commit();
    };
    const struct {
        const char* what;
        std::function<void()> leave;   // leaves the unsettled change
        std::string folder;            // the folder asked for, named in the sentence
        std::string kind;              // how the sentence names it
        std::string reason;            // the system's reason in the sentence
        bool asNobody;
    } cases[] = {
        {"a rename killed, then an empty folder made under the old ID",
         [&] {
             ASSERT_TRUE(RunKilledAt(3, renameFolder));
             ASSERT_TRUE(Exists(moved + "/Upper210524000000-00.ply"));
             ::mkdir(patient.c_str(), 0755);
         },
         patient, "patient folder", "file exists", false},
        {"a killed change whose journal this user cannot read",
         [&] {
             ASSERT_TRUE(RunKilledAt(3, [&] { Change(); }));
             ::chmod((patient + "/" + PatientFolderJournalName).c_str(), 0600);
         },
         patient, "patient folder", "permission denied", true},
        {"a killed rename whose journal in the data path this user cannot read",
         [&] {
             ASSERT_TRUE(RunKilledAt(3, renameFolder));
             ::chmod((root + "/" + PatientFolderJournalName).c_str(), 0600);
         },
         patient, "patient folder", "permission denied", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root);
        ::mkdir(root.c_str(), 0755);
        ::chmod(temp.Path("").c_str(), 0755);
        MakePatient();
        c.leave();
        const auto during = TreeSnapshot(root);
        if (c.asNobody) {
            const std::string text = SettledAsNobody(c.folder);
            if (text == "skip")
                continue;
            EXPECT_EQ(text, BusyText(c.kind, c.folder, c.reason));
        } else {
            EXPECT_EQ(ThrownText([&] { SettlePatientFolder(c.folder); }), BusyText(c.kind, c.folder, c.reason));
            EXPECT_EQ(ThrownText([&] { PatientFolderChange change(c.folder); }),
                      BusyText(c.kind, c.folder, c.reason));
            EXPECT_FALSE(RecoverPatientFolder(c.folder));
        }
        EXPECT_EQ(TreeSnapshot(root), during) << "everything stays where it is";
    }
}

TEST_F(PatientFolderJournal, AChangeALiveProgramDoesNotEndStopsTheNextWriter)
{
    MakePatient();
    KilledChild live([&] {
        SetPatientFolderChangeStepHook([](int step) {
            if (step == 3)
                KilledChild::Stop();
        });
        Change();
    });
    ASSERT_TRUE(live.Stopped());
    const auto during = TreeSnapshot(root);
    EXPECT_EQ(ThrownText([&] { PatientFolderChange change(patient); }),
              BusyText("patient folder", patient, "a running program holds it"));
    EXPECT_EQ(TreeSnapshot(root), during);
}

// A folder under the journal's name (made by hand, or by an older version
// for a patient of that ID) holds no change: every patient folder beside it
// is opened and changed as before, and a change of the folder that holds it
// says why it cannot be made, at once, instead of waiting on it for ever;
// the folder stays as it is.
TEST_F(PatientFolderJournal, AFolderUnderTheJournalsNameHoldsUpNoPatientAndIsNamed)
{
    MakePatient();
    const std::string stray = root + "/" + PatientFolderJournalName;
    ::mkdir(stray.c_str(), 0755);
    WriteTextFile(stray + "/File.INI", "[Patient]\r\nID No.=.KOBLEX-Journal\r\n");

    EXPECT_TRUE(RecoverPatientFolder(patient));
    EXPECT_NO_THROW(SettlePatientFolder(patient));
    Change();
    EXPECT_EQ(ReadTextFile(patient + "/Lower210524000000-00.ply"), "upper model");

    try {
        PatientFolderChange change(root, "data path");
        change.RenameFolder(patient, root + "/000124");
        change.Commit();
        ADD_FAILURE() << "the change was made";
    } catch (const vcl::EOSError& e) {
        EXPECT_EQ(e.Message(), "Cannot write to the data path \"" + root + "\": the entry \".KOBLEX-Journal\" there "
                               "is no file, and changes keep their journal under that name.  Please move it out of "
                               "the data path.");
    }
    EXPECT_TRUE(platform::IsFolder(patient));
    EXPECT_FALSE(platform::IsFolder(root + "/000124"));
    EXPECT_EQ(ReadTextFile(stray + "/File.INI"), "[Patient]\r\nID No.=.KOBLEX-Journal\r\n");
}
