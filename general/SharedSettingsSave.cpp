#include "SharedSettingsSave.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "SharedSettingsFile.h"
#include "SharedUtility.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/KeptAside.h"
#include "platform/VclExceptions.h"

namespace {

[[noreturn]] void Unwritable(const std::string& path, const std::string& why)
{
    throw vcl::EIniFileException("Unable to write to " + path + " (" + why + ").");
}

// Why the file in place cannot be written over at all; "" when it can be (or is missing).
std::string RefusalOf(const std::string& path)
{
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0)
        return errno == ENOENT ? std::string() : std::string(std::strerror(errno));
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "it is a link to a file that is not there";
    if (S_ISDIR(st.st_mode))
        return "it is a folder, not a file";
    if (!S_ISREG(st.st_mode))
        return "it is not a file";
    // Modes count for root too: a file made read-only is meant to stay as it is.
    if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)
        return "the file is read-only";
    if (::access(path.c_str(), R_OK) != 0)
        return "the file cannot be read: " + std::string(std::strerror(errno));
    return {};
}

// The system's own words at the end of a failed write ("Permission denied").
std::string WhyNotWritten(const std::string& message)
{
    const size_t end = message.rfind("\". ");
    return end == std::string::npos ? message : message.substr(end + 3);
}

void Apply(platform::IniFile& ini, const SharedSettingValues& values)
{
    for (const auto& [key, value] : values)
        ini.WriteString(cxini::Section, key, value);
}

} // namespace

SharedSettingValues SharedSettingValuesOf(const SharedSettings& settings)
{
    SharedSettingValues values;
    if (!settings.DataPath.empty())
        values.emplace_back(cxini::DataPath, settings.DataPath);
    if (!settings.DataBase.empty())
        values.emplace_back(cxini::DataBase, settings.DataBase);
    values.emplace_back(cxini::FormID, settings.FormID);
    values.emplace_back(cxini::AutoID, settings.AutoID ? "1" : "0");
    return values;
}

SharedSettingsSaved SaveSharedSettings(const SharedSettingValues& changes, const SharedSettingValues& inUse)
{
    const std::string path = GetSharedIniPath();
    const platform::IniFolderLock lock(path);
    if (const std::string refusal = RefusalOf(path); !refusal.empty())
        Unwritable(path, refusal);
    const bool missing = ::access(path.c_str(), F_OK) != 0;
    const std::string problem = missing ? std::string() : SharedSettingsProblem(path);
    // A missing file is a new workstation's: only what was typed goes in.
    const bool anew = !problem.empty();
    if (changes.empty() && (!anew || inUse.empty()))
        return {};

    platform::IniDocument document;
    if (!anew && !missing) {
        std::string bytes;
        if (!platform::ReadWholeFile(path, bytes))
            Unwritable(path, std::string("it could not be read: ") + std::strerror(errno));
        document = platform::IniDocument::Parse(bytes);
    }
    platform::IniFile ini(path, document);
    if (anew)
        Apply(ini, inUse);
    Apply(ini, changes);

    std::string aside;
    if (!problem.empty()) {
        try {
            aside = platform::KeepFileAside(path);
        } catch (const vcl::Exception& e) {
            Unwritable(path, "it could not be read, and could not be kept under another name before being written "
                             "anew: " + e.Message());
        }
    }
    try {
        platform::WriteFileAtomically(path, document.Serialise());
    } catch (const vcl::Exception& e) {
        if (!aside.empty())
            ::unlink(aside.c_str()); // the file is still in place, as it was
        Unwritable(path, WhyNotWritten(e.Message()));
    }
    SharedSettingsSaved saved;
    saved.written = true;
    if (!aside.empty())
        saved.notice = problem + "  It is kept as it was under the name " + aside + ", and the settings in use, with what was "
                     "typed, were saved in " + path + " anew.";
    return saved;
}
