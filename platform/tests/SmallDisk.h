#pragma once
// A file system of a few megabytes for one test, to meet a full disk for
// real (ENOSPC from the kernel, not a stand-in): a tmpfs mounted on a new
// folder. Mounting needs root; elsewhere Mounted() is false and the test skips.
#include <cstdio>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

class SmallDisk {
public:
    // Mounts a tmpfs of megabytes MiB on folder (made here, removed again).
    SmallDisk(std::string folder, int megabytes) : folder_(std::move(folder))
    {
        if (::geteuid() != 0)
            return;
        ::mkdir(folder_.c_str(), 0755);
        const std::string options = "size=" + std::to_string(megabytes) + "m,mode=0755";
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
        ::rmdir(folder_.c_str());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Path() const { return folder_; }

    long long FreeBytes() const
    {
        struct statvfs fs {};
        if (::statvfs(folder_.c_str(), &fs) != 0)
            return -1;
        return static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_frsize);
    }

    // Writes the file name with zeros until the disk is full, or until no
    // more than leaveBytes are free.
    void Fill(const std::string& name, long long leaveBytes = 0)
    {
        std::FILE* f = std::fopen((folder_ + "/" + name).c_str(), "wb");
        if (!f)
            return;
        static const char block[4096] = {};
        while (FreeBytes() > leaveBytes) {
            if (std::fwrite(block, 1, sizeof block, f) != sizeof block || std::fflush(f) != 0)
                break;
        }
        std::fclose(f);
    }

private:
    std::string folder_;
    bool mounted_ = false;
};
