#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "LeftOverChange.h"
#include "StoreTestSupport.h"
#include "patientstore/AbandonedFiles.h"
#include "patientstore/Archiver.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/StagingDirectory.h"
#include "patientstore/TempDirectory.h"
#include "platform/FileNames.h"
#include "platform/Guid.h"

namespace {

std::set<std::string> Names(const std::string& folder)
{
    const std::vector<std::string> names = FolderEntryNames(folder);
    return std::set<std::string>(names.begin(), names.end());
}

} // namespace

TEST(AbandonedFiles, OnlyTheStoresOwnTemporaryNamesGo)
{
    PrivateTemp temp;
    const std::string dir = temp.Folder("patient");
    const std::string guid = "{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";
    const std::string dead = ".KOBLEX-" + platform::NewGuidString();
    const std::set<std::string> ours = {
        ".ModelSeriesInfo.ini.~a1B2c3.tmp", // atomic write
        dead + ".lock",                    // a staging folder's lock
    };
    const std::set<std::string> theirs = {
        "Upper210524000000-00.ply", "Ann Lee.vld", "notes.tmp", ".hidden", ".File.INI.tmp",
        "File.INI.~a1B2c3.tmp", ".File.INI.123456.tmp", ".File.INI.~a1B2c3.bak",
        // Names that were made without a lock: whose they are nobody can tell.
        ".File.INI." + guid + ".tmp", ".import-1A2B3C4D-0.tmp", "Ann Lee.vld-1A2B3C4D.tmp",
        "KOBLEX-" + guid, // a work directory's name belongs in the temporary folder only
    };
    for (const std::string& name : ours)
        WriteTextFile(dir + "/" + name, "x");
    for (const std::string& name : theirs)
        WriteTextFile(dir + "/" + name, "x");
    // A staging folder of a killed program, one without a lock file, and one
    // of a live program (this one).
    WriteTextFile(temp.Folder("patient/" + dead) + "/0.ply", "x");
    const std::string unlocked = ".KOBLEX-" + platform::NewGuidString();
    temp.Folder("patient/" + unlocked);
    const StagingDirectory live(dir);

    SweepAbandonedStoreFiles(dir);
    std::set<std::string> expected = theirs;
    expected.insert(unlocked);
    expected.insert(platform::FileNameOf(live.GetPath()));
    expected.insert(platform::FileNameOf(live.GetPath()) + ".lock");
    EXPECT_EQ(Names(dir), expected);
}

TEST(AbandonedFiles, WorkDirectoriesOfTheTemporaryFolder)
{
    PrivateTemp temp;
    const std::string abandoned = temp.Folder("KOBLEX-" + platform::NewGuidString());
    WriteTextFile(abandoned + "/SN.txt", "x");
    WriteTextFile(abandoned + ".lock", "");
    // The installer bootstrap's folder has no lock and outlives its maker.
    const std::string installer = temp.Folder("KOBLEX-" + platform::NewGuidString());
    const std::string notOurs = temp.Folder("KOBLEX-other");
    const std::string hidden = temp.Folder(".KOBLEX-" + platform::NewGuidString());
    const TempDirectory live;

    SweepAbandonedWorkDirectories();
    EXPECT_FALSE(Exists(abandoned));
    EXPECT_FALSE(Exists(abandoned + ".lock"));
    EXPECT_TRUE(Exists(installer));
    EXPECT_TRUE(Exists(notOurs));
    EXPECT_TRUE(Exists(hidden));
    EXPECT_TRUE(Exists(live.GetPath() + "/SN.txt"));
}

// A journal is obeyed only where the store itself keeps journals (patient
// folders and the data path). One found in a work directory (an unpacked
// archive, an export being put together), in the temporary folder, or
// beside an archive that is written, may have come from anywhere: it and
// every file it names stay as they are while the store works there.
TEST(AbandonedFiles, AJournalIsObeyedOnlyWhereTheStoreKeepsItsOwn)
{
    PrivateTemp temp;
    const std::vector<std::string> patientFiles = {"File.INI", "Upper210524000000-00.ply", "Lower210524000000-00.ply"};
    const auto fill = [&](const std::string& folder) {
        WriteTextFile(folder + "/File.INI", "[SectionPatientInfo]\r\nID No.=9\r\n");
        WriteTextFile(folder + "/Upper210524000000-00.ply", "upper");
        WriteTextFile(folder + "/Lower210524000000-00.ply", "lower");
    };

    // The store's own: a patient folder whose change was killed is finished.
    const std::string patient = temp.Folder("data") + "/000123";
    temp.Folder("data/000123");
    fill(patient);
    ASSERT_FALSE(LeaveKilledRemoval(patient, patientFiles).empty());
    SweepAbandonedStoreFiles(patient);
    EXPECT_EQ(FolderEntryNames(patient), std::vector<std::string>{});

    // An unpacked archive that holds such a change, and one in the temporary
    // folder that holds the work directory.
    const TempDirectory work;
    fill(work.GetPath());
    ASSERT_FALSE(LeaveKilledRemoval(work.GetPath(), patientFiles).empty());
    const std::string scratch = temp.Folder("scratch");
    WriteTextFile(temp.Path("victim.txt"), "kept");
    WriteTextFile(scratch + "/victim.txt", "kept");
    for (const std::string& name : LeaveKilledRemoval(scratch, {"victim.txt"}))
        if (name.find(".lock") == std::string::npos)
            std::filesystem::rename(scratch + "/" + name, temp.Path(name));
    const auto temporary = FolderSnapshot(temp.Root());

    // What the programs do there: the series dialog writes the chosen ID,
    // an export its names file, a session settles the folder it opens.
    TPatientINI ini(work.GetPath());
    ini.ID = "7";
    ini.Save();
    WriteSeriesNames(work.GetPath(), {SeriesInfo("Initial", ParseSeriesDate("210524"))});
    SettlePatientFolder(work.GetPath());
    EXPECT_TRUE(RecoverPatientFolder(work.GetPath()));
    for (const std::string& name : patientFiles)
        EXPECT_TRUE(Exists(work.GetPath() + "/" + name)) << name;
    EXPECT_EQ(ReadTextFile(work.GetPath() + "/Upper210524000000-00.ply"), "upper");
    EXPECT_EQ(TPatientINI(work.GetPath()).ID, "7");
    EXPECT_EQ(FolderSnapshot(temp.Root()), temporary);

    // An archive written into a folder that holds such a change.
    if (GetArchiverPath().empty())
        return;
    const std::string exports = temp.Folder("exports");
    WriteTextFile(exports + "/keep.txt", "kept");
    ASSERT_FALSE(LeaveKilledRemoval(exports, {"keep.txt"}).empty());
    const auto beside = FolderSnapshot(exports);
    CreateArchive({work.GetPath() + "/File.INI"}, exports + "/9.vld", ArchiveFormat7z, nullptr, false);
    auto written = FolderSnapshot(exports);
    EXPECT_EQ(written.erase("9.vld"), 1u);
    EXPECT_EQ(written, beside);
}
