/*
 * Checks how dropped mime data becomes file names and file paths: GetDroppedFileNames and
 * GetDroppedFiles read local file URLs first, and otherwise a group descriptor of virtual files
 * whose contents GetDroppedFiles writes into a work folder. The helpers build that descriptor by
 * hand as a 4-byte little-endian count followed by one FileDescriptorSize record per item.
 * OfferVirtualFiles then puts the descriptor and each item's contents on a QMimeData. Every test
 * writes only below the fixture's folder_, so what lands in it, or outside it, shows which names
 * and sizes were accepted.
 */
#include <gtest/gtest.h>

#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DroppedFiles.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// One descriptor record. flags decides whether the two size halves count at all, and sizeHigh
// holds the bits above the low 32, so any sizeHigh of 1 or more means a size beyond 4 GB.
struct Item {
    std::string name;
    std::uint32_t flags;
    std::uint32_t sizeHigh;
    std::uint32_t sizeLow;
};

// Writes v least significant byte first, so 0x01020304 at offset 0 gives the bytes 04 03 02 01;
// the array must already hold offset + 4 bytes, as Descriptor sizes it up front.
void PutU32(QByteArray& bytes, int offset, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// count is written apart from items.size() so that a test can claim more records than the bytes
// hold.
QByteArray Descriptor(const std::vector<Item>& items, std::uint32_t count)
{
    // The array is zero-filled, so unused fields stay zero and a name shorter than 260 units is
    // followed by zero units.
    QByteArray bytes(4 + FileDescriptorSize * static_cast<int>(items.size()), '\0');
    PutU32(bytes, 0, count);
    for (std::size_t j = 0; j < items.size(); ++j) {
        const int base = 4 + FileDescriptorSize * static_cast<int>(j);
        PutU32(bytes, base, items[j].flags);
        PutU32(bytes, base + 64, items[j].sizeHigh);
        PutU32(bytes, base + 68, items[j].sizeLow);
        // The name is stored as UTF-16 code units from offset 72 of the record, low byte first,
        // and is cut after 260 units.
        const std::u16string wide = QString::fromStdString(items[j].name).toStdU16String();
        for (std::size_t c = 0; c < wide.size() && c < 260; ++c) {
            bytes[base + 72 + 2 * static_cast<int>(c)] = static_cast<char>(wide[c] & 0xFF);
            bytes[base + 73 + 2 * static_cast<int>(c)] = static_cast<char>(wide[c] >> 8);
        }
    }
    return bytes;
}

// A drop of virtual files: item j offers contents[j] (an empty text offers nothing).
void OfferVirtualFiles(QMimeData& data, const std::vector<Item>& items, const std::vector<std::string>& contents)
{
    // Item j's contents go under FileContentsFormat(j); contents may be shorter than items, and
    // the items past its end then offer no contents.
    data.setData(FileGroupDescriptorFormat, Descriptor(items, static_cast<std::uint32_t>(items.size())));
    for (std::size_t j = 0; j < contents.size(); ++j) {
        if (!contents[j].empty())
            data.setData(QString::fromStdString(FileContentsFormat(static_cast<int>(j))),
                         QByteArray::fromStdString(contents[j]));
    }
}


class DroppedFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The ASSERT ends the test here if the temporary folder could not be made.
        ASSERT_TRUE(root_.isValid());
        // folder_ sits one level inside root_, so a name that escaped the folder would land in
        // root_, where the tests look for it.
        folder_ = (root_.path() + "/KOBLEX-work").toStdString();
        fs::create_directory(folder_);
    }
    QTemporaryDir root_;
    std::string folder_;
};

