#pragma once
// Fuzz inputs reach the readers as files: an in-memory file under a
// /proc/self/fd path, without touching the disk. Also silences VTK's output
// window, which would otherwise print every refused input.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include <vtkLogger.h>
#include <vtkOutputWindow.h>

class FuzzFile {
public:
    FuzzFile(const uint8_t* data, size_t size, const char* name = "fuzz")
    {
        fd_ = memfd_create(name, MFD_CLOEXEC);
        size_t done = 0;
        while (fd_ >= 0 && done < size) {
            ssize_t n = write(fd_, data + done, size - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~FuzzFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FuzzFile(const FuzzFile&) = delete;
    FuzzFile& operator=(const FuzzFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

inline void SilenceVtk()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    vtkOutputWindow::GetInstance()->SetDisplayModeToNever();
    vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
}
