#include "ArchiveCheck.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>

#include "ArchiveSpace.h"
#include "Archiver.h"
#include "ImportReport.h"
#include "PatientFolderJournal.h"
#include "RefusalLog.h"
#include "general/Exceptions.h"
#include "general/ProgressCallback.h"
#include "platform/ProcessRunner.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

namespace {

std::string FileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

[[noreturn]] void ThrowNotAnArchive(const std::string& archiveName)
{
    throw vcl::Exception(NotAnArchiveMessage(archiveName));
}

// A journal, staging folder, temporary file or lock of the store that came
// from outside would be obeyed by the next opener of the folder it lands in.
const char* const kWorkNameReason = "a name that this program keeps for its own work files";

// The longest file name the file systems the archive is unpacked to allow.
const std::size_t kLongestFileName = 255;

// An entry's name as a message shows it: a name longer than a line is cut,
// at a character's start.
std::string ShownEntryName(const std::string& name)
{
    const std::size_t shown = 60;
    if (name.size() <= 2 * shown)
        return name;
    std::size_t cut = shown;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut) + "\xE2\x80\xA6"; // "…"
}

// 7za asks for the password of an archive whose names are encrypted (and,
// without one, fails).
bool AsksForPassword(const std::string& output)
{
    return output.find("Enter password") != std::string::npos ||
           output.find("open encrypted archive") != std::string::npos;
}

std::string TrimLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

// Splits "Key = Value"; false for a line of another shape.
bool SplitProperty(const std::string& line, std::string& key, std::string& value)
{
    const std::string::size_type eq = line.find(" = ");
    if (eq == std::string::npos) {
        // An empty value is printed as "Key = " and loses its blank at the end.
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, " =") == 0) {
            key = line.substr(0, line.size() - 2);
            value.clear();
            return true;
        }
        return false;
    }
    key = line.substr(0, eq);
    value = line.substr(eq + 3);
    return true;
}

// The unix mode part of a 7-Zip attribute text ("A -rw-r--r--" gives
// "-rw-r--r--"), or "" when the archive recorded none.
std::string UnixModeOf(const std::string& attributes)
{
    const std::string::size_type blank = attributes.find(' ');
    return blank == std::string::npos ? std::string() : attributes.substr(blank + 1);
}

std::string WindowsFlagsOf(const std::string& attributes)
{
    return attributes.substr(0, attributes.find(' '));
}

bool HasControlCharacter(const std::string& name)
{
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 32)
            return true;
    }
    return false;
}

// A name fit for a message: control characters shown as "_", as 7za lists them.
std::string Printable(std::string name)
{
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 32)
            c = '_';
    }
    return name;
}

std::string ReplaceBackslashes(std::string path)
{
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

// A decimal byte count; false for anything else or a value past 64 bits.
bool ParseByteCount(const std::string& text, std::uint64_t& bytes)
{
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0')
        return false;
    bytes = value;
    return true;
}

} // namespace

std::string NotAnArchiveMessage(const std::string& fileName)
{
    // A file of another kind in a selection (a mesh format this program does
    // not read, say) is named as what it is not.
    if (!IsArchiveFileName(fileName) && !IsModelFileName(fileName))
        return "The file \"" + fileName +
               "\" is neither a patient archive nor a model file this program reads (STL, PLY, OBJ).";
    return "The file \"" + fileName + "\" is not a valid patient archive.";
}

std::string ArchiveRefusalStart(const std::string& archiveName, ArchiveUse use)
{
    return "The patient archive \"" + archiveName + "\" cannot be " +
           (use == ArchiveUse::View ? "opened" : "imported") + " because ";
}

