#include "KeptAside.h"

#include <cerrno>
#include <fcntl.h>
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

std::string KeepFileAside(const std::string& file)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string aside = FreeAsideName(file);
        if (::link(file.c_str(), aside.c_str()) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        // A file system without hard links: a copy of its bytes.
        std::string bytes;
        if (!ReadWholeFile(file, bytes))
            throw vcl::LastOSError();
        const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
