/*
 * Tells whether the shared settings file can be read and, when it cannot, why, in a sentence that
 * names it. SharedSettingsProblem tests in order: whether the path exists or is a dangling link,
 * what kind of entry it is, whether it opens and reads to its end, whether it holds only blanks,
 * and whether any known key parses. A file that still holds keys counts as damaged when keys
 * remembered from an earlier read of the same path are gone. That memory is a single process-wide
 * path and key list, replaced by each RememberSharedSettingKeys call.
 */
#include "SharedSettingsFile.h"

#include <algorithm>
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
    // Any byte other than zero that is above a blank counts as content. The unsigned cast keeps
    // bytes from 0x80 up from reading as negative, so "  \n\0" holds nothing while a lone high
    // byte holds something.
    for (const char c : bytes)
        if (c != '\0' && static_cast<unsigned char>(c) > ' ')
            return false;
    return true;
}

// Only these keys count, so a section holding nothing but other keys reads as holding no settings.
const char* const SettingKeys[] = {cxini::DataPath,     cxini::DataBase,     cxini::FormID,
                                   cxini::AutoID,       cxini::ShowAnalysis, cxini::CustomAnalysis};

struct KeysRead {
    std::string path;
    std::vector<std::string> keys;
};

// A function-local static, made on first use, holds one record for the whole process.
KeysRead& LastKeysRead()
{
    static KeysRead read;
    return read;
}

// Keys come out in SettingKeys order, so the lost-key lists built from them keep that order.
std::vector<std::string> KeysOf(const platform::IniFile& ini)
{
    std::vector<std::string> keys;
    for (const char* key : SettingKeys)
        if (ini.ValueExists(cxini::Section, key))
            keys.push_back(key);
    return keys;
}

// "DataBase" and "AutoID"
std::string Listed(const std::vector<std::string>& keys)
{
    std::string out;
    // For keys A, B and C the parts are "A", then ", B", then " and C". One key gives just "A",
    // and an empty list gives "".
    for (size_t i = 0; i < keys.size(); ++i)
        out += (i == 0 ? "" : i + 1 == keys.size() ? " and " : ", ") + ("\"" + keys[i] + "\"");
    return out;
}

} // namespace

void RememberSharedSettingKeys(const std::string& path, const std::vector<std::string>& keys)
{
    LastKeysRead() = {path, keys};
}

std::vector<std::string> SharedSettingKeysIn(const std::string& path)
{
    return KeysOf(platform::IniFile(path));
}

std::vector<std::string> SharedSettingKeysLost(const std::string& path)
{
    const KeysRead& read = LastKeysRead();
    // Nothing was remembered for this path, so nothing can have been lost from it.
    if (read.keys.empty() || read.path != path)
        return {};
    const std::vector<std::string> now = SharedSettingKeysIn(path);
    if (now.empty())
        return {}; // no settings at all: unreadable, not cut short
    std::vector<std::string> lost;
    for (const std::string& key : read.keys)
        if (std::find(now.begin(), now.end(), key) == now.end())
            lost.push_back(key);
    return lost;
}

std::string SharedSettingsProblem(const std::string& path)
{
    const std::string unreadable = "The settings file " + path + " could not be read: ";
    struct stat st {};
    // stat follows links, but lstat still succeeds on a link whose target is missing. That is how
    // a dangling link is told apart from a missing file, and only a plain missing file yields "".
    if (::stat(path.c_str(), &st) != 0) {
        // errno is saved before lstat can overwrite it.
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
    // Opening first reports a refusal in the system's own words, before the whole-file read, which
    // can only say that it failed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return unreadable + std::strerror(errno) + ".";
    ::close(fd);
    std::string bytes;
    if (!platform::ReadWholeFile(path, bytes))
        return unreadable + "it cannot be read to its end.";
    if (HoldsNothing(bytes))
        return unreadable + "it is empty.";
    // The bytes already read are parsed here, so the key check reads nothing twice;
    // SharedSettingKeysLost still re-reads the file for its comparison.
    platform::IniDocument document = platform::IniDocument::Parse(bytes);
    const platform::IniFile ini(path, document);
    if (!KeysOf(ini).empty()) {
        const std::vector<std::string> lost = SharedSettingKeysLost(path);
        if (lost.empty())
            return {};
        return unreadable + "it no longer holds the setting" + (lost.size() == 1 ? " " : "s ") + Listed(lost) +
               " that " + (lost.size() == 1 ? "was" : "were") +
               " read from it earlier; it may have been cut short by a program that ended while writing it.";
    }
    return unreadable + "no setting can be read from it (it holds no section \"" + cxini::Section +
           "\" with a setting); it may have been damaged.";
}

std::string SharedSettingsStamp(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    // Blank-separated fields with times to the nanosecond, so two writes within one second still
    // differ. Device and inode change when a rename puts another file in place.
    return std::to_string(st.st_mode) + ' ' + std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino) + ' ' +
           std::to_string(st.st_size) + ' ' + std::to_string(st.st_mtim.tv_sec) + '.' +
           std::to_string(st.st_mtim.tv_nsec) + ' ' + std::to_string(st.st_ctim.tv_sec) + '.' +
           std::to_string(st.st_ctim.tv_nsec);
}
