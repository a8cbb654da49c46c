/*
 * Checks MoveFile's result: error is 0 or an errno value, and sourceRemoved reports whether the
 * source is gone. On one file system it renames; across file systems it copies the file and then
 * removes the source, and it never replaces an existing destination.
 */
#include "FileMove.h"

#include "WaypostTestSupport.h"

#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using waypost::MoveFile;

TEST(FileMove, WithinAFileSystemRenamesAndNeverReplaces)
{
    TempFolder folder("/tmp", "waypost-move-");
    const std::string a = folder.Root() + "/a", b = folder.Root() + "/b";
    WriteWholeFile(a, "first");
    auto moved = MoveFile(a, b);
    EXPECT_EQ(moved.error, 0);
    EXPECT_TRUE(moved.sourceRemoved);
    EXPECT_FALSE(Exists(a));
    EXPECT_EQ(ReadWholeFile(b), "first");

    WriteWholeFile(a, "second");
    // A second move onto an existing b fails with EEXIST and leaves both files as they were.
    EXPECT_EQ(MoveFile(a, b).error, EEXIST);
    EXPECT_EQ(ReadWholeFile(a), "second");
    EXPECT_EQ(ReadWholeFile(b), "first");
    EXPECT_EQ(MoveFile(folder.Root() + "/missing", folder.Root() + "/c").error, ENOENT);
}

TEST(FileMove, AcrossFileSystemsCopiesModeAndTimesThenRemovesTheSource)
{
    const std::string other = FolderOnOtherFileSystem(VLD_TEST_BINARY_DIR);
    // FolderOnOtherFileSystem returns an empty string when no second file system is found, so the
    // test is skipped.
    if (other.empty())
        GTEST_SKIP() << "no second file system beside " << VLD_TEST_BINARY_DIR;
    TempFolder disk(VLD_TEST_BINARY_DIR, "waypost-move-");
    TempFolder memory(other, "waypost-move-");
    const std::string source = disk.Root() + "/setup.sh", destination = memory.Root() + "/setup.sh";
    const std::string content(300000, 'q');
    WriteWholeFile(source, content);
    ASSERT_EQ(::chmod(source.c_str(), 0751), 0);
    // The access time is set to 1000000000 and the modification time to 1200000000; only the
    // modification time is checked after the copy.
    const struct timeval times[2] = {{1000000000, 0}, {1200000000, 0}};
    ASSERT_EQ(::utimes(source.c_str(), times), 0);

    const auto moved = MoveFile(source, destination);
    EXPECT_EQ(moved.error, 0);
    EXPECT_TRUE(moved.sourceRemoved);
    EXPECT_FALSE(Exists(source));
    EXPECT_EQ(ReadWholeFile(destination), content);
    EXPECT_EQ(ModeOf(destination), 0751);
    struct stat st;
    ASSERT_EQ(::stat(destination.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);

    // Only regular files travel between file systems; nothing is left behind.
    ASSERT_EQ(::mkdir((disk.Root() + "/folder").c_str(), 0700), 0);
    // A folder is refused with EXDEV and no copy appears at the destination.
    EXPECT_EQ(MoveFile(disk.Root() + "/folder", memory.Root() + "/folder").error, EXDEV);
    EXPECT_FALSE(Exists(memory.Root() + "/folder"));
    ASSERT_EQ(::symlink("setup.sh", (disk.Root() + "/link").c_str()), 0);
    // A symbolic link is refused too, and it stays at its source.
    EXPECT_EQ(MoveFile(disk.Root() + "/link", memory.Root() + "/link").error, EXDEV);
    EXPECT_TRUE(Exists(disk.Root() + "/link"));

    // An existing destination is never replaced by a copy either.
    WriteWholeFile(source, "again");
    EXPECT_EQ(MoveFile(source, destination).error, EEXIST);
    EXPECT_EQ(ReadWholeFile(source), "again");
    EXPECT_EQ(ReadWholeFile(destination), content);
}
