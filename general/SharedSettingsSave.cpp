#include "SharedSettingsSave.h"

#include <algorithm>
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

} // namespace

// Why the file in place cannot be written over at all; "" when it can be (or is missing).
std::string SharedSettingsRefusal(const std::string& path)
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
    if ((st.st_mode & 0222) == 0)
        return "the file is read-only";
    if (::access(path.c_str(), W_OK) != 0) {
        const int error = errno;
        // Rights do not help there: the file system's own words say why.
        if (platform::IsMarkedImmutable(platform::WrittenPathOf(path)))
            return "the file system keeps the file unchanged, as it is marked immutable: " +
                   std::string(std::strerror(error));
        if (error == EACCES)
            return "the file is read-only for this user";
        return "the file cannot be written: " + std::string(std::strerror(error));
    }
    if (::access(path.c_str(), R_OK) != 0)
        return "the file cannot be read: " + std::string(std::strerror(errno));
    return {};
}

namespace {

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

// "a minute", "2 minutes", "5 seconds": how long a wait was, as said.
std::string WaitText(int ms)
{
    if (ms >= 60000 && ms % 60000 == 0)
        return ms == 60000 ? "a minute" : std::to_string(ms / 60000) + " minutes";
    const int seconds = (ms + 500) / 1000;
    return seconds <= 1 ? "a second" : std::to_string(seconds) + " seconds";
}

SharedSettingValues& LastRead()
{
    static SharedSettingValues values;
    return values;
}

} // namespace

void RememberSharedSettingsRead(const SharedSettingValues& values)
{
    LastRead() = values;
    if (values.empty())
        RememberSharedSettingKeys(std::string(), {});
}

const SharedSettingValues& SharedSettingsLastRead()
{
    return LastRead();
}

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
    // Another program's save is waited for, as long as a patient folder's
    // change is; one that takes longer is said, and nothing is written.
    const int wait = platform::SettingsFolderLockWaitMs();
    const platform::IniFolderLock lock(path, wait);
    if (!lock.Held()) {
        const std::string holder = platform::IniFolderLockHolder(path);
        Unwritable(path, "another save" + (holder.empty() ? std::string() : ", by " + holder + ",") +
                             " has held its folder for more than " + WaitText(wait) +
                             "; nothing was written.  Please try again once it has finished");
    }
    if (const std::string refusal = SharedSettingsRefusal(path); !refusal.empty())
        Unwritable(path, refusal);
    const bool missing = ::access(path.c_str(), F_OK) != 0;
    const std::string problem = missing ? std::string() : SharedSettingsProblem(path);
    // A missing file is a new workstation's: only what was typed goes in.
    const bool anew = !problem.empty();
    // A file cut short keeps what it still holds, and gets back what it lost.
    const std::vector<std::string> lost = anew ? SharedSettingKeysLost(path) : std::vector<std::string>();
    // Written anew, the file holds the settings in use: those given, else
    // those this program last read from it. A file holding what was typed
    // alone would take the others from every program of the workstation.
    // Settings in use are only those read from a file: a program that read
    // none since it started knows only its defaults, which are no practice's.
    static const SharedSettingValues none;
    const SharedSettingValues& base =
        SharedSettingsLastRead().empty() ? none : inUse.empty() ? SharedSettingsLastRead() : inUse;
    if (changes.empty() && (!anew || base.empty()))
        return {};
    if (anew && base.empty())
        Unwritable(path, "it could not be read: " + problem.substr(problem.find(" read: ") + 7) + "  No settings were read from it since this "
                   "program started, so written anew it would hold only what was typed, and the others (the "
                   "database, the patient-ID format) would be lost; it was left as it is.  Please restore the file "
                   "(from a backup, or from another workstation of the practice), or remove it to set the "
                   "workstation up anew");

    platform::IniDocument document;
    if ((!anew || !lost.empty()) && !missing) {
        std::string bytes;
        if (!platform::ReadWholeFile(path, bytes))
            Unwritable(path, std::string("it could not be read: ") + std::strerror(errno));
        document = platform::IniDocument::Parse(bytes);
        // What the cut left of its last line (no line end, no setting) goes.
        if (!lost.empty() && !bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r' &&
            !document.lines.empty() && !platform::IsIniSectionLine(document.lines.back()) &&
            !platform::IsIniKeyLine(document.lines.back()))
            document.lines.pop_back();
    }
    platform::IniFile ini(path, document);
    if (!lost.empty()) {
        for (const auto& [key, value] : base)
            if (std::find(lost.begin(), lost.end(), key) != lost.end())
                ini.WriteString(cxini::Section, key, value);
    } else if (anew) {
        Apply(ini, base);
    }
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
    if (!aside.empty() && !lost.empty())
        saved.notice = problem + "  It is kept as it was under the name " + aside + ", and what " + path +
                       " lost was written back into it as it is in use, with what was typed.";
    else if (!aside.empty())
        saved.notice = problem + "  It is kept as it was under the name " + aside + ", and the settings in use, with what was "
                     "typed, were saved in " + path + " anew.";
    return saved;
}
