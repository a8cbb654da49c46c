#include "PatientFolderInUse.h"

#include <QDir>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/SpecialFolders.h"
#include "platform/Strings.h"

namespace {

// The folder as one text for every program: links resolved while it
// exists, else made absolute and clean; no trailing "/".
std::string CanonicalFolder(const std::string& folder)
{
    std::string bare = folder;
    while (bare.size() > 1 && bare.back() == '/')
        bare.pop_back();
    if (char* real = ::realpath(bare.c_str(), nullptr)) {
        std::string resolved = real;
        std::free(real);
        return resolved;
    }
    return platform::FromQString(QDir::cleanPath(QDir::current().absoluteFilePath(platform::ToQString(bare))));
}

// 64-bit FNV-1a: a fixed name for a path of any length.
std::uint64_t PathHash(const std::string& text)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

int OpenLockFile(const std::string& folder)
{
    std::string path;
    try {
        path = PatientFolderLock::LockFileOf(folder);
    } catch (...) {
        return -1; // no private runtime folder
    }
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

} // namespace

PatientFolderLock::~PatientFolderLock()
{
    // The file stays: removing it would let a change lock a new file while
    // a session still holds the old one.
    ::close(fd_);
}

std::string PatientFolderLock::LockFileOf(const std::string& folder)
{
    char name[40];
    std::snprintf(name, sizeof name, "patient-%016llx.lock",
                  static_cast<unsigned long long>(PathHash(CanonicalFolder(folder))));
    return platform::RuntimeDirectory() + "/" + name;
}

std::unique_ptr<PatientFolderLock> PatientFolderLock::HoldOpen(const std::string& folder)
{
    const int fd = OpenLockFile(folder);
    if (fd < 0)
        return nullptr;
    while (::flock(fd, LOCK_SH) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return nullptr;
        }
    }
    return std::unique_ptr<PatientFolderLock>(new PatientFolderLock(fd));
}

std::unique_ptr<PatientFolderLock> PatientFolderLock::TakeForChange(const std::string& folder, bool& inUse)
{
    inUse = false;
    const int fd = OpenLockFile(folder);
    if (fd < 0)
        return nullptr;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        inUse = errno == EWOULDBLOCK;
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<PatientFolderLock>(new PatientFolderLock(fd));
}
