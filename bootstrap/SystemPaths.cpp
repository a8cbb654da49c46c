/*
 * Supplies the folder for temporary files with a trailing slash, and this program's own path from
 * /proc, refusing a path that may have been cut short.
 */
#include "SystemPaths.h"

#include "BoundedPath.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace waypost {

std::string TemporaryPath()
{
    const char* tmpdir = std::getenv("TMPDIR");
    // TMPDIR is used only when it is an absolute path; otherwise P_tmpdir is used. "/var/tmp"
    // becomes "/var/tmp/".
    std::string path = tmpdir && tmpdir[0] == '/' ? tmpdir : P_tmpdir;
    if (path.back() != '/')
        path += '/';
    return path;
}

bool ProgramFilePath(std::string& path, int& error)
{
    char buffer[kMaxPath];
    // readlink writes no terminating null, so the length comes from n.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n < 0) {
        error = errno;
        return false;
    }
    // A result filling the whole buffer may be cut short.
    if (n == 0 || static_cast<size_t>(n) >= sizeof buffer) {
        error = n == 0 ? EINVAL : ENAMETOOLONG;
        return false;
    }
    path.assign(buffer, static_cast<size_t>(n));
    return true;
}

} // namespace waypost
