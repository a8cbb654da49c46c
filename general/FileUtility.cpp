/*
 * Lists one folder with opendir and readdir, and keeps the entries whose names match a wildcard
 * mask and whose Windows-style attribute bits, derived from stat, fit the requested set. Hits go
 * into an ordered set keyed by path. DeleteFoundFiles later unlinks the non-folder entries of such
 * a set, and GetSpecialFolderPath resolves a shell folder identifier through the platform layer.
 */
#include "FileUtility.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "PathUtility.h"
#include "platform/DateTime.h"
#include "platform/FileNames.h"
#include "platform/SpecialFolders.h"
#include "platform/VclExceptions.h"
#include "platform/Wildcard.h"

namespace {

// Derives attribute bits from the name and the stat mode. For example, ".cache" as a folder gives
// faHidden|faDirectory (0x12), and a file with no write bit gives faArchive|faReadOnly (0x21).
int Attributes(const std::string& name, const struct stat& st)
{
    int attributes = 0;
    if (!name.empty() && name[0] == '.')
        attributes |= faHidden;
    if (S_ISDIR(st.st_mode))
        attributes |= faDirectory;
    else if (S_ISREG(st.st_mode))
        attributes |= faArchive;
    else
        attributes |= faSysFile;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        attributes |= faReadOnly;
    return attributes;
}

} // namespace

std::string GetSpecialFolderPath(int nFolder)
{
    const std::optional<std::string> path = platform::SpecialFolderPath(nFolder);
    if (!path || path->empty())
        throw vcl::EOleError("Unspecified error");
    return platform::WithoutTrailingSlash(*path);
}

void FindFiles(SearchFileInfoSet& found, const std::string& folder, const std::string& mask, int attributes)
{
    // An empty folder lists the current directory, and the paths are then the bare names.
    const std::string listed = folder.empty() ? std::string(".") : folder;
    // The unique_ptr deleter runs closedir on every return path.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(listed.c_str()), closedir);
    if (!dir)
        return;
    // Hidden, system and folder entries are candidates only when asked for.
    const int excluded = ~attributes & (faHidden | faSysFile | faDirectory);
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !platform::MatchesMask(name, mask))
            continue;
        // A plain join: Linux names may hold characters that paths from
        // Windows files may not ("|", control characters).
        const std::string path = folder.empty() ? name
                                 : zelutil::IsDirectorySeparator(folder.back()) ? folder + name
                                                                                : folder + "/" + name;
        struct stat st {};
        // stat follows symbolic links. When a link is broken, lstat reports the link itself, so
        // the entry still appears as a system entry.
        if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0)
            continue;
        const int own = Attributes(name, st);
        // For example, with attributes faDirectory (0x10), excluded is 0x06. A plain file (0x20)
        // fails the second test, a folder (0x10) passes, and ".git" (0x12) is excluded as hidden.
        if ((own & excluded) != 0 || (own & attributes) != attributes)
            continue;
        const std::int64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
        const double time = platform::DateTimeFromUnixLocal(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        SearchFileInfo info(path, name, size, time);
        // std::set::insert keeps an existing element with an equal path, so the old one is erased
        // first to let the newer size and time replace it.
        found.erase(info);
        found.insert(std::move(info));
    }
}

void FindFilesMasks(SearchFileInfoSet& found, const std::string& folder, const std::vector<std::string>& masks,
                    int attributes)
{
    for (const std::string& mask : masks)
        FindFiles(found, folder, mask, attributes);
}

void DeleteFoundFiles(const SearchFileInfoSet& found)
{
    for (const SearchFileInfo& info : found) {
        struct stat st {};
        // Only files: a folder in the set stays, as it would on Windows.
        if (lstat(info.Path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            unlink(info.Path.c_str());
    }
}
