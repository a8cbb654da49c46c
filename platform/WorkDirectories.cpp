#include "WorkDirectories.h"

#include "TemporaryLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex g_mutex;
std::set<std::string>& Registered()
{
    static std::set<std::string> dirs;
    return dirs;
}

// Empties and removes the directory open as dirfd/name; never follows a link.
bool RemoveAt(int parentFd, const char* name)
{
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Not a directory (or a link to one): remove the entry itself.
        if (::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT)
            return true;
        return false;
    }
    bool ok = true;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (entry == "." || entry == "..")
            continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            ok = RemoveAt(fd, e->d_name) && ok;
        else if (::unlinkat(fd, e->d_name, 0) != 0)
            ok = false;
    }
    ::closedir(d);
    if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
        ok = false;
    return ok;
}

} // namespace

bool RemoveDirectoryTree(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    return RemoveAt(AT_FDCWD, path.c_str());
}

void RegisterWorkDirectory(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Registered().insert(path);
}

void UnregisterWorkDirectory(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Registered().erase(path);
}

void DeleteRegisteredWorkDirectories()
{
    std::set<std::string> dirs;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        dirs.swap(Registered());
    }
    for (const std::string& dir : dirs) {
        RemoveDirectoryTree(dir);
        ::unlink(FolderLockFile(dir).c_str()); // the process ends: its locks go with it
    }
}

} // namespace platform
