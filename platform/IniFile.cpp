/*
 * Reads and writes INI-style settings kept as a list of lines plus a flag for the leading mark.
 * Reads go through Read, which loads the file once and builds a Lines index of sections and keys,
 * cached until a change. Each change goes through Modify: it drops the index, then either edits a
 * borrowed IniDocument in place or, under a lock on the folder of the written file, reloads the
 * file, applies the change and writes it atomically only when the change reports that something
 * differs. IniFolderLockHolder names the process holding that folder lock, read from /proc/locks.
 */
#include "IniFile.h"

#include "AtomicFile.h"
#include "FileNames.h"
#include "LockWait.h"
#include "Strings.h"
#include "VclExceptions.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace platform {

namespace {

using Document = IniDocument;

// The file as lines; an unreadable file has none.
Document Load(const std::string& path)
{
    // A file that cannot be read gives a document with no lines, so every lookup falls back.
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return Document();
    return Document::Parse(bytes);
}

bool IsBlank(char c)
{
    // Spaces and all control characters count as blank; bytes from 0x80 up, such as UTF-8 text, do
    // not.
    return static_cast<unsigned char>(c) <= ' ';
}

// Narrows [begin, end) of line to leave out the blanks around it; nothing is
// copied, so that a long line costs nothing when its kind is asked.
void TrimBounds(const std::string& line, size_t& begin, size_t& end)
{
    while (begin < end && IsBlank(line[begin]))
        ++begin;
    while (end > begin && IsBlank(line[end - 1]))
        --end;
}

void TrimmedBounds(const std::string& line, size_t& begin, size_t& end)
{
    begin = 0;
    end = line.size();
    TrimBounds(line, begin, end);
}

// For "  a = b " with end at the "=", the key part comes back as "a".
std::string TrimmedPart(const std::string& line, size_t begin, size_t end)
{
    TrimBounds(line, begin, end);
    return line.substr(begin, end - begin);
}

void FindSection(const Document& doc, const std::string& section, size_t& first, size_t& last)
{
    // Both bounds become npos when there is no such section; callers test first for that.
    if (!FindIniSection(doc.lines, section, first, last))
        first = last = std::string::npos;
}

size_t FindKey(const Document& doc, size_t first, size_t last, const std::string& key)
{
    // A plain walk over the body; the name is compared without regard to case and the first
    // matching line wins.
    std::string k;
    for (size_t i = first; i < last; ++i)
        if (IsIniKeyLine(doc.lines[i], &k) && SameText(k, key))
            return i;
    return std::string::npos;
}

std::string Unquote(const std::string& value)
{
    // Only a matching pair is stripped: "\"x\"" gives x, while "\"x'" and a lone quote stay as
    // they are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool HasLineBreak(const std::string& s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

} // namespace

// What each line of a document is, worked out once, with the first section
// of each name and the first line of each key in it: a key is then found
// without a walk over the file, however many lines it has.
class IniFile::Lines {
public:
    explicit Lines(const Document& doc) : doc_(doc), kinds_(doc.lines.size(), Kind::Other), names_(doc.lines.size())
    {
        size_t header = std::string::npos;
        for (size_t i = 0; i < doc.lines.size(); ++i) {
            std::string name;
            if (IsIniSectionLine(doc.lines[i], &name)) {
                kinds_[i] = Kind::Section;
                names_[i] = FoldCase(name);
                if (header != std::string::npos)
                    bodyEnd_[header] = i;
                header = i;
                bodyEnd_[header] = doc.lines.size();
                sections_.emplace(names_[i], i);
            } else if (IsIniKeyLine(doc.lines[i], &name)) {
                kinds_[i] = Kind::Key;
                names_[i] = FoldCase(name);
                if (header != std::string::npos)
                    keys_.emplace(KeyId(header, names_[i]), i);
            }
        }
    }

    const Document& Doc() const { return doc_; }
    bool IsSection(size_t i) const { return kinds_[i] == Kind::Section; }
    bool IsKey(size_t i) const { return kinds_[i] == Kind::Key; }
    // The section name or key of line i, case-folded.
    const std::string& Folded(size_t i) const { return names_[i]; }

