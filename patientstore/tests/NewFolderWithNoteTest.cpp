// A new patient folder made together with the note of the program that made
// it: killed at each of its file operations, the next settling of the data
// path leaves no folder or the folder with its note, never a bare folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "KillPoints.h"
#include "StoreTestSupport.h"
#include "patientstore/NewFolderWithNote.h"
#include "patientstore/PatientFolderJournal.h"

namespace {

const char* const kNote = ".KOBLEX-Import";

bool PathThere(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

TEST(NewFolderWithNote, AKillAtAnyMomentLeavesNoFolderOrTheFolderWithItsNote)
{
    PrivateTemp temp;
    const std::string data = temp.Folder("data");
    const KillPointCounts counts = ExpectWholeAfterEveryKill(
        data, [] {},
        [&] {
            const int fd = MakeFolderWithNote(data + "/0005", kNote, "begun\n");
            if (fd < 0)
                throw std::runtime_error("not made");
            ::close(fd);
        },
        [&] { RecoverPatientFolders(data); });
    EXPECT_GE(counts.points, 3);
    EXPECT_GT(counts.old, 0);
    EXPECT_GT(counts.fresh, 0);
}

TEST(NewFolderWithNote, TheFolderIsNeverSeenWithoutItsNote)
{
    PrivateTemp temp;
    const std::string data = temp.Folder("data");
    const std::string folder = data + "/0005";
    int steps = 0, bare = 0;
    SetPatientFolderChangeStepHook([&](int) {
        ++steps;
        bare += PathThere(folder) && !PathThere(folder + "/" + kNote);
    });
    const int fd = MakeFolderWithNote(folder + "/", kNote, "begun\n");
    SetPatientFolderChangeStepHook(nullptr);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_GT(steps, 0);
    EXPECT_EQ(bare, 0);
    EXPECT_EQ(ReadWholeFile(folder + "/" + kNote), "begun\n");
    // Nothing of the making is left beside it.
    EXPECT_EQ(TreeSnapshot(data), (std::map<std::string, std::string>{{"0005", "<dir>"},
                                                                      {std::string("0005/") + kNote, "begun\n"}}));
}

TEST(NewFolderWithNote, AFolderThatIsThereIsLeftAsItIs)
{
    PrivateTemp temp;
    const std::string data = temp.Folder("data");
    ::mkdir((data + "/0005").c_str(), 0755);
    WriteWholeFile(data + "/0005/File.INI", "kept");
    const auto before = TreeSnapshot(data);
    errno = 0;
    EXPECT_EQ(MakeFolderWithNote(data + "/0005", kNote, "begun\n"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(TreeSnapshot(data), before);
}
