// A change of several files of a patient folder is one step: killed at any
// file operation (its commit or the recovery after it), the folder is found
// whole, old or new, and holds nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "KillPoints.h"
#include "StoreTestSupport.h"
#include "patientstore/PatientFolderJournal.h"
#include "platform/IniFile.h"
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
    ::rmdir((root + "/000789").c_str());
    EXPECT_EQ(TreeSnapshot(root), before);
    EXPECT_NE(ThrownText([&] { PatientFolderChange(root).RenameFolder(patient, root + "/000456"); }), "none");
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
    EXPECT_NE(ThrownText([&] { c.Remove(root + "/other/File.INI"); }), "none");
    EXPECT_NE(ThrownText([&] { c.WriteFile(patient + "/../x", "x"); }), "none");
}