    // The body [first, last) of the first section of that name; false when none.
    bool Section(const std::string& section, size_t& first, size_t& last) const
    {
        // Every header stored in sections_ also has a bodyEnd_ entry, so at cannot throw here.
        const auto found = sections_.find(FoldCase(section));
        if (found == sections_.end())
            return false;
        first = found->second + 1;
        last = bodyEnd_.at(found->second);
        return true;
    }
    // The first line holding key in the first section of that name; npos when none.
    size_t Key(const std::string& section, const std::string& key) const
    {
        const auto header = sections_.find(FoldCase(section));
        if (header == sections_.end())
            return std::string::npos;
        const auto found = keys_.find(KeyId(header->second, FoldCase(key)));
        return found == keys_.end() ? std::string::npos : found->second;
    }

private:
    enum class Kind : unsigned char { Other, Section, Key };
    static std::string KeyId(size_t header, const std::string& folded)
    {
        // Lines are split at every line break, so no key holds the separator; header 4 and key "x"
        // give "4\nx".
        return std::to_string(header) + '\n' + folded; // no key holds a line break
    }

    // Points into document_ or read_, so any change to either, or any move of read_, must drop the
    // index.
    const Document& doc_;
    std::vector<Kind> kinds_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, size_t> sections_; // folded name -> header line of its first section
    std::unordered_map<size_t, size_t> bodyEnd_;       // header line -> end of its body
    std::unordered_map<std::string, size_t> keys_;     // KeyId -> first line of the key in that body
};

// A borrowed document always wins over the file; the file is loaded only when nothing has been
// read yet, and after Modify read_ already holds what was written, so no reload is needed.
const IniFile::Lines& IniFile::Read() const
{
    if (!lines_) {
        if (!document_ && !read_)
            read_ = Load(path_);
        lines_ = std::make_unique<Lines>(document_ ? *document_ : *read_);
    }
    return *lines_;
}

template <typename Change>
void IniFile::Modify(Change change)
{
    // The index refers to the lines about to change, so it is dropped first and rebuilt by the
    // next Read.
    lines_.reset();
    if (document_) {
        change(*document_);
        return;
    }
    // The lock is held across load, change and write, so another writer holding the same folder
    // lock cannot write between this load and this write.
    IniFolderLock lock(path_);
    Document doc = Load(path_);
    // Nothing to write; the freshly loaded lines are still kept, as they are newer than what was
    // read before.
    if (!change(doc)) {
        read_ = std::move(doc);
        return;
    }
    try {
        WriteFileAtomically(path_, doc.Serialise());
    } catch (const vcl::Exception&) {
        // After a failed write the in-memory lines no longer match the file, so they are dropped
        // and the next read loads the file again.
        read_.reset();
        throw vcl::EIniFileException("Unable to write to " + path_);
    }
    read_ = std::move(doc);
}

namespace {

// The folder whose lock serialises writers of path: that of the file a write
// replaces, so that workstations whose settings are links to one shared
// file take turns there.
std::string LockedFolderOf(const std::string& path)
{
    return FolderOf(WrittenPathOf(path));
}

} // namespace

IniFolderLock::IniFolderLock(const std::string& path)
{
    // When the folder cannot be opened the lock is simply not taken and writing goes on without
    // it; an interrupted wait is retried.
    fd_ = ::open(LockedFolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0)
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
}

IniFolderLock::IniFolderLock(const std::string& path, int waitMs)
{
    fd_ = ::open(LockedFolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    // Polls with a non-blocking lock, pausing between tries, until waitMs has passed since the
    // start.
    const auto start = std::chrono::steady_clock::now();
    LockWait waiting;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return; // a lock this file system does not keep: as without one
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(waitMs))
            break;
        waiting.Pause(100);
    }
    // On timeout the folder is closed, so the destructor has nothing left to release.
    held_ = false;
    ::close(fd_);
    fd_ = -1;
}

int SettingsFolderLockWaitMs()
{
    // Only a whole decimal number from 0 to 3600000 is taken; text such as "500ms" or "-1" leaves
    // the default of 60000.
    if (const char* text = std::getenv("VLD_SETTINGS_LOCK_WAIT_MS")) {
        char* end = nullptr;
        const long ms = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && ms >= 0 && ms <= 3600000)
            return static_cast<int>(ms);
    }
    return 60000;
}