std::vector<ArchiveEntry> ParseArchiveListing(const std::string& listing, const std::string& archiveName)
{
    std::vector<ArchiveEntry> entries;
    bool inEntries = false;
    bool sawType7z = false;
    bool open = false; // an entry block is being read
    bool hasPath = false;
    ArchiveEntry current;

    auto finish = [&]() {
        if (open) {
            if (!hasPath)
                ThrowNotAnArchive(archiveName);
            entries.push_back(current);
        }
        open = false;
        hasPath = false;
        current = ArchiveEntry();
    };

    std::string::size_type start = 0;
    while (start <= listing.size()) {
        std::string::size_type end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        const std::string line = TrimLineEnd(listing.substr(start, end - start));
        start = end + 1;

        if (!inEntries) {
            std::string key, value;
            if (line == "----------")
                inEntries = true;
            else if (SplitProperty(line, key, value) && key == "Type" && value == "7z")
                sawType7z = true;
            // A 7z archive found behind other data: the extraction, which
            // detects the format anew, would open what lies in front.
            else if (SplitProperty(line, key, value) && key == "Offset" && value != "0")
                ThrowNotAnArchive(archiveName);
            continue;
        }
        if (line.empty()) {
            finish();
            continue;
        }
        std::string key, value;
        if (!SplitProperty(line, key, value))
            continue; // trailing summary lines of 7za
        open = true;
        if (key == "Path") {
            // A second path in one block can only come from a name with a line
            // break that imitates a new entry.
            if (hasPath)
                ThrowNotAnArchive(archiveName);
            hasPath = true;
            current.Path = value;
        } else if (key == "Attributes") {
            current.Attributes = value;
        } else if (key == "Folder") {
            current.Folder = value == "+";
        } else if (key == "Size") {
            current.HasSize = ParseByteCount(value, current.Size);
        } else if (key == "Encrypted") {
            current.Encrypted = value == "+";
        }
    }
    finish();
    if (!inEntries || !sawType7z)
        ThrowNotAnArchive(archiveName);
    return entries;
}

std::string UnsafeArchiveEntryReason(const ArchiveEntry& entry)
{
    const std::string& path = entry.Path;
    if (path.empty())
        return "an entry without a name";
    if (HasControlCharacter(path))
        return "a name with a control character";
    if (path[0] == '/' || path[0] == '\\' || (path.size() >= 2 && path[1] == ':'))
        return "an absolute path";
    std::string::size_type start = 0;
    while (start <= path.size()) {
        std::string::size_type end = path.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return "a path that leads out of its folder";
        if (end - start > kLongestFileName)
            return "a file whose name is longer than this system allows";
        if (IsPatientStoreWorkName(path.substr(start, end - start)))
            return kWorkNameReason;
        start = end + 1;
    }

    const std::string flags = WindowsFlagsOf(entry.Attributes);
    // "L" marks a Windows reparse point (a link or junction).
    if (flags.find('L') != std::string::npos)
        return "a link";
    const std::string mode = UnixModeOf(entry.Attributes);
    const bool folder = entry.Folder || flags.find('D') != std::string::npos;
    if (!mode.empty()) {
        const char kind = mode[0];
        if (kind == 'l')
            return "a link";
        if (kind == 'd' && folder)
            return std::string();
        if (kind != '-' || folder)
            return "an entry that is not a regular file";
    }
    return std::string();
}

