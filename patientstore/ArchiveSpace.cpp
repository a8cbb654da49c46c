/*
 * Refuses an archive from its listing before it is unpacked. Each listed file is checked in turn:
 * a file without a size fails, an oversized "File.INI" or "ModelSeriesInfo.ini" fails, and so does
 * any file over the member limit. The sizes of the files that pass are summed and compared with
 * the free space where the archive will be unpacked. Every refusal starts with ArchiveRefusalStart
 * and ends with sizes in whole megabytes.
 */
#include "ArchiveSpace.h"

#include <sys/statvfs.h>

#include "Patini.h"
#include "SeriesInfo.h"
#include "TempDirectory.h"
#include "platform/FileNames.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

namespace {

bool IsFolderEntry(const ArchiveEntry& entry)
{
    // An entry is a folder when it is flagged so, or when the first word of its attributes holds a
    // 'D'; with no space in the attributes, the whole string is searched.
    return entry.Folder || entry.Attributes.substr(0, entry.Attributes.find(' ')).find('D') != std::string::npos;
}

// What the patient's INI file of that name holds ("" for no such file); an
// archive is unpacked flat, so the name in any folder counts.
std::string IniFileContents(const std::string& entryPath)
{
    // With no separator, find_last_of returns npos and npos + 1 wraps to 0, so the whole path is
    // the name.
    const std::string name = entryPath.substr(entryPath.find_last_of("/\\") + 1);
    if (platform::SameText(name, PatientIniFileName))
        return "the patient's information";
    if (platform::SameText(name, SeriesInfoFileName))
        return "the names of the series";
    return std::string();
}

// Where the archive is unpacked, as a person knows the place.
std::string UnpackPlace(const std::string& directory)
{
    // A work directory is named by the temporary folder that holds it; if that path cannot be had,
    // the directory itself is named.
    if (IsInWorkDirectory(directory)) {
        try {
            return "the temporary folder \"" + platform::WithoutTrailingSlash(GetTemporaryPath()) + "\"";
        } catch (const vcl::Exception&) {
        }
    }
    return "the folder \"" + platform::WithoutTrailingSlash(directory) + "\"";
}

} // namespace

bool FreeDiskBytes(const std::string& folder, std::uint64_t& bytes)
{
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0)
        return false;
    // f_bavail counts fragments of f_frsize; f_bsize stands in when the system reports zero.
    const std::uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    const std::uint64_t blocks = fs.f_bavail;
    // The product saturates at UINT64_MAX instead of wrapping; a unit of zero gives 0 bytes.
    bytes = unit && blocks > UINT64_MAX / unit ? UINT64_MAX : blocks * unit;
    return true;
}

std::string FormatMegabytes(std::uint64_t bytes)
{
    const std::uint64_t megabyte = std::uint64_t(1) << 20;
    // Rounds up: 1 byte gives "1 MB", 2^20 gives "1 MB", 2^20 + 1 gives "2 MB", and 0 gives "0
    // MB".
    return std::to_string(bytes / megabyte + (bytes % megabyte ? 1 : 0)) + " MB";
}

void CheckArchiveFitsOnDisk(const std::vector<ArchiveEntry>& entries, const std::string& directory,
                            const std::string& archiveName, ArchiveUse use)
{
    std::uint64_t total = 0;
    for (const ArchiveEntry& entry : entries) {
        if (IsFolderEntry(entry))
            continue;
        if (!entry.HasSize)
            throw vcl::Exception(ArchiveRefusalStart(archiveName, use) + "it holds a file of unknown size: \"" +
                                 entry.Path + "\".");
        const std::string contents = IniFileContents(entry.Path);
        // The INI limit is tested before the member limit, so an oversized INI gets the message
        // that says what it should hold.
        if (!contents.empty() && entry.Size > MaximumArchiveIniBytes)
            throw vcl::Exception(ArchiveRefusalStart(archiveName, use) + "its file \"" + entry.Path +
                                 "\" is far too large to hold " + contents + " (" + FormatMegabytes(entry.Size) +
                                 "; at most " + FormatMegabytes(MaximumArchiveIniBytes) + ").");
        if (entry.Size > MaximumArchiveMemberBytes)
            throw vcl::Exception(ArchiveRefusalStart(archiveName, use) +
                                 "it holds a file far too large for a patient archive: \"" + entry.Path + "\" (" +
                                 FormatMegabytes(entry.Size) + ").");
        total += entry.Size; // at most 2^30 each, and the listing is bounded: no overflow
    }
    std::uint64_t free = 0;
    // Where the system does not tell, the extraction itself reports a full disk.
    if (FreeDiskBytes(directory, free) && total > free)
        throw vcl::Exception(ArchiveRefusalStart(archiveName, use) +
                             "there is not enough space in " + UnpackPlace(directory) + " to unpack it (" +
                             FormatMegabytes(total) + " needed, " + FormatMegabytes(free) + " free).");
}
