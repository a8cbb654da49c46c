/*
 * Matches path components against folder entries without regard to case, so that writers reuse the
 * spelling already on disk; ResolvePath feeds each component to FindExistingName in turn.
 */
#include "NameResolver.h"

#include "Strings.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace platform {

std::optional<std::string> FindExistingName(const std::string& folder, const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    const std::string dir = folder.empty() ? "." : folder;
    struct stat st {};
    if (lstat((dir + "/" + name).c_str(), &st) == 0)
        return name; // the exact spelling wins
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    if (!d)
        return std::nullopt;
    const std::string key = FoldCase(name);
    std::optional<std::string> best;
    while (const dirent* e = readdir(d.get())) {
        const std::string entry = e->d_name;
        if (entry == "." || entry == "..")
            continue;
        // When several entries fold to the same key, the smallest in byte order wins, so the
        // answer does not depend on readdir's order.
        if (FoldCase(entry) == key && (!best || entry < *best))
            best = entry;
    }
    return best;
}

std::string ResolvePath(const std::string& folder, const std::string& relative)
{
    std::string path = folder;
    bool resolving = true;
    size_t start = 0;
    // Using <= reads the last component after the final slash; empty components from doubled,
    // leading or trailing slashes are skipped.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        std::string part = relative.substr(start, end - start);
        if (!part.empty()) {
            if (resolving) {
                if (auto found = FindExistingName(path, part))
                    part = *found;
                else
                    resolving = false;
            }
            if (!path.empty() && path.back() != '/')
                path += '/';
            path += part;
        }
        start = end + 1;
    }
    return path;
}

} // namespace platform
