/*
 * MoveFile first tries a rename that refuses to replace the destination. Only EXDEV, the
 * cross-file-system case, falls back to CopyRegularFile. That function creates the destination
 * exclusively, copies the content in 64 KiB chunks through WriteAll, copies the mode bits and
 * times, syncs and closes, and removes the destination on any error. After a successful copy, the
 * source is unlinked, and a failed unlink is only recorded in sourceRemoved.
 */
#include "FileMove.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace waypost {

namespace {

int RenameNoReplace(const std::string& source, const std::string& destination)
{
    // With RENAME_NOREPLACE, an existing destination fails with EEXIST instead of being replaced.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL or ENOSYS mean the flag or the call is unsupported. Any other error, EXDEV included,
    // goes back to MoveFile.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace flag: check first, then rename.
    struct stat st;
    // lstat also counts a dangling symbolic link at the destination as existing.
    if (::lstat(destination.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(source.c_str(), destination.c_str()) == 0 ? 0 : errno;
}

int WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A short write advances past the bytes written and writes the rest.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int CopyContent(int in, int out)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        if (const int error = WriteAll(out, buffer, static_cast<size_t>(n)))
            return error;
    }
}

// Copies a regular file to a new destination; on failure nothing is left there.
int CopyRegularFile(const std::string& source, const std::string& destination)
{
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0)
        return errno;
    // A non-regular source reports EXDEV, which MoveFile passes on as the cross-file-system
    // failure.
    if (!S_ISREG(st.st_mode))
        return EXDEV;
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return errno;
    // The check is repeated on the file actually opened.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EXDEV;
        ::close(in);
        return error;
    }
    // O_EXCL makes an existing destination fail instead of being overwritten. The file starts as
    // 0600 until fchmod copies the source's bits.
    const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    int error = CopyContent(in, out);
    if (!error && ::fchmod(out, st.st_mode & 0777) != 0)
        error = errno;
    if (!error && ::futimens(out, times) != 0)
        error = errno;
    if (!error && ::fsync(out) != 0)
        error = errno;
    if (::close(out) != 0 && !error)
        error = errno;
    ::close(in);
    // Only a destination created by this call is removed, since O_EXCL guarantees it did not exist
    // before.
    if (error)
        ::unlink(destination.c_str());
    return error;
}

} // namespace

MoveOutcome MoveFile(const std::string& source, const std::string& destination)
{
    MoveOutcome outcome;
    outcome.error = RenameNoReplace(source, destination);
    if (outcome.error == 0) {
        outcome.sourceRemoved = true;
        return outcome;
    }
    if (outcome.error != EXDEV)
        return outcome;
    outcome.error = CopyRegularFile(source, destination);
    if (outcome.error == 0)
        outcome.sourceRemoved = ::unlink(source.c_str()) == 0;
    return outcome;
}

} // namespace waypost
