/*
 * Appends time-stamped lines to a log file, opening the file again for each line.
 */
#include "LogFile.h"

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "FileNames.h"

namespace platform {

namespace {

std::string LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    char text[32] = {};
    if (::localtime_r(&now, &local))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    // Stays empty when the local time cannot be had, so the line then begins with a space.
    return text;
}

int OpenForAppend(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

} // namespace

void AppendLogLine(const std::string& path, const std::string& text)
{
    int fd = OpenForAppend(path);
    // A failed open is taken as a missing folder: the folders are made, errors ignored, and the
    // open is tried once more.
    if (fd < 0) {
        std::error_code ignored;
        std::filesystem::create_directories(FolderOf(path), ignored);
        fd = OpenForAppend(path);
    }
    if (fd < 0)
        return;
    std::string line = LocalTimeNow() + " " + text;
    if (line.back() != '\n')
        line += '\n';
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

} // namespace platform
