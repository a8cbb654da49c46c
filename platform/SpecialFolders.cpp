/*
 * Resolves the folders the programs use from HOME, the XDG variables and the password database,
 * reading them anew at each call. XdgOr accepts an XDG variable only when it holds an absolute
 * path, and otherwise falls back to a folder under HomeDirectory. RuntimeDirectory takes
 * XDG_RUNTIME_DIR only when it is a private folder; otherwise it makes a per-user folder under
 * /tmp and applies the same check to it. SpecialFolderPath maps shell folder identifiers onto
 * these.
 */
#include "SpecialFolders.h"

#include "FileNames.h"
#include "VclExceptions.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// An XDG variable counts only when it holds an absolute path.
std::string XdgOr(const char* variable, const char* fallbackUnderHome)
{
    const char* v = std::getenv(variable);
    if (v && v[0] == '/')
        return WithoutTrailingSlash(v);
    return HomeDirectory() + "/" + fallbackUnderHome;
}

bool IsPrivateDirectory(const std::string& path)
{
    // lstat does not follow links, so a symbolic link fails S_ISDIR. The folder must belong to the
    // effective user and grant no group or other permissions: mode 0700 passes, 0750 fails.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

std::string HomeDirectory()
{
    const char* home = std::getenv("HOME");
    if (home && home[0])
        return WithoutTrailingSlash(home);
    if (const passwd* pw = getpwuid(geteuid()))
        if (pw->pw_dir && pw->pw_dir[0])
            return WithoutTrailingSlash(pw->pw_dir);
    // Used when neither HOME nor the password database gives a non-empty path.
    return "/";
}

std::string DataHomeDirectory()
{
    return XdgOr("XDG_DATA_HOME", ".local/share");
}

std::string ConfigHomeDirectory()
{
    return XdgOr("XDG_CONFIG_HOME", ".config");
}

std::string StateHomeDirectory()
{
    return XdgOr("XDG_STATE_HOME", ".local/state");
}

std::string RuntimeDirectory()
{
    const char* v = std::getenv("XDG_RUNTIME_DIR");
    if (v && v[0] == '/' && IsPrivateDirectory(v))
        return WithoutTrailingSlash(v);
    const std::string path = "/tmp/vld-runtime-" + std::to_string(geteuid());
    // EEXIST is accepted because the folder may remain from an earlier run; the ownership and mode
    // check below decides whether it can be used.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw vcl::LastOSError();
    // Someone else may have made it first: only our own private folder will do.
    if (!IsPrivateDirectory(path))
        throw vcl::EOSError("The runtime folder \"" + path + "\" is not a private folder of this user.");
    return path;
}

std::string TempDirectory()
{
    return WithoutTrailingSlash(QDir::tempPath().toStdString());
}

std::optional<std::string> SpecialFolderPath(int csidl)
{
    switch (csidl) {
    case CSIDL_COMMON_APPDATA:
    case CSIDL_LOCAL_APPDATA:
        return DataHomeDirectory();
    case CSIDL_APPDATA:
        return ConfigHomeDirectory();
    case CSIDL_PROFILE:
    case CSIDL_PERSONAL:
        return HomeDirectory();
    default:
        return std::nullopt;
    }
}

} // namespace platform
