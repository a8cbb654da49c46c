#include "TemporaryLock.h"

#include "WorkDirectories.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const char* const kLockSuffix = ".lock";

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool SameItem(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int LockBlocking(int fd)
{
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// Locks what fd refers to and checks that path still names it: a sweep may
// have taken the new item between its creation and the lock. A file system
// without flock leaves the item unlocked, and a sweep there can take no lock
// either, so nothing is removed by mistake.
int LockFresh(int fd, const std::string& path)
{
    LockBlocking(fd);
    struct stat mine {}, named {};
    if (::fstat(fd, &mine) != 0)
        return errno;
    if (::lstat(path.c_str(), &named) != 0 || !SameItem(mine, named))
        return EAGAIN;
    return 0;
}

} // namespace

TemporaryLock& TemporaryLock::operator=(TemporaryLock&& other) noexcept
{
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        lockFile_ = std::move(other.lockFile_);
        other.fd_ = -1;
        other.lockFile_.clear();
    }
    return *this;
}

void TemporaryLock::Release()
{
    if (fd_ >= 0) {
        if (!lockFile_.empty())
            ::unlink(lockFile_.c_str());
        ::close(fd_);
    }
    fd_ = -1;
    lockFile_.clear();
}

std::string FolderLockFile(const std::string& folder)
{
    return folder + kLockSuffix;
}

int CreateLockedFolder(const std::string& path, mode_t mode, TemporaryLock& lock)
{
    const std::string lockFile = FolderLockFile(path);
    // The lock file is as open as its folder, less the umask.
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0666);
    if (fd < 0)
        return errno;
    if (const int err = LockFresh(fd, lockFile)) {
        ::close(fd); // the name is not ours to remove any more
        return err;
    }
    TemporaryLock held(fd, lockFile);
    if (::mkdir(path.c_str(), mode) != 0) {
        const int err = errno;
        return err;
    }
    lock = std::move(held);
    return 0;
}

int CreateLockedFile(std::string& pattern, int suffixLength, mode_t mode, TemporaryLock& lock)
{
    const std::string original = pattern;
    for (int attempt = 0; attempt < 100; ++attempt) {
        pattern = original;
        const int fd = ::mkostemps(&pattern[0], suffixLength, O_CLOEXEC);
        if (fd < 0)
            return errno;
        TemporaryLock held(fd);
        if (::fchmod(fd, mode) != 0)
            return errno;
        const int err = LockFresh(fd, pattern);
        if (err == EAGAIN)
            continue;
        if (err != 0)
            return err;
        lock = std::move(held);
        return 0;
    }
    return EAGAIN;
}

int SweepAbandonedTemporaries(const std::string& folder, const std::function<bool(const std::string& name)>& isOurs)
{
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    const auto removeFolder = [&](const std::string& name) {
        // What the lock file guarded: a folder of this user (gone already when
        // its owner died while removing it).
        struct stat st {};
        return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
               st.st_uid == ::geteuid() && RemoveDirectoryTree(folder + "/" + name);
    };
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const bool lockFile = EndsWith(name, kLockSuffix) && isOurs(name.substr(0, name.size() - 5));
        if (!lockFile && !isOurs(name))
            continue;
        struct stat named {};
        if (::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone already
        // A folder goes through its lock file; one without a lock file was
        // not made by CreateLockedFolder (or is another program's) and stays.
        if (!lockFile && S_ISDIR(named.st_mode))
            continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue; // a link, or gone already
        TemporaryLock probe(fd);
        struct stat held {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || held.st_uid != ::geteuid() ||
            !S_ISREG(held.st_mode))
            continue;
        // The name may have been put to other use (renamed into place) since it was read.
        if (::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameItem(held, named))
            continue;
        if (lockFile && removeFolder(name.substr(0, name.size() - 5)))
            ++removed;
        if (::unlinkat(dirFd, name.c_str(), 0) == 0 && !lockFile)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace platform
