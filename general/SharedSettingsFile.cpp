#include "SharedSettingsFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SharedUtility.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"

namespace {

// A file of blanks and zero bytes is what a crash leaves of one that was being written.
bool HoldsNothing(const std::string& bytes)
{
    for (const char c : bytes)
        if (c != '\0' && static_cast<unsigned char>(c) > ' ')
            return false;
    return true;
}

} // namespace

std::string SharedSettingsProblem(const std::string& path)
{
    const std::string unreadable = "The settings file " + path + " could not be read: ";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0)
            return unreadable + "it is a link to a file that is not there.";
        return error == ENOENT ? std::string() : unreadable + std::strerror(error) + ".";
    }
    if (S_ISDIR(st.st_mode))
        return unreadable + "it is a folder, not a file.";
    if (!S_ISREG(st.st_mode))
        return unreadable + "it is not a file.";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return unreadable + std::strerror(errno) + ".";
    ::close(fd);
    std::string bytes;
    if (!platform::ReadWholeFile(path, bytes))
        return unreadable + "it cannot be read to its end.";
    if (HoldsNothing(bytes))
        return unreadable + "it is empty.";
    platform::IniDocument document = platform::IniDocument::Parse(bytes);
    const platform::IniFile ini(path, document);
    for (const char* key : {cxini::DataPath, cxini::DataBase, cxini::FormID, cxini::AutoID, cxini::ShowAnalysis,
                            cxini::CustomAnalysis})
        if (ini.ValueExists(cxini::Section, key))
            return {};
    return unreadable + "no setting can be read from it (it holds no section \"" + cxini::Section +
           "\" with a setting); it may have been damaged.";
}

std::string SharedSettingsStamp(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return std::to_string(st.st_mode) + ' ' + std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino) + ' ' +
           std::to_string(st.st_size) + ' ' + std::to_string(st.st_mtim.tv_sec) + '.' +
           std::to_string(st.st_mtim.tv_nsec) + ' ' + std::to_string(st.st_ctim.tv_sec) + '.' +
           std::to_string(st.st_ctim.tv_nsec);
}
