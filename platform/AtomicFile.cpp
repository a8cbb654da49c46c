/*
 * Writes files by filling a uniquely named, locked temporary file in the target's folder, syncing
 * it and renaming it over the target, then syncing the folder so the rename itself reaches the
 * disk. TryWriteTemporary is the shared core: both the atomic writers and the cross-file-system
 * branch of MoveFile fill their temporary through it, and each caller must rename or unlink the
 * temporary before the lock is released. Symbolic links are resolved first, so the file a link
 * names is the one replaced. IsAtomicWriteTemporaryName recognises the names TryWriteTemporary
 * builds.
 */
#include "AtomicFile.h"

#include "FileNames.h"
#include "TemporaryLock.h"
#include "VclExceptions.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const char* const kTemporarySuffix = ".tmp";

bool WriteAll(int fd, const char* data, size_t size)
{
    // Loops because write may take only part of the buffer; on false, errno still holds the
    // failing write's error, which callers read.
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
    // Syncing the folder makes a rename or new link in it durable, not only the file's data; a
    // folder that cannot be opened is skipped without error.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

mode_t CurrentUmask()
{
    // The umask can only be read by setting it, so it is set to 0 and the old mask put straight
    // back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

[[noreturn]] void ThrowCreateError(const std::string& path, int err)
{
    throw vcl::EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(err));
}

// A new temporary file beside target, locked while it is being written.
struct Temporary {
    std::string path;
    TemporaryLock lock;
};

// Makes a new temporary file beside target, fills it through fill (which
// returns 0 or an errno) and syncs it. Returns 0 or the errno of the failure,
// leaving nothing behind. The lock stays held until the caller has put the
// file in place.
template <typename Fill>
int TryWriteTemporary(const std::string& target, mode_t mode, Fill fill, Temporary& temp)
{
    // For target "/a/b.txt" this gives "/a/.b.txt.~XXXXXX.tmp", the shape
    // IsAtomicWriteTemporaryName checks; the suffix length (4) tells CreateLockedFile how many
    // characters follow the six X's.
    temp.path = FolderOf(target) + "/." + FileNameOf(target) + ".~XXXXXX" + kTemporarySuffix;
    if (const int err = CreateLockedFile(temp.path, int(std::strlen(kTemporarySuffix)), mode, temp.lock))
        return err;
    const int fd = temp.lock.Descriptor();
    int err = fill(fd);
    // Syncing before the caller renames ensures the new name never points at data that is not yet
    // on disk.
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    // On failure the half-written temporary is unlinked and its lock dropped here, so the caller
    // only has cleanup to do on success.
    if (err != 0) {
        ::unlink(temp.path.c_str());
        temp.lock.Release();
    }
    return err;
}

// The same, returning the temporary file; throws on failure.
template <typename Fill>
Temporary WriteTemporary(const std::string& target, mode_t mode, Fill fill)
{
    Temporary temp;
    if (const int err = TryWriteTemporary(target, mode, fill, temp))
        ThrowCreateError(target, err);
    return temp;
}

Temporary WriteTemporary(const std::string& target, const std::string& bytes, mode_t mode)
{
    return WriteTemporary(target, mode,
                          [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()) ? 0 : errno; });
}

// A link is written through, so the user's link stays a link.
std::string ResolveLink(const std::string& path)
{
    struct stat st {};
    // Only a path that is itself a link is resolved; realpath then follows every link in the
    // chain. When that fails, for example for a link to a missing file, the link path itself is
    // replaced.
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

unsigned NewFileMode()
{
    // With umask 022 this yields 0644; with 002 it yields 0664.
    return 0666 & ~CurrentUmask();
}

namespace {

void WriteInPlace(const std::string& path, const std::string& bytes, mode_t mode)
{
    const Temporary temp = WriteTemporary(path, bytes, mode);
    // rename replaces the target in one step, so readers see either the old file or the new one;
    // on failure the temporary is removed and the old file is untouched.
    if (::rename(temp.path.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.path.c_str());
        ThrowCreateError(path, err);
    }
    SyncFolder(FolderOf(path));
}

} // namespace

std::string WrittenPathOf(const std::string& path)
{
    return ResolveLink(path);
}

bool IsMarkedImmutable(const std::string& path)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO or device node.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // A file system that does not support the flags ioctl counts as not marked.
    const bool marked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL) != 0;
    ::close(fd);
    return marked;
}

