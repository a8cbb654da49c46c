#include <gtest/gtest.h>

#include <set>

#include "StoreTestSupport.h"
#include "patientstore/AbandonedFiles.h"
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
