#pragma once
// A patient archive comes from outside and is not trusted: before anything is
// extracted, 7za lists it and every entry must be a plain file (or a folder)
// under a relative name; after extraction every entry is checked again on
// disk, so that no link or device is ever read or followed.
#include <cstdint>
#include <string>
#include <vector>

namespace zelutil {
class ProgressCallback;
}

// One entry of the technical listing ("7za l -slt").
struct ArchiveEntry {
    std::string Path;
    std::string Attributes; // "A -rw-r--r--", "D drwxr-xr-x", "A" ...
    bool Folder = false;
    bool HasSize = false;    // the listing gave the unpacked size
    std::uint64_t Size = 0;  // unpacked bytes
    bool Encrypted = false;  // its contents need a password
};

// What an archive is unpacked for; a refusal says the archive "cannot be
// imported" or, when it is only opened to be viewed, "cannot be opened".
enum class ArchiveUse { Import, View };

// "The file "<name>" is not a valid patient archive." for a ".vld" or a model
// file name; for any other name, that it is neither a patient archive nor a
// model file this program reads.
std::string NotAnArchiveMessage(const std::string& fileName);

// "The patient archive "<name>" cannot be imported because " (or "opened").
std::string ArchiveRefusalStart(const std::string& archiveName, ArchiveUse use);

// The entries of a technical listing; the archive's own block (before the
// "----------" line) is skipped. Throws vcl::Exception for a listing that
// does not have the expected shape (an entry with two paths, no archive type
// "7z", an archive that does not start at the file's first byte).
std::vector<ArchiveEntry> ParseArchiveListing(const std::string& listing, const std::string& archiveName);

// The reason an entry may not be extracted ("" when it may): an absolute
// name, a ".." component, a name of the store's own work files (a journal,
// a staging folder, a temporary file or a lock; IsPatientStoreWorkName) in
// any folder of the archive, a name longer than a file may have here, a link
// or anything but a regular file or a folder.
std::string UnsafeArchiveEntryReason(const ArchiveEntry& entry);

// Lists the archive with 7za as a 7z archive and refuses it (vcl::Exception
// naming the archive and the entry) when it is no readable 7z archive, when
// its contents or names are encrypted, or when it holds an entry that
// UnsafeArchiveEntryReason refuses. A cancel request seen while 7za runs
// throws zelutil::CanceledException.
std::vector<ArchiveEntry> ListPatientArchive(const std::string& archive, zelutil::ProgressCallback* progress,
                                             ArchiveUse use = ArchiveUse::Import);

// Checks every entry under directory without following links (lstat): only
// regular files with one link and folders may be there, none under a name of
// the store's own work files. Throws vcl::Exception naming the first other
// entry.
void CheckExtractedDirectory(const std::string& directory, const std::string& archiveName,
                             ArchiveUse use = ArchiveUse::Import);

// ListPatientArchive, then CheckArchiveFitsOnDisk (nothing is unpacked that
// would not fit or holds an implausibly large file), then ExtractArchive into
// directory (which should be a fresh work directory), then
// CheckExtractedDirectory. When 7za fails to unpack what it listed, the
// refusal names the archive and says why as far as 7za told.
void ExtractPatientArchiveChecked(const std::string& archive, const std::string& directory,
                                  zelutil::ProgressCallback* progress, ArchiveUse use = ArchiveUse::Import);