TEST_F(DroppedFilesTest, FileUrlsGiveSortedNamesOrPaths)
{
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile("/data/b/upper.ply"), QUrl::fromLocalFile("/data/a/upper.ply"),
                   QUrl::fromLocalFile("/data/a/Lower Jaw.stl"), QUrl::fromLocalFile("/data/c/back\\slash.ply"),
                   QUrl("https://example.com/remote.ply") });
    // The set merges the two upper.ply names from different folders and leaves out the https URL,
    // which is not local; the backslash stays part of the name.
    EXPECT_EQ(GetDroppedFileNames(&data),
              (std::set<std::string> { "Lower Jaw.stl", "back\\slash.ply", "upper.ply" }));
    // Full paths keep both upper.ply files apart, and local files are reported where they are, not
    // copied into folder_.
    EXPECT_EQ(GetDroppedFiles(&data, folder_),
              (std::set<std::string> { "/data/a/Lower Jaw.stl", "/data/a/upper.ply", "/data/b/upper.ply",
                                       "/data/c/back\\slash.ply" }));
    EXPECT_TRUE(GetDroppedFileNames(nullptr).empty());
    // A folder offered with a trailing separator is named like any other item.
    QMimeData folder;
    folder.setUrls({ QUrl("file:///data/scans/") });
    EXPECT_EQ(GetDroppedFileNames(&folder), (std::set<std::string> { "scans" }));
    // The trailing slash is dropped both from the name and from the path.
    EXPECT_EQ(GetDroppedFiles(&folder, folder_), (std::set<std::string> { "/data/scans" }));
    QMimeData text;
    text.setText("/data/a/upper.ply");
    // Plain text is not a file drop, even when it reads like a path.
    EXPECT_TRUE(GetDroppedFiles(&text, folder_).empty());
}

TEST_F(DroppedFilesTest, FileUrlsWinOverVirtualFiles)
{
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile("/data/model.ply") });
    OfferVirtualFiles(data, { { "virtual.ply", FD_FILESIZE, 0, 3 } }, { "abc" });
    EXPECT_EQ(GetDroppedFiles(&data, folder_), (std::set<std::string> { "/data/model.ply" }));
    // Because a local URL was present, the virtual file is not written.
    EXPECT_TRUE(FolderEntryNames(folder_).empty());

    // Only remote URLs: the virtual files are read.
    QMimeData remote;
    remote.setUrls({ QUrl("https://example.com/x.ply") });
    OfferVirtualFiles(remote, { { "virtual.ply", FD_FILESIZE, 0, 3 } }, { "abc" });
    // A URL that is not local counts as no file URL, so the descriptor is read and virtual.ply is
    // written into folder_.
    EXPECT_EQ(GetDroppedFiles(&remote, folder_), (std::set<std::string> { folder_ + "/virtual.ply" }));
}

TEST_F(DroppedFilesTest, VirtualFilesAreWrittenByTheirSizeRule)
{
    QMimeData data;
    OfferVirtualFiles(data,
                      { { "five.ply", FD_FILESIZE, 0, 5 },   // 5 of 8 bytes written
                        { "nosize.ply", 0, 0, 3 },            // no size: not reported
                        { "huge.ply", FD_FILESIZE, 1, 3 },    // size beyond 4 GB
                        { "short.ply", FD_FILESIZE, 0, 50 },  // more than was sent
                        { "missing.ply", FD_FILESIZE, 0, 2 }, // no contents offered
                        { "empty.ply", FD_FILESIZE, 0, 0 } },
                      { "12345678", "abc", "abc", "abc", "", "x" });
    // Only items with the size flag, a size within 32 bits and no more bytes asked than sent are
    // written: five.ply keeps the first 5 of 8 bytes, and empty.ply becomes a zero-length file
    // even though "x" was offered.
    EXPECT_EQ(GetDroppedFiles(&data, folder_),
              (std::set<std::string> { folder_ + "/empty.ply", folder_ + "/five.ply" }));
    EXPECT_EQ(ReadWholeFile(folder_ + "/five.ply"), "12345");
    EXPECT_EQ(fs::file_size(folder_ + "/empty.ply"), 0u);
    // Refused items leave no partial files behind.
    EXPECT_EQ(FolderEntryNames(folder_), (std::vector<std::string> { "empty.ply", "five.ply" }));
}

