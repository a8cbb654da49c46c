#include "platform/AtomicFile.h"
#include "platform/TemporaryLock.h"
#include "platform/WorkDirectories.h"

#include "TestFiles.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

bool IsTemp(const std::string& name)
{
    return name.rfind("temp-", 0) == 0;
}

// Another live program: makes a locked folder and a locked file in folder,
// then waits to be killed.
pid_t StartHolder(const std::string& folder)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        TemporaryLock folderLock, fileLock;
        std::string file = folder + "/temp-file-XXXXXX";
        const bool ok = CreateLockedFolder(folder + "/temp-held", 0700, folderLock) == 0 &&
                        CreateLockedFile(file, 0, 0600, fileLock) == 0;
        const char c = ok ? '1' : '0';
        (void)!::write(ready[1], &c, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    const bool ok = ::read(ready[0], &c, 1) == 1 && c == '1';
    ::close(ready[0]);
    if (!ok && pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

} // namespace

TEST(TemporaryLock, ASweepTakesOnlyAbandonedItemsOfOurNames)
{
    TestHome home;
    const std::string folder = home.Root() + "/work";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const pid_t holder = StartHolder(folder);
    ASSERT_GT(holder, 0);

    // Left by an owner that died: nobody holds their lock.
    ASSERT_EQ(::mkdir((folder + "/temp-dead").c_str(), 0700), 0);
    WriteWholeFile(folder + "/temp-dead/inside", "x");
    WriteWholeFile(folder + "/temp-dead.lock", "");
    // A folder of our name without a lock file: whose it is nobody can tell.
    ASSERT_EQ(::mkdir((folder + "/temp-unlocked").c_str(), 0700), 0);
    WriteWholeFile(folder + "/temp-dead-file", "x");
    // Not our names, and a link named like ours (never followed).
    WriteWholeFile(folder + "/user-file", "keep");
    ASSERT_EQ(::mkdir((home.Root() + "/elsewhere").c_str(), 0700), 0);
    WriteWholeFile(home.Root() + "/elsewhere/precious", "keep");
    ASSERT_EQ(::symlink((home.Root() + "/elsewhere").c_str(), (folder + "/temp-link").c_str()), 0);
    // Held by this very program.
    TemporaryLock mine;
    ASSERT_EQ(CreateLockedFolder(folder + "/temp-mine", 0700, mine), 0);

    // The lock file of a folder whose owner died before making the folder.
    WriteWholeFile(folder + "/temp-unborn.lock", "");

    EXPECT_EQ(SweepAbandonedTemporaries(folder, IsTemp), 2);
    std::vector<std::string> names = FolderEntryNames(folder);
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names[0].rfind("temp-file-", 0), 0u) << names[0];
    EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()),
              (std::vector<std::string>{"temp-held", "temp-held.lock", "temp-link", "temp-mine", "temp-mine.lock",
                                        "temp-unlocked", "user-file"}));
    EXPECT_EQ(ReadWholeFile(home.Root() + "/elsewhere/precious"), "keep");

    // Once the other program is gone, so are its items.
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(SweepAbandonedTemporaries(folder, IsTemp), 2);
    EXPECT_EQ(FolderEntryNames(folder), (std::vector<std::string>{"temp-link", "temp-mine", "temp-mine.lock",
                                                                  "temp-unlocked", "user-file"}));
    // The owner removes its folder first, then gives the lock up.
    platform::RemoveDirectoryTree(folder + "/temp-mine");
    mine.Release();
    EXPECT_EQ(FolderEntryNames(folder), (std::vector<std::string>{"temp-link", "temp-unlocked", "user-file"}));
}

TEST(TemporaryLock, AtomicWriteTemporaryNames)
{
    for (const char* name : {".File.INI.~a1B2c3.tmp", ".x.~000000.tmp"})
        EXPECT_TRUE(IsAtomicWriteTemporaryName(name)) << name;
    for (const char* name : {"File.INI.~a1B2c3.tmp", ".File.INI.~a1B2c.tmp", ".File.INI-~a1B2c3.tmp",
                             ".File.INI.~a1B2c3.tm", "..~a1B2c3.tmp", ".File.INI.~a1_2c3.tmp",
                             ".File.INI.123456.tmp"})
        EXPECT_FALSE(IsAtomicWriteTemporaryName(name)) << name;

    // What the writer leaves while it works is such a name, and nothing when done.
    TestHome home;
    const std::string folder = home.Root() + "/w";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    WriteFileAtomically(folder + "/File.INI", "a");
    EXPECT_EQ(FolderEntryNames(folder), std::vector<std::string>{"File.INI"});
}
