#pragma once
// Reading the files a drop offers. A drop carries files in one of two ways:
// as file URLs ("text/uri-list" with file: URLs, what file managers offer),
// or as virtual files that exist only inside the dragging program: a file
// group descriptor naming the items, and each item's bytes in a format of
// its own, written into a folder the caller gives.
//
// Virtual files keep the Windows layout under the names a Qt program gives
// those formats: FileGroupDescriptorFormat holds a 32-bit item count followed
// by 592-byte descriptors (flags at 0, size high and low parts at 64 and 68,
// a UTF-16LE name of up to 260 characters at 72, all little-endian), and
// FileContentsFormat(j) holds the bytes of item j.
#include <cstdint>
#include <set>
#include <string>

class QMimeData;

extern const char* const FileGroupDescriptorFormat;
std::string FileContentsFormat(int index);

// Descriptor flag: the size fields are valid.
constexpr std::uint32_t FD_FILESIZE = 0x40;
constexpr int FileDescriptorSize = 592;

// The file names (namesOnly) or paths the drop offers, sorted by bytes, each
// once. File URLs win: virtual files are read only when no local file URL is
// offered. With a folder, each virtual file with a plain name (no separator,
// not "." or "..") and a valid size is written there as a new file (never
// over an existing one, never through a link) and reported by its new path
// (or name); items that cannot be read or written are left out. Without a
// folder nothing is written and the descriptors' names are reported. Never
// throws for bad data.
std::set<std::string> ExtractDroppedFiles(const QMimeData* data, bool namesOnly, const std::string& folder);

// The bare file names of what the drop offers; nothing is written.
std::set<std::string> GetDroppedFileNames(const QMimeData* data);
// Full paths; virtual files are written into folder (the caller's work folder).
std::set<std::string> GetDroppedFiles(const QMimeData* data, const std::string& folder);

// True for a name that can only mean a file directly inside a folder.
bool IsPlainFileName(const std::string& name);
