/*
 * Collects the files a drag-and-drop offers. Local file URLs are preferred; otherwise a
 * Windows-style file group descriptor is parsed from the raw MIME bytes. ReadDescriptors decodes
 * the little-endian count and fixed-size records, bounded by the bytes actually present.
 * ExtractDroppedFiles then either reports the descriptor names or, given a folder, writes each
 * item's contents format into a new file there through WriteNewFile. IsPlainFileName gates which
 * descriptor names may become paths, and the two Get wrappers fix namesOnly and the folder.
 */
#include "DroppedFiles.h"
#include "PathUtility.h"
#include "platform/FileNames.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QUrl>

const char* const FileGroupDescriptorFormat = "application/x-qt-windows-mime;value=\"FileGroupDescriptorW\"";

std::string FileContentsFormat(int index)
{
    // index is the descriptor's position in the group: item 2 is read from the format ending in
    // ";index=2".
    return "application/x-qt-windows-mime;value=\"FileContents\";index=" + std::to_string(index);
}

namespace {

// Offsets inside one descriptor record; the name ends at 72 + 2*260 = 592 bytes, exactly
// FileDescriptorSize, so it never runs past its record.
constexpr int kSizeHighOffset = 64;
constexpr int kSizeLowOffset = 68;
constexpr int kNameOffset = 72;
constexpr int kNameChars = 260;

std::uint32_t ReadU32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    // Assembles the bytes in little-endian order explicitly, so the result does not depend on host
    // byte order or alignment.
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

struct VirtualFile {
    std::uint32_t flags;
    std::uint32_t sizeHigh;
    std::uint32_t sizeLow;
    std::string name; // UTF-8
};

std::string DescriptorName(const char* record)
{
    std::u16string wide;
    // Reads at most 260 UTF-16 code units and stops at the first zero; a name filling all 260 has
    // no terminator and is taken whole.
    for (int i = 0; i < kNameChars; ++i) {
        const auto* b = reinterpret_cast<const unsigned char*>(record + kNameOffset + 2 * i);
        const char16_t c = static_cast<char16_t>(b[0] | b[1] << 8);
        if (c == 0) {
            break;
        }
        wide.push_back(c);
    }
    return QString::fromUtf16(wide.data(), static_cast<int>(wide.size())).toStdString();
}

// The complete descriptors of the group; a count larger than the data holds
// is cut to the records present.
std::vector<VirtualFile> ReadDescriptors(const QByteArray& group)
{
    std::vector<VirtualFile> files;
    if (group.size() < 4) {
        return files;
    }
    const std::uint64_t count = ReadU32(group.constData());
    // Records are counted from the bytes after the count: a 1188-byte group holds (1188-4)/592 =
    // 2, so a claimed count of 5 yields two files, and a trailing partial record is ignored.
    const std::uint64_t present = static_cast<std::uint64_t>(group.size() - 4) / FileDescriptorSize;
    for (std::uint64_t j = 0; j < count && j < present; ++j) {
        const char* record = group.constData() + 4 + j * FileDescriptorSize;
        files.push_back({ ReadU32(record), ReadU32(record + kSizeHighOffset), ReadU32(record + kSizeLowOffset),
                          DescriptorName(record) });
    }
    return files;
}

// The last part of a name; separators are the given characters.
std::string BaseName(const std::string& name, const char* separators)
{
    const auto cut = name.find_last_of(separators);
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Writes exactly size bytes to a new file; a file that cannot be completed is removed.
bool WriteNewFile(const std::string& path, const char* bytes, std::size_t size)
{
    // O_EXCL refuses an existing file and O_NOFOLLOW a final symlink, so a drop can neither
    // overwrite a file nor write through a link; mode 0600 makes the new file owner-only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        // Interrupted writes are retried, and a short write loops for the remainder.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // An error or a zero-byte write ends the loop with done short of size.
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    // A failed close also counts as an incomplete file; the partial file is removed, so a failure
    // leaves nothing behind.
    if (done != size || !closed) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

} // namespace

bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const unsigned char c : name) {
        // Control characters below 0x20, including NUL, are refused along with both separators.
        if (c == '/' || c == '\\' || c < 0x20) {
            return false;
        }
    }
    return true;
}

std::set<std::string> ExtractDroppedFiles(const QMimeData* data, bool namesOnly, const std::string& folder)
{
    std::set<std::string> result;
    if (!data) {
        return result;
    }

    // Set only by local files, so non-local URLs alone do not block the virtual-file path.
    bool offeredPaths = false;
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (!url.isLocalFile()) {
                continue;
            }
            // A folder may come with a trailing separator; its name is the last part.
            const std::string path = platform::WithoutTrailingSlash(url.toLocalFile().toStdString());
            if (path.empty()) {
                continue;
            }
            offeredPaths = true;
            result.insert(namesOnly ? BaseName(path, "/") : path);
        }
    }
    if (offeredPaths || !data->hasFormat(FileGroupDescriptorFormat)) {
        return result;
    }

    const std::vector<VirtualFile> files = ReadDescriptors(data->data(FileGroupDescriptorFormat));
    for (std::size_t j = 0; j < files.size(); ++j) {
        const VirtualFile& file = files[j];
        if (folder.empty()) {
            // Descriptor names may use either separator.
            result.insert(namesOnly ? BaseName(file.name, "/\\") : file.name);
            continue;
        }
        // Only plain names: a descriptor must not reach outside the folder.
        if (!IsPlainFileName(file.name)) {
            continue;
        }
        const std::string target = zelutil::JoinPath(folder, file.name);
        const std::string format = FileContentsFormat(static_cast<int>(j));
        // Items whose contents format is missing are skipped rather than written as empty files.
        if (!data->hasFormat(QString::fromStdString(format))) {
            continue;
        }
        // Only sizes flagged valid and below 2^31 bytes are written; a nonzero high part means 4
        // GiB or more.
        if (!(file.flags & FD_FILESIZE) || file.sizeHigh != 0 || file.sizeLow >= 0x80000000u) {
            continue;
        }
        const QByteArray bytes = data->data(QString::fromStdString(format));
        // A size beyond the bytes offered would write what was never sent.
        if (static_cast<std::uint64_t>(bytes.size()) < file.sizeLow) {
            continue;
        }
        if (WriteNewFile(target, bytes.constData(), file.sizeLow)) {
            // With namesOnly, the written file is reported by its plain name, which is already a
            // base name because it has no separator.
            result.insert(namesOnly ? file.name : target);
        }
    }
    return result;
}

std::set<std::string> GetDroppedFileNames(const QMimeData* data)
{
    // An empty folder makes virtual files report their descriptor names without writing anything.
    return ExtractDroppedFiles(data, true, std::string());
}

std::set<std::string> GetDroppedFiles(const QMimeData* data, const std::string& folder)
{
    return ExtractDroppedFiles(data, false, folder);
}