std::vector<ArchiveEntry> ListPatientArchive(const std::string& archive, zelutil::ProgressCallback* progress,
                                             ArchiveUse use)
{
    const std::string archiveName = FileNameOf(archive);
    const std::string archiver = GetArchiverPath();
    if (archiver.empty())
        RunArchiver(std::string(), progress); // throws the archiver's own "damaged installation" message

    struct stat st {};
    if (::stat(archive.c_str(), &st) != 0 && errno == ENOENT)
        throw vcl::Exception("The file \"" + archiveName + "\" does not exist.");
    if (!S_ISREG(st.st_mode))
        ThrowNotAnArchive(archiveName);

    // -t7z: a zip or anything else renamed ".vld" is refused, never opened
    // by another handler. The path is absolute, so it cannot read as a switch.
    const std::string absolute = std::filesystem::absolute(archive).lexically_normal().string();
    platform::ProcessOptions options;
    options.output = platform::ProcessOutput::Capture;
    // A patient archive lists a few hundred files; a listing past this size
    // is an archive crafted to exhaust memory.
    options.maxOutputBytes = 64u << 20;
    zelutil::UnknownProgressCallback steps(progress, 60, 0.75);
    const platform::ProcessResult result = platform::RunProcess(
        archiver, {"l", "-slt", "-t7z", absolute}, options, [&]() { return progress ? steps.Step(true) : false; });
    if (result.canceled)
        throw zelutil::CanceledException();
    if (result.outputLimitExceeded)
        throw vcl::Exception(ArchiveRefusalStart(archiveName, use) + "it holds too many files.");
    const std::string encrypted = ArchiveRefusalStart(archiveName, use) + "its contents are encrypted with a password.";
    if (result.exitCode != 0) {
        if (AsksForPassword(result.output))
            throw vcl::Exception(encrypted);
        ThrowNotAnArchive(archiveName);
    }

    std::vector<ArchiveEntry> entries = ParseArchiveListing(result.output, archiveName);
    // The archiver would wait for a password that nobody gives.
    for (const ArchiveEntry& entry : entries)
        if (entry.Encrypted)
            throw vcl::Exception(encrypted);
    // The files are unpacked flat into a patient directory, where names
    // compare without regard to case: two entries that would land on one
    // name are refused rather than letting one silently stand for the other.
    std::set<std::string> flatNames;
    for (const ArchiveEntry& entry : entries) {
        std::string reason = UnsafeArchiveEntryReason(entry);
        const bool folder = entry.Folder || WindowsFlagsOf(entry.Attributes).find('D') != std::string::npos;
        if (reason.empty() && !folder &&
            !flatNames.insert(platform::FoldCase(FileNameOf(ReplaceBackslashes(entry.Path)))).second)
            reason = "two files of the same name";
        if (!reason.empty())
            throw vcl::Exception(ArchiveRefusalStart(archiveName, use) + "it holds " + reason + ": \"" +
                                 ShownEntryName(entry.Path) + "\".");
    }
    return entries;
}

void CheckExtractedDirectory(const std::string& directory, const std::string& archiveName, ArchiveUse use)
{
    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
        throw vcl::LastOSError();
    std::vector<std::string> folders;
    std::string bad;
    std::string reason;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = directory + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) ||
            (S_ISREG(st.st_mode) && st.st_nlink != 1))
            reason = "an entry that is not a regular file";
        // 7za lists such characters as "_" but writes them as they are.
        else if (HasControlCharacter(name))
            reason = "a name with a control character";
        else if (IsPatientStoreWorkName(name))
            reason = kWorkNameReason;
        if (!reason.empty()) {
            bad = name;
            break;
        }
        if (S_ISDIR(st.st_mode))
            folders.push_back(path);
    }
    ::closedir(dir);
    if (!reason.empty())
        throw vcl::Exception(ArchiveRefusalStart(archiveName, use) + "it holds " + reason + ": \"" + Printable(bad) +
                             "\".");
    for (const std::string& folder : folders)
        CheckExtractedDirectory(folder, archiveName, use);
}

namespace {

void ExtractAndCheck(const std::string& archive, const std::string& directory, zelutil::ProgressCallback* progress,
                     ArchiveUse use)
{
    {
        zelutil::RangedProgressCallback listing(progress, 0.0, 0.1, true);
        const std::vector<ArchiveEntry> entries = ListPatientArchive(archive, progress ? &listing : nullptr, use);
        CheckArchiveFitsOnDisk(entries, directory, FileNameOf(archive), use);
    }
    try {
        zelutil::RangedProgressCallback extraction(progress, 0.1, 1.0, true);
        ExtractArchive(archive, directory, progress ? &extraction : nullptr);
    } catch (const EArchiverError& e) {
        // The listing showed nothing wrong, yet 7za could not unpack it.
        throw vcl::Exception(ArchiveRefusalStart(FileNameOf(archive), use) +
                             (e.Reason().empty() ? "7-Zip could not unpack it (exit code " +
                                                       std::to_string(e.ExitCode()) + ")"
                                                 : "it could not be unpacked: " + e.Reason()) +
                             ".");
    }
    CheckExtractedDirectory(directory, FileNameOf(archive), use);
}

} // namespace

void ExtractPatientArchiveChecked(const std::string& archive, const std::string& directory,
                                  zelutil::ProgressCallback* progress, ArchiveUse use)
{
    try {
        ExtractAndCheck(archive, directory, progress, use);
    } catch (const vcl::Exception& e) {
        // An import keeps why in its report rows (and the log); an archive
        // opened to be viewed has only this.
        if (use == ArchiveUse::View)
            LogRefusedFile(archive, e.Message());
        throw;
    }
}
