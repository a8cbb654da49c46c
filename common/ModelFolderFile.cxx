/*
 * Turns a file name read from a model file into the path of an existing regular file under the
 * model's folder. ResolveExactly splits the name with SplitRelativeName, then walks the folder
 * part by part through FindEntry. ResolveFileInModelFolder retries once on the name without outer
 * blanks or tabs.
 */
#include "ModelFolderFile.h"

#include <QString>

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Stores text when problem is given and returns false, so callers can return its result directly.
bool Fail(std::string* problem, const std::string& text)
{
    if (problem)
        *problem = text;
    return false;
}

// Splits a relative name into its parts, refusing anything that could leave the folder.
bool SplitRelativeName(const std::string& name, std::vector<std::string>& parts, std::string* problem)
{
    if (name.empty())
        return Fail(problem, "the file name is empty");
    if (name.find('\0') != std::string::npos)
        return Fail(problem, "the file name contains a zero byte");
    // A leading slash or backslash, or a second character ':' as in "C:x", would take the name
    // outside folder.
    if (name[0] == '/' || name[0] == '\\')
        return Fail(problem, "the file name \"" + name + "\" is a rooted path");
    if (name.size() >= 2 && name[1] == ':')
        return Fail(problem, "the file name \"" + name + "\" names a drive");
    std::string part;
    // Running i up to name.size() treats the end as a final separator, so the last part is
    // flushed. Empty and "." parts, as in "a//b" or "./a", are dropped.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            if (part == "..")
                return Fail(problem, "the file name \"" + name + "\" leaves the model's folder");
            if (!part.empty() && part != ".")
                parts.push_back(part);
            part.clear();
        } else {
            part += name[i];
        }
    }
    if (parts.empty())
        return Fail(problem, "the file name \"" + name + "\" names no file");
    return true;
}

// The entry of dir whose name equals part, exactly when possible, else without regard to case.
bool FindEntry(const fs::path& dir, const std::string& part, fs::path& found)
{
    std::error_code ec;
    fs::path exact = dir / part;
    // An exact match is preferred. Otherwise the first directory entry equal when case is ignored
    // is taken, in the iterator's order.
    if (fs::exists(exact, ec)) {
        found = exact;
        return true;
    }
    const QString wanted = QString::fromUtf8(part.data(), int(part.size()));
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (QString::fromUtf8(entry.data(), int(entry.size())).compare(wanted, Qt::CaseInsensitive) == 0) {
            found = it->path();
            return true;
        }
    }
    return false;
}
} // namespace

namespace {
std::string ResolveExactly(const std::string& folder, const std::string& name, std::string* problem);
}

std::string ResolveFileInModelFolder(const std::string& folder, const std::string& name, std::string* problem)
{
    std::string found = ResolveExactly(folder, name, problem);
    // Writers pad names with blanks ("TextureFile   a b.jpg "); try the name without them.
    const size_t first = name.find_first_not_of(" \t");
    const size_t last = name.find_last_not_of(" \t");
    if (found.empty() && first != std::string::npos && (first > 0 || last + 1 < name.size()))
        found = ResolveExactly(folder, name.substr(first, last - first + 1), nullptr);
    return found;
}

namespace {
std::string ResolveExactly(const std::string& folder, const std::string& name, std::string* problem)
{
    std::vector<std::string> parts;
    if (!SplitRelativeName(name, parts, problem))
        return {};
    // An empty folder means the working directory. The "./" this adds is stripped below, so the
    // result stays relative.
    fs::path current = folder.empty() ? fs::path(".") : fs::path(folder);
    for (const std::string& part : parts) {
        fs::path next;
        if (!FindEntry(current, part, next)) {
            Fail(problem, "the file \"" + name + "\" is not in the model's folder");
            return {};
        }
        current = next;
    }
    std::error_code ec;
    if (!fs::is_regular_file(current, ec)) {
        Fail(problem, "\"" + name + "\" is not a file");
        return {};
    }
    std::string result = current.string();
    if (folder.empty() && result.rfind("./", 0) == 0)
        result.erase(0, 2);
    return result;
}
} // namespace

std::string ModelFolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
