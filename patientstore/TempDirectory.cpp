#include "TempDirectory.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

#include "StagingDirectory.h"
#include "platform/Guid.h"
#include "platform/SpecialFolders.h"
#include "platform/VclExceptions.h"
#include "platform/WorkDirectories.h"

std::string GetTemporaryPath()
{
    std::string path = platform::TempDirectory();
    if (path.empty())
        throw vcl::EOSError("The system cannot find the path specified.", ENOENT); // as Windows words ERROR_PATH_NOT_FOUND
    if (path.back() != '/')
        path += '/';
    return path;
}

namespace {

// The path made absolute with its links resolved (as far as it exists),
// without a trailing "/"; "" when that fails.
std::string ResolvedPath(const std::string& path)
{
    std::error_code ec;
    std::string resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec).string();
    if (ec)
        return std::string();
    while (resolved.size() > 1 && resolved.back() == '/')
        resolved.pop_back();
    return resolved;
}

} // namespace

bool IsInWorkDirectory(const std::string& path)
{
    std::string temporary;
    try {
        temporary = ResolvedPath(GetTemporaryPath());
    } catch (const vcl::Exception&) {
        return false;
    }
    const std::string resolved = ResolvedPath(path);
    if (temporary.empty() || resolved.size() <= temporary.size() + 1 ||
        resolved.compare(0, temporary.size() + 1, temporary + "/") != 0)
        return false;
    const std::string rest = resolved.substr(temporary.size() + 1);
    return IsWorkDirectoryName(rest.substr(0, rest.find('/')), false);
}

TempDirectory::TempDirectory()
{
    const std::string temporaryPath = GetTemporaryPath();
    std::string candidate;
    int err = EAGAIN;
    // Private to the user: staged patient data must not be readable by others.
    // Another program's sweep may take a new directory before it is locked.
    for (int attempt = 0; attempt < 10 && err == EAGAIN; ++attempt) {
        candidate = temporaryPath + "KOBLEX-" + platform::NewGuidString();
        err = platform::CreateLockedFolder(candidate, 0700, lock);
    }
    if (err != 0)
        throw vcl::EOSError("Failed to create temporary directory.", unsigned(err));
    ::chmod(candidate.c_str(), 0700); // the umask may have taken bits away; never adds any
    path = candidate;
    platform::RegisterWorkDirectory(path);

    const std::string serial = path + "/SN.txt";
    FILE* f = std::fopen(serial.c_str(), "w");
    const bool written = f && std::fprintf(f, "%s\n", platform::NewGuidString().c_str()) > 0;
    const bool closed = f && std::fclose(f) == 0;
    if (!written || !closed) {
        const unsigned code = unsigned(errno);
        platform::RemoveDirectoryTree(path);
        platform::UnregisterWorkDirectory(path);
        throw vcl::EOSError("Failed to create temporary directory.", code);
    }
}

TempDirectory::~TempDirectory()
{
    platform::RemoveDirectoryTree(path);
    platform::UnregisterWorkDirectory(path);
}
