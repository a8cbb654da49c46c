#pragma once
// One running instance per program and user: an flock on
// "<runtime folder>/<GUID>.lock", released by the kernel when the process ends.
#include <memory>
#include <string>

namespace platform {

class SingleInstanceLock {
public:
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // The held lock, or null when another process holds it. name is the
    // program's braced GUID text. Throws vcl::EOSError when the lock file
    // cannot be made at all.
    static std::unique_ptr<SingleInstanceLock> TryAcquire(const std::string& name);

    const std::string& Path() const { return path_; }

private:
    SingleInstanceLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

} // namespace platform
