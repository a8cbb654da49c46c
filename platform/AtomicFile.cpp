#include "AtomicFile.h"

#include "FileNames.h"
#include "VclExceptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

[[noreturn]] void ThrowCreateError(const std::string& path, int err)
{
    throw vcl::EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(err));
}

// Makes a new temporary file beside target, fills it through fill (which
// returns 0 or an errno) and syncs it, setting temp to its path. Returns 0 or
// the errno of the failure, leaving nothing behind.
template <typename Fill>
int TryWriteTemporary(const std::string& target, mode_t mode, Fill fill, std::string& temp)
{
    temp = FolderOf(target) + "/." + FileNameOf(target) + ".XXXXXX";
    const int fd = ::mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = ::fchmod(fd, mode) != 0 ? errno : 0;
    if (err == 0)
        err = fill(fd);
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        ::unlink(temp.c_str());
    return err;
}

// The same, returning the temporary file's path; throws on failure.
template <typename Fill>
std::string WriteTemporary(const std::string& target, mode_t mode, Fill fill)
{
    std::string temp;
    if (const int err = TryWriteTemporary(target, mode, fill, temp))
        ThrowCreateError(target, err);
    return temp;
}

std::string WriteTemporary(const std::string& target, const std::string& bytes, mode_t mode)
{
    return WriteTemporary(target, mode,
                          [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()) ? 0 : errno; });
}

// A link is written through, so the user's link stays a link.
std::string ResolveLink(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string out = real;
    std::free(real);
    return out;
}

} // namespace

void WriteFileAtomically(const std::string& given, const std::string& bytes)
{
    const std::string path = ResolveLink(given);
    struct stat st {};
    mode_t mode = 0666 & ~CurrentUmask();
    if (::stat(path.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    const std::string temp = WriteTemporary(path, bytes, mode);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        ThrowCreateError(path, err);
    }
    SyncFolder(FolderOf(path));
}

void WriteTextFileAtomically(const std::string& path, const std::string& utf8, bool crlf)
{
    if (!crlf) {
        WriteFileAtomically(path, utf8);
        return;
    }
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 16);
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r'))
            out += '\r';
        out += utf8[i];
    }
    WriteFileAtomically(path, out);
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    bytes.swap(out);
    return true;
}

void MoveFileNoReplace(const std::string& source, const std::string& target)
{
    const auto fail = [&](int err) {
        throw vcl::EOSError("Cannot move \"" + source + "\" to \"" + target + "\". " + std::strerror(err),
                            static_cast<unsigned>(err));
    };
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS)
        fail(errno);

    // Another file system: copy to a temporary name beside the target, put it
    // in place without replacing anything, then drop the source.
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0)
        fail(errno);
    if (!S_ISREG(st.st_mode))
        fail(EISDIR);
    if (::access(target.c_str(), F_OK) == 0)
        fail(EEXIST);
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail(errno);
    std::string temp;
    const int copyErr = TryWriteTemporary(target, st.st_mode & 07777, [&](int out) {
        char buf[1 << 16];
        for (;;) {
            const ssize_t n = ::read(in, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            if (n == 0)
                return 0;
            if (!WriteAll(out, buf, static_cast<size_t>(n)))
                return errno;
        }
    }, temp);
    ::close(in);
    if (copyErr != 0)
        fail(copyErr);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, temp.c_str(), times, 0);
    int err = 0;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        err = errno;
        if (err == EINVAL || err == ENOSYS) {
            err = ::link(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
            ::unlink(temp.c_str());
        } else {
            ::unlink(temp.c_str());
        }
    }
    if (err != 0)
        fail(err);
    SyncFolder(FolderOf(target));
    if (::unlink(source.c_str()) != 0) {
        const int uerr = errno;
        ::unlink(target.c_str()); // keep one copy only: the source stays
        fail(uerr);
    }
}

} // namespace platform
