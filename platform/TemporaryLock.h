#pragma once
// Temporary files and folders carry a lock that their owner holds while it
// lives (flock, which the kernel drops when the owner dies), so that a later
// run can tell an abandoned one from one in use. A file is locked itself, so
// the lock goes with it when it is renamed into place; a folder through a
// file beside it, its name + ".lock" (the INI writer locks folders itself).
#include <functional>
#include <string>
#include <utility>
#include <sys/types.h>

namespace platform {

class TemporaryLock {
public:
    TemporaryLock() = default;
    explicit TemporaryLock(int fd, std::string lockFile = {}) : fd_(fd), lockFile_(std::move(lockFile)) {}
    ~TemporaryLock() { Release(); }
    TemporaryLock(TemporaryLock&& other) noexcept : fd_(other.fd_), lockFile_(std::move(other.lockFile_))
    {
        other.fd_ = -1;
        other.lockFile_.clear();
    }
    TemporaryLock& operator=(TemporaryLock&& other) noexcept;
    TemporaryLock(const TemporaryLock&) = delete;
    TemporaryLock& operator=(const TemporaryLock&) = delete;

    // The open descriptor that holds the lock (a file's is open for writing).
    int Descriptor() const { return fd_; }
    // Gives the lock up; a folder's lock file is removed first, so call it
    // once the folder is gone.
    void Release();

private:
    int fd_ = -1;
    std::string lockFile_; // a folder's lock file; empty for a file
};

// The file through which a folder is locked: its path + ".lock".
std::string FolderLockFile(const std::string& folder);

// Locks path (through FolderLockFile(path)) and creates the folder with mode.
// Returns 0, EEXIST when the name is taken, EAGAIN when a sweep took the new
// lock before it was held (make another name), or another errno.
int CreateLockedFolder(const std::string& path, mode_t mode, TemporaryLock& lock);

// Creates a new file from pattern, whose six X's just before the last
// suffixLength characters become a unique text (as mkstemps), open for
// writing with mode, and locks it. Returns 0 or an errno; pattern holds the
// name made.
int CreateLockedFile(std::string& pattern, int suffixLength, mode_t mode, TemporaryLock& lock);

// Removes every entry of folder that is ours (owned by this user, its name
// accepted by isOurs) and whose lock can be taken at once: the folders and
// files of owners that died, a folder through its lock file (a folder
// without one is never taken: nobody can tell whether it is in use). What a
// live process holds is never touched, and a link is never followed. Returns
// how many items (files and folders) were removed.
int SweepAbandonedTemporaries(const std::string& folder, const std::function<bool(const std::string& name)>& isOurs);

} // namespace platform
