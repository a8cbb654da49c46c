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
        other.fd_ = -1;
    }
    return *this;
}

void TemporaryLock::Release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

int CreateLockedFolder(const std::string& path, mode_t mode, TemporaryLock& lock)
{
    if (::mkdir(path.c_str(), mode) != 0)
        return errno;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? EAGAIN : errno;
    TemporaryLock held(fd);
    const int err = LockFresh(fd, path);
    if (err != 0)
        return err;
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
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !isOurs(name))
            continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue; // a link, or gone already
        TemporaryLock probe(fd);
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || held.st_uid != ::geteuid())
            continue;
        // The name may have been put to other use (renamed into place) since it was read.
        if (::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameItem(held, named))
            continue;
        const bool gone = S_ISDIR(held.st_mode) ? RemoveDirectoryTree(folder + "/" + name)
                                                : ::unlinkat(dirFd, name.c_str(), 0) == 0;
        if (gone)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace platform
