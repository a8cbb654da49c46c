/*
 * Tests the file helpers inside a private TestHome. It covers atomic writes and moves that keep
 * the old file when they fail, path splitting on slashes, kinds of entries, folders taken from the
 * XDG variables, a per-name single-instance lock held across processes, and the deletion of
 * registered work folders. InChild runs a check in a forked child and returns its exit code, so a
 * test can set a file-size limit or hold a lock in another process without changing this one.
 */
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/SingleInstance.h"
#include "platform/SpecialFolders.h"
#include "platform/VclExceptions.h"
#include "platform/WorkDirectories.h"

#include "TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace platform;

namespace {
// Fails the test when the file cannot be read, and still returns the string as ReadWholeFile left
// it.
std::string Read(const std::string& path)
{
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
    return bytes;
}

// Runs body in a child process and returns its exit code.
template <typename Body>
int InChild(Body body)
{
    // The child ends through _exit with body's result, so no atexit handlers or test teardown run
    // in the copy of this process.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives 100, a value none of the bodies return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}
} // namespace

TEST(AtomicFile, ReplacesWholeOrNotAtAll)
{
    TestHome home;
    const std::string path = home.Path("a.txt");
    // With the text flag set, each line end becomes CRLF: one\n becomes one\r\n while two\r\n
    // stays as it is.
    WriteTextFileAtomically(path, "one\ntwo\r\n", true);
    EXPECT_EQ(Read(path), "one\r\ntwo\r\n");
    ::chmod(path.c_str(), 0640);
    WriteFileAtomically(path, "new");
    EXPECT_EQ(Read(path), "new");
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // permissions survive the replacement

    // Writing through a link keeps the link and changes its target.
    const std::string link = home.Path("link.txt");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    WriteFileAtomically(link, "via link");
    EXPECT_EQ(Read(path), "via link");
    struct stat lst {};
    ::lstat(link.c_str(), &lst);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    ::unlink(link.c_str());
    WriteFileAtomically(path, "new");

    // Disk full midway: the old content stays and no temporary file is left.
    EXPECT_EQ(InChild([&] {
                  ::signal(SIGXFSZ, SIG_IGN);
                  // A 16-byte file-size limit makes the 1000-byte write fail partway; SIGXFSZ is
                  // ignored first so the write returns an error instead of killing the child.
                  rlimit limit{16, 16};
                  ::setrlimit(RLIMIT_FSIZE, &limit);
                  try {
                      WriteFileAtomically(path, std::string(1000, 'x'));
                  } catch (const vcl::EFCreateError& e) {
                      // 0 means the expected message starting with the path, 2 another message,
                      // and 1 no exception at all.
                      return e.Message().rfind("Cannot create file \"" + path + "\".", 0) == 0 ? 0 : 2;
                  }
                  return 1;
              }),
              0);
    // The parent still reads the old content after the child's failed write.
    EXPECT_EQ(Read(path), "new");
    EXPECT_THROW(WriteFileAtomically(home.Path("no/such/folder.txt"), "x"), vcl::EFCreateError);
    std::vector<std::string> left;
    // The home folder is listed, without . and .., to show no temporary file was left: besides
    // a.txt only the runtime folder may remain.
    if (DIR* d = ::opendir(home.Root().c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.' || (std::string(e->d_name) != "." && std::string(e->d_name) != ".."))
                left.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.txt", "runtime"}));
}

// Only "/" separates: a backslash belongs to the name on Linux.
TEST(FileNames, SplitAtTheLastSlash)
{
    // Each case gives a path, its name after the last slash and its folder before it: no slash
    // gives ".", a single leading slash gives "/", and a trailing slash gives an empty name.
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
    } cases[] = {
        {"/p/17/Patient.ini", "Patient.ini", "/p/17"},
        {"/Patient.ini", "Patient.ini", "/"},
        {"Patient.ini", "Patient.ini", "."},
        {"a\\b/c\\d.ply", "c\\d.ply", "a\\b"},
        {"/p/", "", "/p"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    }
}

TEST(FileNames, TrailingSlashes)
{
    // Every trailing slash is removed, but a path of slashes only keeps one, the root.
    EXPECT_EQ(WithoutTrailingSlash("/p/17//"), "/p/17");
    EXPECT_EQ(WithoutTrailingSlash("/p/17"), "/p/17");
    EXPECT_EQ(WithoutTrailingSlash("///"), "/");
    EXPECT_EQ(WithoutTrailingSlash(""), "");
}

TEST(FileNames, KindOfEntry)
{
    TestHome home;
    WriteFileAtomically(home.Path("f.txt"), "x");
    ::symlink(home.Path("f.txt").c_str(), home.Path("link").c_str());
    EXPECT_TRUE(IsFolder(home.Root()));
    EXPECT_FALSE(IsFolder(home.Path("f.txt")));
    EXPECT_TRUE(IsRegularFile(home.Path("f.txt")));
    // The link counts as a regular file through its target, while /dev/null, a device, does not.
    EXPECT_TRUE(IsRegularFile(home.Path("link")));
    EXPECT_FALSE(IsRegularFile(home.Root()));
    EXPECT_FALSE(IsRegularFile("/dev/null"));
    EXPECT_FALSE(IsFolder(""));
    EXPECT_FALSE(IsRegularFile(home.Path("missing")));
}

TEST(AtomicFile, MoveNeverReplacesATarget)
{
    TestHome home;
    const std::string src = home.Path("src.bin"), dst = home.Path("dst.bin");
    WriteFileAtomically(src, "payload");
    WriteFileAtomically(dst, "existing");
    // An existing target is refused with EOSError, and neither file is changed.
    EXPECT_THROW(MoveFileNoReplace(src, dst), vcl::EOSError);
    EXPECT_EQ(Read(dst), "existing");
    EXPECT_EQ(Read(src), "payload");
    ::unlink(dst.c_str());
    MoveFileNoReplace(src, dst);
    EXPECT_EQ(Read(dst), "payload");
    EXPECT_NE(::access(src.c_str(), F_OK), 0);

    // Across file systems when /dev/shm is another one here.
    struct stat a {}, b {};
    // This part runs only where /dev/shm is on another device than the home folder, where a plain
    // rename between the two is refused by the system.
    if (::stat("/dev/shm", &a) == 0 && ::stat(home.Root().c_str(), &b) == 0 && a.st_dev != b.st_dev) {
        // The process id keeps the name apart from other test runs at the same time.
        const std::string far = "/dev/shm/vld-move-test-" + std::to_string(::getpid());
        MoveFileNoReplace(dst, far);
        EXPECT_EQ(Read(far), "payload");
        EXPECT_NE(::access(dst.c_str(), F_OK), 0);
        WriteFileAtomically(dst, "other");
        // Moving back onto a target that exists again is refused across file systems too.
        EXPECT_THROW(MoveFileNoReplace(far, dst), vcl::EOSError);
        EXPECT_EQ(Read(dst), "other");
        ::unlink(far.c_str());
    }
}

TEST(SpecialFolders, FollowTheEnvironment)
{
    TestHome home;
    // Both the shared and the local application data lookups give the data folder, and an unknown
    // CSIDL gives no value.
    EXPECT_EQ(SpecialFolderPath(CSIDL_COMMON_APPDATA), home.Path("data"));
    EXPECT_EQ(SpecialFolderPath(CSIDL_LOCAL_APPDATA), home.Path("data"));
    EXPECT_EQ(ConfigHomeDirectory(), home.Path("config"));
    EXPECT_EQ(SpecialFolderPath(0x7777), std::nullopt);
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(DataHomeDirectory(), home.Root() + "/.local/share");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ConfigHomeDirectory(), home.Root() + "/.config");
    EXPECT_EQ(StateHomeDirectory(), home.Path("state"));
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(StateHomeDirectory(), home.Root() + "/.local/state");
    EXPECT_EQ(RuntimeDirectory(), home.Path("runtime"));
    // A runtime folder others can read is not used.
    ::chmod(home.Path("runtime").c_str(), 0755);
    EXPECT_NE(RuntimeDirectory(), home.Path("runtime"));
}

TEST(SingleInstance, SecondProcessIsRefusedUntilTheFirstEnds)
{
    TestHome home;
    // The name is used as it is in the lock file's name under the runtime folder.
    const std::string name = "{6B1F3A8E-0C4D-4E8B-9F1A-2D3C4B5A6978}";
    auto held = SingleInstanceLock::TryAcquire(name);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->Path(), home.Path("runtime") + "/" + name + ".lock");
    // Exit code 0 from both children means this name is refused while the parent holds it, and
    // another name is free.
    EXPECT_EQ(InChild([&] { return SingleInstanceLock::TryAcquire(name) ? 1 : 0; }), 0);
    EXPECT_EQ(InChild([&] { return SingleInstanceLock::TryAcquire("{OTHER}") ? 0 : 1; }), 0);
    // Releasing the handle frees the name for another process.
    held.reset();
    EXPECT_EQ(InChild([&] { return SingleInstanceLock::TryAcquire(name) ? 0 : 1; }), 0);

    // A holder that dies (even killed) releases the lock.
    int ready[2];
    // The pipe tells the parent the child holds the lock before it checks; the child then waits in
    // pause until it is killed.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        auto lock = SingleInstanceLock::TryAcquire(name);
        const char ok = lock ? 'y' : 'n';
        if (::write(ready[1], &ok, 1) != 1)
            ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(ok, 'y');
    // While the child lives the parent is refused; after SIGKILL and waitpid the name is free with
    // no cleanup by the child.
    EXPECT_FALSE(SingleInstanceLock::TryAcquire(name));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(SingleInstanceLock::TryAcquire(name));
}

TEST(WorkDirectories, RegisteredTreesAreDeletedWithoutFollowingLinks)
{
    TestHome home;
    const std::string keep = home.Path("keep");
    ::mkdir(keep.c_str(), 0755);
    std::ofstream(keep + "/precious.txt") << "x";
    const std::string work = home.Path("KOBLEX-{X}");
    ::mkdir(work.c_str(), 0700);
    ::mkdir((work + "/sub").c_str(), 0700);
    std::ofstream(work + "/sub/file") << "x";
    ::symlink(keep.c_str(), (work + "/link").c_str());
    const std::string other = home.Path("unregistered");
    ::mkdir(other.c_str(), 0700);

    // work holds a subfolder, a file and a link into keep; the link must be removed itself, not
    // followed, so precious.txt survives.
    RegisterWorkDirectory(work);
    RegisterWorkDirectory(other);
    // A folder that is unregistered again is left in place.
    UnregisterWorkDirectory(other);
    DeleteRegisteredWorkDirectories();
    EXPECT_NE(::access(work.c_str(), F_OK), 0);
    EXPECT_EQ(::access((keep + "/precious.txt").c_str(), F_OK), 0);
    EXPECT_EQ(::access(other.c_str(), F_OK), 0);
}
