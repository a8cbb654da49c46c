#include "SingleInstance.h"

#include "SpecialFolders.h"
#include "VclExceptions.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

SingleInstanceLock::~SingleInstanceLock()
{
    // The lock file stays: removing it would let a third process lock a new
    // file while a second still waits on the old one.
    ::close(fd_);
}

std::unique_ptr<SingleInstanceLock> SingleInstanceLock::TryAcquire(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        throw vcl::EInvalidOperation("Invalid single-instance name \"" + name + "\".");
    const std::string path = RuntimeDirectory() + "/" + name + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw vcl::EOSError("Cannot open the lock file \"" + path + "\". " + std::strerror(errno),
                            static_cast<unsigned>(errno));
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return nullptr;
        throw vcl::EOSError("Cannot lock \"" + path + "\". " + std::strerror(err), static_cast<unsigned>(err));
    }
    return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(fd, path));
}

} // namespace platform