void WriteFileAtomically(const std::string& given, const std::string& bytes)
{
    const std::string path = ResolveLink(given);
    struct stat st {};
    mode_t mode = NewFileMode();
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits of the file being
    // replaced; a new file gets NewFileMode.
    if (::stat(path.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    WriteInPlace(path, bytes, mode);
}

void WritePrivateFileAtomically(const std::string& given, const std::string& bytes)
{
    WriteInPlace(ResolveLink(given), bytes, 0600);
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
        // A "\n" already preceded by "\r" is left alone, so "a\nb\r\nc" becomes "a\r\nb\r\nc"
        // without doubling.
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
    // Room for the whole file at once: a large file is not copied over and
    // over as it grows.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(static_cast<size_t>(st.st_size));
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
    // bytes is only changed on success; on any failure the caller's string keeps its old content.
    bytes.swap(out);
    return true;
}

namespace {

void MoveFile(const std::string& source, const std::string& target, bool replace)
{
    const auto fail = [&](int err) {
        throw vcl::EOSError("Cannot move \"" + source + "\" to \"" + target + "\". " + std::strerror(err),
                            static_cast<unsigned>(err));
    };
    // RENAME_NOREPLACE makes the existence check and the move one atomic step when replace is
    // false.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), replace ? 0 : RENAME_NOREPLACE) == 0)
        return;
    // EXDEV means another file system; EINVAL or ENOSYS mean the kernel or file system lacks
    // renameat2 or its flag. Only these fall through to copying.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS)
        fail(errno);

    // Another file system: copy to a temporary name beside the target, put it
    // in place without replacing anything, then drop the source.
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0)
        fail(errno);
    if (!S_ISREG(st.st_mode))
        fail(EISDIR);
    // This early check avoids copying a large file only to fail; the final placement still refuses
    // to replace.
    if (!replace && ::access(target.c_str(), F_OK) == 0)
        fail(EEXIST);
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail(errno);
    Temporary temp;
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
    // The copy gets the source's access and modification times.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(temp.lock.Descriptor(), times);
    int err = 0;
    if (replace) {
        if (::rename(temp.path.c_str(), target.c_str()) != 0) {
            err = errno;
            ::unlink(temp.path.c_str());
        }
    } else if (::renameat2(AT_FDCWD, temp.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        err = errno;
        // Where RENAME_NOREPLACE is unsupported, link fails with EEXIST if the target exists,
        // giving the same no-replace guarantee; the temporary name is then dropped.
        if (err == EINVAL || err == ENOSYS) {
            err = ::link(temp.path.c_str(), target.c_str()) == 0 ? 0 : errno;
            ::unlink(temp.path.c_str());
        } else {
            ::unlink(temp.path.c_str());
        }
    }
    // Released only after the temporary has been renamed, linked or unlinked, so no locked
    // leftover remains.
    temp.lock.Release();
    if (err != 0)
        fail(err);
    SyncFolder(FolderOf(target));
    // A replaced file cannot be brought back: the moved copy then stays.
    if (::unlink(source.c_str()) != 0 && !replace) {
        const int uerr = errno;
        ::unlink(target.c_str()); // keep one copy only: the source stays
        fail(uerr);
    }
}

} // namespace

void MoveFileNoReplace(const std::string& source, const std::string& target)
{
    MoveFile(source, target, false);
}

void MoveFileReplacing(const std::string& source, const std::string& target)
{
    MoveFile(source, target, true);
}

} // namespace platform

namespace platform {

bool IsAtomicWriteTemporaryName(const std::string& name)
{
    // "." + file name + ".~" + six letters or digits + ".tmp"
    const size_t n = name.size();
    // The shortest name, a one-character file name, is 14 characters: "." + name + ".~" + six +
    // ".tmp". Counting from the end, n-12 is '.', n-11 is '~' and n-10 through n-5 are the six
    // random characters.
    if (n < 14 || name[0] != '.' || name.compare(n - 4, 4, kTemporarySuffix) != 0 || name[n - 12] != '.' ||
        name[n - 11] != '~')
        return false;
    for (size_t i = n - 10; i < n - 4; ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

} // namespace platform
