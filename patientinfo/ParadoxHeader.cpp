#include "ParadoxHeader.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "general/CommonDialogs.h"
#include "platform/VclExceptions.h"

const char* const DatabaseInUseMessage =
    "Cannot fix the database when other program is using it. Please Close All CX programs.";

bool BumpParadoxAutoIncrement(const std::string& tableFile)
{
    const int fd = ::open(tableFile.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw vcl::EFOpenError("Cannot open file \"" + tableFile + "\". " + std::strerror(errno));
    // Exclusive sharing: another holder of the file makes the open fail.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        throw vcl::EFOpenError("Cannot open file \"" + tableFile + "\". " + std::strerror(err));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    unsigned char header[100];
    if (::lseek(fd, 0, SEEK_SET) != 0 || ::read(fd, header, sizeof header) != static_cast<ssize_t>(sizeof header))
        return false;
    if (header[2] != 0x00 || header[3] != 0x08 || header[4] != 0x00 || header[5] != 0x02)
        return false;
    std::uint32_t value = std::uint32_t(header[0x49]) | std::uint32_t(header[0x4a]) << 8 |
                          std::uint32_t(header[0x4b]) << 16 | std::uint32_t(header[0x4c]) << 24;
    value += 10u; // a signed add in two's complement
    for (int b = 0; b < 4; ++b)
        header[0x49 + b] = static_cast<unsigned char>(value >> (8 * b));
    if (::lseek(fd, 0, SEEK_SET) != 0 || ::write(fd, header, sizeof header) != static_cast<ssize_t>(sizeof header)) {
        ShowMessageBoxForActiveForm(DatabaseInUseMessage, MessageBoxIcon::Error, MessageBoxButtons::OK,
                                    MessageBoxDefaultButton::First);
        return false;
    }
    return true;
}