// Returns an empty string when the folder cannot be stat'ed or no flock on it is listed.
std::string IniFolderLockHolder(const std::string& path)
{
    struct stat st {};
    if (::stat(LockedFolderOf(path).c_str(), &st) != 0)
        return {};
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF"; "1: -> FLOCK ..." waits for one.
        std::istringstream in(line);
        std::string number, kind, mode, access, device;
        long pid = 0;
        // A waiting entry reads "1: -> FLOCK ...", so its second word is "->" and it is skipped.
        if (!(in >> number >> kind) || kind != "FLOCK" || !(in >> mode >> access >> pid >> device) || pid <= 0)
            continue;
        unsigned deviceMajor = 0, deviceMinor = 0;
        unsigned long long inode = 0;
        // The device is hexadecimal major:minor and the inode is decimal; both must match the
        // locked folder.
        if (std::sscanf(device.c_str(), "%x:%x:%llu", &deviceMajor, &deviceMinor, &inode) != 3 ||
            inode != st.st_ino || deviceMajor != major(st.st_dev) || deviceMinor != minor(st.st_dev))
            continue;
        std::string name;
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::getline(comm, name);
        // A process that has gone leaves comm empty, so it is named "a program".
        return (name.empty() ? std::string("a program") : name) + " (process " + std::to_string(pid) + ")";
    }
    return {};
}

IniFolderLock::~IniFolderLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

IniDocument IniDocument::Parse(const std::string& bytes)
{
    IniDocument doc;
    doc.bom = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    // UTF-8, as nearly every file is, is split as it is; only other bytes
    // are decoded into a copy first.
    std::string decoded;
    // Valid UTF-8 is split in place; only other text is decoded into a copy, and the leading mark
    // is skipped only on the UTF-8 path.
    const bool utf8 = IsValidUtf8(bytes);
    if (!utf8)
        decoded = DecodeText(bytes);
    const std::string& text = utf8 ? bytes : decoded;
    const size_t begin = utf8 && doc.bom ? 3 : 0;
    size_t start = begin;
    // CR, LF and CRLF each end a line: "a\r\nb" gives "a", "b", and "a\n\nb" gives "a", "", "b". A
    // last line without a break is kept, and a final break adds no empty line.
    for (size_t i = begin; i < text.size(); ++i) {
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
    // Every line is written with CRLF after it, and the leading mark only when one was read.
    std::string out = bom ? "\xEF\xBB\xBF" : "";
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

// Finds the first section of that name; its body ends at the next header of any name.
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
    size_t begin, end;
    TrimmedBounds(line, begin, end);
    if (begin == end || line[begin] != '[')
        return false;
    if (name) {
        // The name runs from "[" to the first "]", or to the end when there is none: "[ A ] x" and
        // "[A" both give "A".
        const size_t close = line.find(']', begin);
        *name = TrimmedPart(line, begin + 1, close == std::string::npos || close > end ? end : close);
    }
    return true;
}

bool IsIniKeyLine(const std::string& line, std::string* key, std::string* value)
{
    size_t begin, end;
    TrimmedBounds(line, begin, end);
    if (begin == end || line[begin] == ';' || line[begin] == '[')
        return false;
    // The key ends at the first "=", so "k = v = w" gives key "k" and value "v = w"; a line "=v"
    // counts as a key line with an empty key.
    const size_t eq = line.find('=', begin);
    if (eq == std::string::npos || eq >= end)
        return false;
    if (key)
        *key = TrimmedPart(line, begin, eq);
    if (value)
        *value = TrimmedPart(line, eq + 1, end);
    return true;
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

// With a borrowed document every read and write uses it; the file at path_ is never touched.
IniFile::IniFile(std::string path, IniDocument& document) : path_(std::move(path)), document_(&document) {}

IniFile::~IniFile() = default;

// What lines_ knows refers to read_, which moves to another place.
IniFile::IniFile(IniFile&& other) noexcept
    : path_(std::move(other.path_)), document_(other.document_), read_(std::move(other.read_))
{
    // The new object starts without an index and builds it on its first Read.
    other.lines_.reset();
}

IniFile& IniFile::operator=(IniFile&& other) noexcept
{
    path_ = std::move(other.path_);
    document_ = other.document_;
    read_ = std::move(other.read_);
    lines_.reset();
    other.lines_.reset();
    return *this;
}

// The value of the first line of the key in the first section of that name, with one pair of
// matching quotes removed.
std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const
{
    const Lines& lines = Read();
    const size_t at = lines.Key(section, key);
    if (at == std::string::npos)
        return fallback;
    std::string value;
    IsIniKeyLine(lines.Doc().lines[at], nullptr, &value);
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
        // A missing section is added at the end of the document together with the key.
        if (first == std::string::npos) {
            doc.lines.push_back("[" + section + "]");
            doc.lines.push_back(line);
            return true;
        }
        const size_t at = FindKey(doc, first, last, key);
        // Only the first line of the key changes; later repeats stay as they are.
        if (at != std::string::npos) {
            // Keep the spelling already in the file.
            std::string existing;
            IsIniKeyLine(doc.lines[at], &existing);
            doc.lines[at] = existing + "=" + value;
            return true;
        }
        // New keys go above the blank lines that end the body, so the blank gap before the next
        // section stays: for "x=1", "", "[B]" the key lands where "" was.
        size_t insert = last;
        while (insert > first && Trim(doc.lines[insert - 1]).empty())
            --insert;
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(insert), line);
        return true;
    });
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int fallback) const
{
    // A missing key reads as "", and any text StrToIntDef does not take gives fallback.
    return StrToIntDef(ReadString(section, key, ""), fallback);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, IntToStr(value));
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const
{
    // Any non-zero number is true, so "2" reads as true; text that is not a number gives fallback.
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
    const Lines& lines = Read();
    std::vector<std::string> keys;
    size_t first, last;
    if (!lines.Section(section, first, last))
        return keys;
    std::unordered_set<std::string> seen;
    std::string k;
    // Each key is listed once, at its first line and in the file's spelling; repeats in any letter
    // case are skipped.
    for (size_t i = first; i < last; ++i)
        if (lines.IsKey(i) && seen.insert(lines.Folded(i)).second && IsIniKeyLine(lines.Doc().lines[i], &k))
            keys.push_back(k);
    return keys;
}

