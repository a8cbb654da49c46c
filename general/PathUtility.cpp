/*
 * Splits and joins path strings in which "/" and "\" both separate and a root is a leading
 * separator, a drive letter with colon, or two separators before a server and share. IsPathRooted,
 * ExtractDirectoryName and CombinePaths reject the characters of GetInvalidPathChars through
 * CheckPathChars. Module names come from walking the loaded images with dl_iterate_phdr.
 */
#include "PathUtility.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <link.h>
#include <stdexcept>
#include <unistd.h>

#include "Exceptions.h"
#include "platform/Strings.h"

namespace zelutil {

namespace {

const char* const kInvalidPathText = "Path contains invalid characters";

// Bytes are read unsigned, so UTF-8 bytes above 127 pass; only 0 to 31 and the four characters
// listed in GetInvalidPathChars fail.
bool HasInvalidChar(const std::string& path)
{
    for (unsigned char c : path)
        if (c < 32 || c == '"' || c == '<' || c == '>' || c == '|')
            return true;
    return false;
}

void CheckPathChars(const std::string& path)
{
    if (HasInvalidChar(path))
        throw std::invalid_argument(kInvalidPathText);
}

bool BeginsWithTwoSeparators(const std::string& path)
{
    return path.size() >= 2 && IsDirectorySeparator(path[0]) && IsDirectorySeparator(path[1]);
}

// Equality that takes "\" and "/" as the same character.
bool SameWithAnySeparator(const std::string& a, const std::string& b)
{
    return ReplaceChar(a, '\\', '/') == ReplaceChar(b, '\\', '/');
}

} // namespace

bool IsDirectorySeparator(char c)
{
    return c == '\\' || c == '/';
}

std::vector<char> GetInvalidPathChars()
{
    std::vector<char> chars = {'"', '<', '>', '|'};
    for (int c = 0; c < 32; ++c)
        chars.push_back(static_cast<char>(c));
    return chars;
}

bool IsPathRooted(const std::string& path)
{
    if (path.empty())
        return false;
    CheckPathChars(path);
    // Example: "/a", "\a", "C:" and "x:abc" are rooted, the last two by the colon at index 1;
    // "a/b" is not.
    return IsDirectorySeparator(path[0]) || (path.size() >= 2 && path[1] == ':');
}

std::string GetUncRoot(const std::string& path)
{
    // Example: "\\srv\share\dir" stops at 5, then at 11, giving "srv\share", returned as
    // "srv/share"; with no share the server alone is returned, and a path under 2 characters gives
    // "".
    std::size_t i = 2;
    while (i < path.size() && !IsDirectorySeparator(path[i]))
        ++i;
    if (i < path.size()) {
        ++i;
        while (i < path.size() && !IsDirectorySeparator(path[i]))
            ++i;
    }
    if (path.size() < 2)
        return std::string();
    return ReplaceChar(path.substr(2, i - 2), '\\', '/');
}

std::string GetPathRoot(const std::string& path)
{
    if (Trim(path).empty() || !IsPathRooted(path))
        return std::string();
    if (path.size() == 1)
        return std::string(1, PathSeparator);
    if (BeginsWithTwoSeparators(path))
        return std::string(2, PathSeparator) + GetUncRoot(path);
    if (IsDirectorySeparator(path[0]))
        return std::string(1, PathSeparator);
    // "C:\x" gives "C:\" as written, while "C:x" falls through to "C:".
    if (path.size() > 2 && IsDirectorySeparator(path[2]))
        return path.substr(0, 3);
    return path.substr(0, 2);
}

bool HaveSameRoot(const std::string& a, const std::string& b)
{
    if (a.size() < 2 || b.size() < 2)
        return false;
    if (BeginsWithTwoSeparators(a)) {
        if (!BeginsWithTwoSeparators(b))
            return false;
        return platform::UpperCase(GetUncRoot(a)) == platform::UpperCase(GetUncRoot(b));
    }
    // Drive letters are compared byte by byte, so "C:" and "c:" differ; a path rooted by a single
    // separator, such as "/a", never matches.
    if (a[0] != b[0] || a[1] != ':' || b[1] != ':')
        return false;
    // Both must have a separator after the colon: "C:\x" and "C:y" do not match, while a bare "C:"
    // matches either.
    if (a.size() > 2 && b.size() > 2)
        return IsDirectorySeparator(a[2]) && IsDirectorySeparator(b[2]);
    return true;
}

std::string CollapseSeparators(const std::string& path)
{
    if (path.size() == 1 && IsDirectorySeparator(path[0]))
        return path;
    // Only a leading "\\" with more after it is kept; "//x" collapses like any other run, to "/x".
    const std::size_t start = (path.size() > 2 && path[0] == '\\' && path[1] == '\\') ? 2 : 0;

    std::size_t dropped = 0;
    for (std::size_t i = start; i < path.size(); ++i)
        if (IsDirectorySeparator(path[i]) && (i + 1 == path.size() || IsDirectorySeparator(path[i + 1])))
            ++dropped;
    // With no run and no trailing separator the path comes back unchanged, "\" separators
    // included: "a\b" stays as it is, while "a//b/" becomes "a/b".
    if (dropped == 0)
        return path;

    std::string result = path.substr(0, start);
    result.reserve(path.size() - dropped);
    for (std::size_t i = start; i < path.size();) {
        if (!IsDirectorySeparator(path[i])) {
            result += path[i++];
            continue;
        }
        while (i < path.size() && IsDirectorySeparator(path[i]))
            ++i;
        if (i < path.size())
            result += PathSeparator;
    }
    return result;
}

std::string ExtractDirectoryName(const std::string& path)
{
    // A root ("C:\", "/", a UNC share) has no directory part, whichever
    // separator it was written with.
    if (Trim(path).empty() || SameWithAnySeparator(GetPathRoot(path), path))
        return std::string();
    CheckPathChars(path);

    // Examples: "C:\dir\f" gives "C:\dir" (no run to collapse), "C:\f" gives "C:/", "C:f" gives
    // "C:", "/f" gives "/", and "f" gives "".
    std::size_t pos = path.find_last_of("\\/:");
    if (pos == std::string::npos)
        return std::string();
    if (pos == 0)
        pos = 1;
    const std::string dir = path.substr(0, pos);
    if (dir.size() >= 2 && dir.back() == ':')
        return dir + PathSeparator;
    if (dir.size() == 1 && path.size() >= 2 && path[pos] == ':')
        return dir + ':';
    return CollapseSeparators(dir);
}

std::string ExtractFileName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFilePath(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// An empty input returns the other before either is checked. Examples: ("a", "b") gives "a/b",
// ("C:", "x") gives "C:x", and any rooted second, such as "C:\x", replaces first.
std::string CombinePaths(const std::string& first, const std::string& second)
{
    if (first.empty())
        return second;
    if (second.empty())
        return first;
    CheckPathChars(first);
    CheckPathChars(second);
    if (IsPathRooted(second))
        return second;
    const char last = first.back();
    if (IsDirectorySeparator(last) || last == ':')
        return first + second;
    return first + PathSeparator + second;
}

// Only a trailing "/" counts, and an empty folder gives "/name".
std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string GetCurrentDirectoryPath()
{
    // Starts at PATH_MAX and doubles while getcwd reports ERANGE; any other failure throws. The
    // c_str copy cuts the result at its terminating zero.
    std::string buffer(PATH_MAX, '\0');
    for (;;) {
        if (getcwd(&buffer[0], buffer.size()))
            return std::string(buffer.c_str());
        if (errno != ERANGE)
            throw WindowsException();
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

struct ModuleQuery {
    std::uintptr_t address;
    std::string name;
    bool found = false;
    bool isProgram = false;
};

// Called by dl_iterate_phdr once per loaded image; returning 1 stops the walk at the first image
// holding the address.
int FindModule(dl_phdr_info* info, size_t, void* data)
{
    auto* query = static_cast<ModuleQuery*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
        if (query->address >= begin && query->address < begin + ph.p_memsz) {
            query->found = true;
            query->name = info->dlpi_name ? info->dlpi_name : "";
            // The program itself is listed first, with an empty name.
            query->isProgram = query->name.empty();
            return 1;
        }
    }
    return 0;
}

} // namespace

std::string GetModuleFileNameFromAddress(const void* address)
{
    ModuleQuery query{reinterpret_cast<std::uintptr_t>(address), std::string()};
    dl_iterate_phdr(FindModule, &query);
    if (!query.found) {
        errno = EFAULT;
        throw WindowsException();
    }
    if (query.isProgram) {
        std::string buffer(PATH_MAX, '\0');
        // readlink adds no terminating zero, so the buffer is cut to the n bytes it wrote.
        const ssize_t n = readlink("/proc/self/exe", &buffer[0], buffer.size());
        if (n <= 0)
            throw WindowsException();
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
    }
    return query.name;
}

std::string GetThisModuleFileName()
{
    // This function's own address lies in the image this code is linked into, so that program or
    // library is named.
    return GetModuleFileNameFromAddress(reinterpret_cast<const void*>(&GetThisModuleFileName));
}

bool IsWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string TrimString(const std::string& s, TrimMode mode)
{
    int first = 0;
    // Signed indices let an empty string end with last at -1, which SubstringBetween turns into
    // "". Example: "  ab " trimmed both ways gives 2 and 3, so "ab".
    int last = static_cast<int>(s.size()) - 1;
    if (mode != TrimEnd)
        while (first <= last && IsWhitespace(s[first]))
            ++first;
    if (mode != TrimStart)
        while (last >= first && IsWhitespace(s[last]))
            --last;
    return SubstringBetween(s, first, last);
}

std::string Trim(const std::string& s)
{
    return TrimString(s, TrimBoth);
}

std::string SubstringBetween(const std::string& s, int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(s.size()) - 1);
    if (last < first)
        return std::string();
    return s.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
}

std::string ReplaceChar(std::string s, char from, char to)
{
    std::replace(s.begin(), s.end(), from, to);
    return s;
}

} // namespace zelutil
