/*
 * Builds the new folder under a staging name beside it and creates the note there. The note is
 * then locked, written and synced, and the staging folder synced. Last, the staging folder is
 * renamed onto the final name without replacing anything and the parent is synced, so the rename
 * is the one step that makes the folder appear.
 */
#include "NewFolderWithNote.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PatientFolderSteps.h"
#include "StagingDirectory.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/SystemErrorText.h"
#include "platform/VclExceptions.h"

namespace {

void SyncFolder(const std::string& folder)
{
    // A folder that cannot be opened is skipped without error.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

[[noreturn]] void ThrowUnwritable(const std::string& parent, int err)
{
    throw vcl::EOSError("Cannot write to the data path \"" + parent + "\": " + platform::PlainErrorReason(err) + ".",
                        unsigned(err));
}

} // namespace

int MakeFolderWithNote(const std::string& given, const std::string& noteName, const std::string& text)
{
    const std::string folder = platform::WithoutTrailingSlash(given);
    const std::string parent = platform::FolderOf(folder);
    PatientFolderStepCounter steps;
    StagingDirectory staged(parent, "data path");
    steps.Step();
    const std::string stagedNote = staged.GetPath() + "/" + noteName;
    // O_EXCL and O_NOFOLLOW refuse a note name that already exists or is a link.
    const int fd = ::open(stagedNote.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          platform::NewFileMode());
    if (fd < 0)
        ThrowUnwritable(parent, errno);
    const auto fail = [&](int err) {
        ::close(fd);
        // An error number of 0 is reported as EIO, so the message always carries a reason.
        ThrowUnwritable(parent, err ? err : EIO);
    };
    if (::flock(fd, LOCK_EX) != 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size()) ||
        ::fsync(fd) != 0)
        fail(errno);
    SyncFolder(staged.GetPath());
    steps.Step();
    if (::renameat2(AT_FDCWD, staged.GetPath().c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) != 0) {
        const int err = errno;
        ::close(fd);
        // Renaming onto an existing folder reports EEXIST or ENOTEMPTY; both become the caller's
        // -1 with errno EEXIST.
        if (err == EEXIST || err == ENOTEMPTY) {
            errno = EEXIST;
            return -1;
        }
        ThrowUnwritable(parent, err);
    }
    SyncFolder(parent);
    steps.Step();
    // The staging name is gone; its lock file goes with the lock.
    staged.Keep();
    return fd;
}
