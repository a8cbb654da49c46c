#include "IniFile.h"

#include "AtomicFile.h"
#include "FileNames.h"
#include "Strings.h"
#include "VclExceptions.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

using Document = IniDocument;

// The file as lines, read fresh for every call; an unreadable file has none.
Document Load(const std::string& path)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return Document();
    return Document::Parse(bytes);
}

void FindSection(const Document& doc, const std::string& section, size_t& first, size_t& last)
{
    if (!FindIniSection(doc.lines, section, first, last))
        first = last = std::string::npos;
}

size_t FindKey(const Document& doc, size_t first, size_t last, const std::string& key)
{
    std::string k;
    for (size_t i = first; i < last; ++i)
        if (IsIniKeyLine(doc.lines[i], &k) && SameText(k, key))
            return i;
    return std::string::npos;
}

std::string Unquote(const std::string& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool HasLineBreak(const std::string& s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

// Serialises writers of the same folder's INI files across processes: the
// lock is on the folder, as the file itself is replaced by each write.
class FolderLock {
public:
    explicit FolderLock(const std::string& path)
    {
        fd_ = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

private:
    int fd_ = -1;
};

} // namespace

IniDocument IniFile::Read() const
{
    return document_ ? *document_ : Load(path_);
}

template <typename Change>
void IniFile::Modify(Change change)
{
    if (document_) {
        change(*document_);
        return;
    }
    FolderLock lock(path_);
    Document doc = Load(path_);
    if (!change(doc))
        return;
    try {
        WriteFileAtomically(path_, doc.Serialise());
    } catch (const vcl::Exception&) {
        throw vcl::EIniFileException("Unable to write to " + path_);
    }
}

IniDocument IniDocument::Parse(const std::string& bytes)
{
    IniDocument doc;
    doc.bom = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const std::string text = DecodeText(bytes);
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            doc.lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        doc.lines.push_back(text.substr(start));
    return doc;
}

std::string IniDocument::Serialise() const
{
    std::string out = bom ? "\xEF\xBB\xBF" : "";
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

bool FindIniSection(const std::vector<std::string>& lines, const std::string& section, std::size_t& first,
                    std::size_t& last)
{
    std::string name;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!IsIniSectionLine(lines[i], &name) || !SameText(name, section))
            continue;
        first = i + 1;
        last = first;
        while (last < lines.size() && !IsIniSectionLine(lines[last]))
            ++last;
        return true;
    }
    return false;
}

bool IsIniSectionLine(const std::string& line, std::string* name)
{
    const std::string t = Trim(line);
    if (t.empty() || t[0] != '[')
        return false;
    if (name) {
        const size_t close = t.find(']');
        *name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    }
    return true;
}

bool IsIniKeyLine(const std::string& line, std::string* key, std::string* value)
{
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[')
        return false;
    const size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    if (key)
        *key = Trim(t.substr(0, eq));
    if (value)
        *value = Trim(t.substr(eq + 1));
    return true;
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

IniFile::IniFile(std::string path, IniDocument& document) : path_(std::move(path)), document_(&document) {}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const
{
    const Document doc = Read();
    size_t first, last;
    FindSection(doc, section, first, last);
    if (first == std::string::npos)
        return fallback;
    const size_t at = FindKey(doc, first, last, key);
    if (at == std::string::npos)
        return fallback;
    std::string value;
    IsIniKeyLine(doc.lines[at], nullptr, &value);
    return Unquote(value);
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    // A line break, or a key that would read back as something else, would
    // corrupt the file's structure: refuse it.
    if (HasLineBreak(section) || section.find(']') != std::string::npos || HasLineBreak(key) ||
        key.find('=') != std::string::npos || Trim(key).empty() || Trim(key)[0] == ';' || Trim(key)[0] == '[' ||
        HasLineBreak(value))
        throw vcl::EIniFileException("Unable to write to " + path_);
    Modify([&](Document& doc) {
        size_t first, last;
        FindSection(doc, section, first, last);
        const std::string line = key + "=" + value;
        if (first == std::string::npos) {
            doc.lines.push_back("[" + section + "]");
            doc.lines.push_back(line);
            return true;
        }
        const size_t at = FindKey(doc, first, last, key);
        if (at != std::string::npos) {
            // Keep the spelling already in the file.
            std::string existing;
            IsIniKeyLine(doc.lines[at], &existing);
            doc.lines[at] = existing + "=" + value;
            return true;
        }
        size_t insert = last;
        while (insert > first && Trim(doc.lines[insert - 1]).empty())
            --insert;
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(insert), line);
        return true;
    });
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int fallback) const
{
    return StrToIntDef(ReadString(section, key, ""), fallback);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, IntToStr(value));
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const
{
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

double IniFile::ReadFloat(const std::string& section, const std::string& key, double fallback) const
{
    double v;
    return TryStrToFloat(ReadString(section, key, ""), v) ? v : fallback;
}

void IniFile::WriteFloat(const std::string& section, const std::string& key, double value)
{
    WriteString(section, key, FloatToStr(value));
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const
{
    const Document doc = Read();
    size_t first, last;
    FindSection(doc, section, first, last);
    std::vector<std::string> keys;
    if (first == std::string::npos)
        return keys;
    std::string k;
    for (size_t i = first; i < last; ++i) {
        if (!IsIniKeyLine(doc.lines[i], &k))
            continue;
        if (!ContainsText(keys, k))
            keys.push_back(k);
    }
    return keys;
}

std::vector<std::string> IniFile::ReadSections() const
{
    const Document doc = Read();
    std::vector<std::string> names;
    std::string name;
    for (const std::string& line : doc.lines) {
        if (!IsIniSectionLine(line, &name))
            continue;
        if (!ContainsText(names, name))
            names.push_back(name);
    }
    return names;
}

std::vector<std::string> IniFile::ReadSectionValues(const std::string& section) const
{
    const Document doc = Read();
    size_t first, last;
    FindSection(doc, section, first, last);
    std::vector<std::string> out;
    if (first == std::string::npos)
        return out;
    std::vector<std::string> seen;
    std::string k, v;
    for (size_t i = first; i < last; ++i) {
        if (!IsIniKeyLine(doc.lines[i], &k, &v))
            continue;
        if (ContainsText(seen, k))
            continue; // a repeated key reads as its first line
        seen.push_back(k);
        out.push_back(k + "=" + Unquote(v));
    }
    return out;
}

void IniFile::EraseSection(const std::string& section)
{
    Modify([&](Document& doc) {
        bool changed = false;
        for (;;) {
            size_t first, last;
            FindSection(doc, section, first, last);
            if (first == std::string::npos)
                return changed;
            doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(first - 1),
                            doc.lines.begin() + static_cast<std::ptrdiff_t>(last));
            changed = true;
        }
    });
}

void IniFile::DeleteKey(const std::string& section, const std::string& key)
{
    Modify([&](Document& doc) {
        size_t first, last;
        FindSection(doc, section, first, last);
        if (first == std::string::npos)
            return false;
        bool changed = false;
        for (size_t at; (at = FindKey(doc, first, last, key)) != std::string::npos; --last) {
            doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(at));
            changed = true;
        }
        return changed;
    });
}

bool IniFile::SectionExists(const std::string& section) const
{
    return !ReadSection(section).empty();
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const
{
    for (const std::string& k : ReadSection(section))
        if (SameText(k, key))
            return true;
    return false;
}

} // namespace platform
