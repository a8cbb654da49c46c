#include "KeptAside.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "VclExceptions.h"

namespace platform {

std::string FreeAsideName(const std::string& file)
{
    std::string name = file + ".unreadable";
    for (int n = 2; n < 1000 && ::access(name.c_str(), F_OK) == 0; ++n)
        name = file + ".unreadable-" + std::to_string(n);
    return name;
}

namespace {

// True for a file that stands in its own place: a second name of it keeps
// its bytes once the file is written anew. A link does not: the save writes
// through it, into the very file a second link would name.
bool IsPlainFile(const std::string& file)
{
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string KeepFileAside(const std::string& file)
{
    const bool plain = IsPlainFile(file);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string aside = FreeAsideName(file);
        if (plain) {
            if (::link(file.c_str(), aside.c_str()) == 0)
                return aside;
            if (errno == EEXIST)
                continue;
        }
        // A link, or a file system without hard links: a copy of its bytes,
        // with the rights of the file they come from.
        std::string bytes;
        if (!ReadWholeFile(file, bytes))
            throw vcl::LastOSError();
        struct stat st {};
        const mode_t mode = ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 0666) : 0600;
        const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw vcl::LastOSError();
        }
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        const bool synced = ::fsync(fd) == 0;
        ::close(fd);
        if (written != static_cast<ssize_t>(bytes.size()) || !synced) {
            ::unlink(aside.c_str());
            throw vcl::EOSError("Cannot keep \"" + file + "\" as \"" + aside + "\".", 0);
        }
        return aside;
    }
    throw vcl::EOSError("Cannot keep \"" + file + "\" under another name.", 0);
}

} // namespace platform