std::vector<std::string> IniFile::ReadSections() const
{
    const Lines& lines = Read();
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    std::string name;
    // Distinct section names in order of first appearance, in the spelling of their first header.
    for (size_t i = 0; i < lines.Doc().lines.size(); ++i)
        if (lines.IsSection(i) && seen.insert(lines.Folded(i)).second &&
            IsIniSectionLine(lines.Doc().lines[i], &name))
            names.push_back(name);
    return names;
}

std::vector<std::string> IniFile::ReadSectionValues(const std::string& section) const
{
    const Lines& lines = Read();
    std::vector<std::string> out;
    size_t first, last;
    if (!lines.Section(section, first, last))
        return out;
    std::unordered_set<std::string> seen;
    std::string k, v;
    for (size_t i = first; i < last; ++i) {
        // A repeated key reads as its first line.
        if (lines.IsKey(i) && seen.insert(lines.Folded(i)).second && IsIniKeyLine(lines.Doc().lines[i], &k, &v))
            out.push_back(k + "=" + Unquote(v));
    }
    return out;
}

void IniFile::EraseSection(const std::string& section)
{
    // Removes each section of that name, header included (first - 1), until none is left; when
    // there was none nothing is written.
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
        // Each erase shortens the body by one line, hence --last; every repeat of the key in the
        // first section goes.
        for (size_t at; (at = FindKey(doc, first, last, key)) != std::string::npos; --last) {
            doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(at));
            changed = true;
        }
        return changed;
    });
}

// A section holding no key line counts as absent, so an empty "[A]" reads as no section.
bool IniFile::SectionExists(const std::string& section) const
{
    const Lines& lines = Read();
    size_t first, last;
    if (!lines.Section(section, first, last))
        return false;
    for (size_t i = first; i < last; ++i)
        if (lines.IsKey(i))
            return true;
    return false;
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const
{
    return Read().Key(section, key) != std::string::npos;
}

} // namespace platform
