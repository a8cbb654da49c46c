#pragma once
// Temporary files and folders carry a lock that their owner holds while it
// lives (flock on the item itself, which the kernel drops when the owner
// dies), so that a later run can tell an abandoned one from one in use.
#include <functional>
#include <string>
#include <sys/types.h>

namespace platform {

class TemporaryLock {
public:
    TemporaryLock() = default;
    explicit TemporaryLock(int fd) : fd_(fd) {}
    ~TemporaryLock() { Release(); }
    TemporaryLock(TemporaryLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TemporaryLock& operator=(TemporaryLock&& other) noexcept;
    TemporaryLock(const TemporaryLock&) = delete;
    TemporaryLock& operator=(const TemporaryLock&) = delete;

    // The open descriptor that holds the lock (a file's is open for writing).
    int Descriptor() const { return fd_; }
    void Release();

private:
    int fd_ = -1;
};

// Creates the folder with mode and locks it. Returns 0, EEXIST when the name
// is taken, EAGAIN when a sweep removed the new folder before it was locked
// (make another name), or another errno.
int CreateLockedFolder(const std::string& path, mode_t mode, TemporaryLock& lock);

// Creates a new file from pattern, whose six X's just before the last
// suffixLength characters become a unique text (as mkstemps), open for
// writing with mode, and locks it. Returns 0 or an errno; pattern holds the
// name made.
int CreateLockedFile(std::string& pattern, int suffixLength, mode_t mode, TemporaryLock& lock);

// Removes every entry of folder that is ours (owned by this user, its name
// accepted by isOurs) and whose lock can be taken at once: the folders and
// files of owners that died. What a live process holds is never touched,
// and a link is never followed. Returns how many entries were removed.
int SweepAbandonedTemporaries(const std::string& folder, const std::function<bool(const std::string& name)>& isOurs);

} // namespace platform
