#pragma once
// Makes a file or folder one that this user may not change, for as long as
// the object lives: read-only modes for an ordinary user, and the
// immutable attribute for root, whom modes do not stop.
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

class Unwritable {
public:
    explicit Unwritable(const std::string& path) : path_(path)
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return;
        mode_ = st.st_mode & 07777;
        if (::geteuid() == 0) {
            immutable_ = SetImmutable(true);
        } else {
            ::chmod(path.c_str(), S_ISDIR(st.st_mode) ? 0555 : 0444);
            chmodded_ = true;
        }
        // Whether it took: a file that still opens for writing, or a folder that still takes a file.
        if (S_ISDIR(st.st_mode)) {
            const std::string probe = path + "/.probe";
            const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
            works_ = fd < 0;
            if (fd >= 0) {
                ::close(fd);
                ::unlink(probe.c_str());
            }
        } else {
            const int fd = ::open(path.c_str(), O_WRONLY);
            works_ = fd < 0;
            if (fd >= 0)
                ::close(fd);
        }
    }
    ~Unwritable()
    {
        if (immutable_)
            SetImmutable(false);
        if (chmodded_)
            ::chmod(path_.c_str(), mode_);
    }
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;

    // False where this file system or user cannot make it so (the test then has nothing to show).
    bool Works() const { return works_; }

private:
    bool SetImmutable(bool on)
    {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::string path_;
    mode_t mode_ = 0;
    bool immutable_ = false;
    bool chmodded_ = false;
    bool works_ = false;
};