TEST_F(DroppedFilesTest, VirtualFileNamesNeverReachOutsideTheFolder)
{
    const std::string outside = root_.path().toStdString();
    fs::create_directory(folder_ + "/sub");
    QMimeData data;
    const std::vector<std::string> names = { "../escape.ply", "/tmp/rooted.ply", "sub/inner.ply", "sub\\inner.ply",
                                             "..", ".", "", "bad\nname.ply", "ok.ply" };
    std::vector<Item> items;
    std::vector<std::string> contents;
    for (const std::string& name : names) {
        items.push_back({ name, FD_FILESIZE, 0, 2 });
        contents.push_back("hi");
    }
    OfferVirtualFiles(data, items, contents);
    // Every name with a separator of either kind, a parent or current-folder name, an empty name
    // or a newline is refused, so only ok.ply is written.
    EXPECT_EQ(GetDroppedFiles(&data, folder_), (std::set<std::string> { folder_ + "/ok.ply" }));
    EXPECT_FALSE(fs::exists(outside + "/escape.ply"));
    EXPECT_FALSE(fs::exists("/tmp/rooted.ply"));
    // Neither sub/inner.ply nor sub\inner.ply reached the subfolder.
    EXPECT_TRUE(fs::is_empty(folder_ + "/sub"));
    EXPECT_EQ(FolderEntryNames(folder_), (std::vector<std::string> { "ok.ply", "sub" }));
}

TEST_F(DroppedFilesTest, ExistingFilesAndLinksAreNeverWrittenThrough)
{
    WriteWholeFile(folder_ + "/taken.ply", "original");
    const std::string victim = root_.path().toStdString() + "/victim.txt";
    WriteWholeFile(victim, "keep");
    fs::create_symlink(victim, folder_ + "/link.ply");
    QMimeData data;
    OfferVirtualFiles(data, { { "taken.ply", FD_FILESIZE, 0, 3 }, { "link.ply", FD_FILESIZE, 0, 3 } },
                      { "new", "new" });
    // taken.ply already exists and link.ply is a symbolic link to a file outside folder_, so both
    // are refused and neither target changes.
    EXPECT_TRUE(GetDroppedFiles(&data, folder_).empty());
    EXPECT_EQ(ReadWholeFile(folder_ + "/taken.ply"), "original");
    EXPECT_EQ(ReadWholeFile(victim), "keep");
}

TEST_F(DroppedFilesTest, NamesOfVirtualFilesWithoutWriting)
{
    QMimeData data;
    OfferVirtualFiles(data, { { "a.ply", FD_FILESIZE, 0, 1 }, { "dir\\b.stl", 0, 0, 0 } }, { "x" });
    // Names are taken from the part after the last backslash, and they are listed even for an item
    // without the size flag or contents.
    EXPECT_EQ(GetDroppedFileNames(&data), (std::set<std::string> { "a.ply", "b.stl" }));
    // Without a folder the names are reported unchanged and nothing is written.
    EXPECT_EQ(GetDroppedFiles(&data, ""), (std::set<std::string> { "a.ply", "dir\\b.stl" }));
    EXPECT_TRUE(FolderEntryNames(folder_).empty());
}

TEST_F(DroppedFilesTest, DescriptorCountBeyondItsDataIsCut)
{
    QMimeData data;
    // The count claims a million records but the bytes hold one, so reading is cut to that one
    // record.
    QByteArray group = Descriptor({ { "one.ply", FD_FILESIZE, 0, 1 } }, 1000000);
    data.setData(FileGroupDescriptorFormat, group);
    data.setData(QString::fromStdString(FileContentsFormat(0)), "1");
    EXPECT_EQ(GetDroppedFileNames(&data), (std::set<std::string> { "one.ply" }));
    data.setData(FileGroupDescriptorFormat, group.left(100)); // not even one whole record
    EXPECT_TRUE(GetDroppedFileNames(&data).empty());
    // A single byte cannot even hold the 4-byte count, so nothing is read.
    data.setData(FileGroupDescriptorFormat, QByteArray("\x01", 1));
    EXPECT_TRUE(GetDroppedFiles(&data, folder_).empty());
}

} // namespace
