#pragma once
// INI files ("CX.ini", a patient's "File.INI", "ModelSeriesInfo.ini") in the
// Windows profile format, in which patient archives carry them from practice
// to practice (not QSettings, which rewrites keys such as "ID No."):
//  - sections and keys are looked up without regard to case; the first
//    occurrence wins; values are trimmed and one pair of enclosing quotes dropped;
//  - every line the program does not touch (comments, unknown keys, blank
//    lines) stays where it is; a new key goes after the last key of its
//    section, a new section at the end of the file;
//  - booleans are written "1"/"0", floats with '.';
//  - an IniFile reads its file once, at its first read, and answers every
//    later read from what it read (a load of many keys costs one read of the
//    file, however large); each write reads the file again under the folder's
//    lock, changes it and reaches the disk at once through a temporary file
//    and rename, with CRLF line ends, and later reads see the file as written.
//    Make a new IniFile to see what others wrote since;
//  - bytes that are not UTF-8 are read as Windows-1252.
// A failed write throws vcl::EIniFileException "Unable to write to <path>"
// and leaves the old file as it was.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// An INI file as its lines, for callers that rework whole sections and write
// the file once (IniFile below reads and writes through it too).
struct IniDocument {
    bool bom = false;               // the file began with a UTF-8 byte-order mark
    std::vector<std::string> lines; // UTF-8, without line ends

    // Any line end (CRLF, LF, CR); bytes that are not UTF-8 read as Windows-1252.
    static IniDocument Parse(const std::string& bytes);
    // The lines with CRLF ends, the byte-order mark again in front when there was one.
    std::string Serialise() const;
};

// The body [first, last) of the first section of that name among lines (its
// header is line first - 1), looked up without regard to case; false when none.
bool FindIniSection(const std::vector<std::string>& lines, const std::string& section, std::size_t& first,
                    std::size_t& last);

// A "[name]" line; name trimmed.
bool IsIniSectionLine(const std::string& line, std::string* name = nullptr);
// A "key=value" line (not a comment, not a section); key and value trimmed.
bool IsIniKeyLine(const std::string& line, std::string* key = nullptr, std::string* value = nullptr);

// Serialises writers of the same folder's INI files across processes (the
// lock is on the folder, as each write replaces the file; for a link, the
// folder of the file it names, where the write happens): what a caller
// reads, checks and writes while holding one is one step for the others.
// An IniFile of that folder must not write while this process holds one.
class IniFolderLock {
public:
    explicit IniFolderLock(const std::string& path);
    // Waits for the lock waitMs at most; Held() tells whether it came.
    IniFolderLock(const std::string& path, int waitMs);
    ~IniFolderLock();
    IniFolderLock(const IniFolderLock&) = delete;
    IniFolderLock& operator=(const IniFolderLock&) = delete;

    // False only when the wait ended before the holder let go. A folder that
    // cannot be locked at all (nobody can hold it either) counts as held.
    bool Held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = true;
};

// How long the writers of the shared settings wait for another program's
// save in the same folder before they give up and say so: about a minute,
// as long as a change of a patient folder is waited for. The environment
// variable VLD_SETTINGS_LOCK_WAIT_MS sets another length (tests).
int SettingsFolderLockWaitMs();

// The program that holds the INI lock of path's folder, as "vld3d (process
// 1234)"; "" when it cannot be told.
std::string IniFolderLockHolder(const std::string& path);

class IniFile {
public:
    explicit IniFile(std::string path);
    // Reads and changes document instead of the file (path only names it in
    // errors): several changes made at once, which the caller then writes
    // in one go. The document must outlive this object and change only
    // through it meanwhile.
    IniFile(std::string path, IniDocument& document);
    ~IniFile();
    IniFile(IniFile&&) noexcept;
    IniFile& operator=(IniFile&&) noexcept;

    const std::string& FileName() const { return path_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    // Decimal or "0x"/"$" hexadecimal; the fallback when missing or not a number.
    int ReadInteger(const std::string& section, const std::string& key, int fallback) const;
    void WriteInteger(const std::string& section, const std::string& key, int value);

    // Any integer other than 0 is true; the fallback when missing or not a number.
    bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;
    void WriteBool(const std::string& section, const std::string& key, bool value);

    double ReadFloat(const std::string& section, const std::string& key, double fallback) const;
    void WriteFloat(const std::string& section, const std::string& key, double value);

    // Key names of a section, in file order.
    std::vector<std::string> ReadSection(const std::string& section) const;
    // Section names, in file order (each once).
    std::vector<std::string> ReadSections() const;
    // "key=value" for every key of a section, in file order.
    std::vector<std::string> ReadSectionValues(const std::string& section) const;

    // Removes the section header and every line up to the next section.
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);

    // A section counts as existing when it holds at least one key.
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;

private:
    class Lines;
    // The lines as this object knows them: the document, or the file as read
    // at the first call (and as written since).
    const Lines& Read() const;
    template <typename Change>
    void Modify(Change change);

    std::string path_;
    IniDocument* document_ = nullptr; // null: the file at path_
    mutable std::optional<IniDocument> read_;
    mutable std::unique_ptr<Lines> lines_; // what each line is; null until asked, dropped by a change
};

} // namespace platform
