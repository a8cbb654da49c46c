/*
 * Checks that Manifest reads a file line by line, numbers lines from zero and counts the empty
 * lines it does not report, and splits lines longer than 259 characters into numbered pieces. It
 * also checks that Open and Read return errno values, and how LineStaysInsideFolder and LineAsPath
 * judge and convert a line.
 */
#include "Manifest.h"

#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>
#include <vector>

using waypost::Manifest;
using waypost::ManifestLine;

namespace {

using Lines = std::vector<std::pair<int, std::string>>;

// Writes content to a fresh manifest, reads every line as (number, text), and expects the reading
// to end with End and Close to return 0.
Lines ReadAll(const std::string& content)
{
    TempFolder folder("/tmp", "waypost-manifest-");
    const std::string path = folder.Root() + "/SFXManifest.txt";
    WriteWholeFile(path, content);
    Manifest manifest;
    EXPECT_EQ(manifest.Open(path), 0);
    Lines lines;
    ManifestLine line;
    int error = 0;
    Manifest::ReadResult result;
    while ((result = manifest.Read(line, error)) == Manifest::ReadResult::Line)
        lines.emplace_back(line.number, line.text);
    EXPECT_EQ(result, Manifest::ReadResult::End);
    EXPECT_EQ(manifest.Close(), 0);
    return lines;
}

} // namespace

TEST(Manifest, LinesAreNumberedFromZeroWithEmptyLinesCounted)
{
    const std::string l258(258, 'a'), l259(259, 'b');
    // 600 characters, which come back as pieces of 259, 259 and 82.
    const std::string long600 = std::string(259, 'x') + std::string(259, 'y') + std::string(82, 'z');
    struct Case {
        const char* name;
        std::string content;
        Lines expected;
    };
    // A CR is dropped only directly before LF, so a lone CR stays in the text. After a null byte
    // the rest of that line is dropped, and reading goes on with the next line.
    const Case cases[] = {
        {"plain", "x86\\setup.sh\nx64\\setup.sh\ncommon\\data.cab\n",
         {{0, "x86\\setup.sh"}, {1, "x64\\setup.sh"}, {2, "common\\data.cab"}}},
        {"no final newline", "a\nb", {{0, "a"}, {1, "b"}}},
        {"empty first line", "\nx64\\setup.sh\n", {{1, "x64\\setup.sh"}}},
        {"empty lines keep numbers", "a\n\n\nd\n", {{0, "a"}, {3, "d"}}},
        {"CR LF", "a\r\nb\r\n\r\nd\r\n", {{0, "a"}, {1, "b"}, {3, "d"}}},
        {"lone CR stays", "a\rb\n", {{0, "a\rb"}}},
        {"empty file", "", {}},
        {"only newlines", "\n\r\n\n", {}},
        {"258 characters", l258 + "\nnext\n", {{0, l258}, {1, "next"}}},
        // The newline after 259 characters is read on its own, as an empty line.
        {"259 characters", l259 + "\nnext\n", {{0, l259}, {2, "next"}}},
        {"259 characters CR LF", l259 + "\r\nnext\r\n", {{0, l259}, {2, "next"}}},
        {"longer line in pieces", long600 + "\nnext\n",
         {{0, std::string(259, 'x')}, {1, std::string(259, 'y')}, {2, std::string(82, 'z')}, {3, "next"}}},
        {"null byte ends the line", std::string("ab\0cd\nx\n", 8), {{0, "ab"}, {1, "x"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadAll(c.content), c.expected) << c.name;
}

TEST(Manifest, OpenAndReadReportTheirErrorCodes)
{
    TempFolder folder("/tmp", "waypost-manifest-");
    Manifest missing;
    EXPECT_EQ(missing.Open(folder.Root() + "/SFXManifest.txt"), ENOENT);
    EXPECT_FALSE(missing.IsOpen());

    // A folder opens for reading but cannot be read.
    Manifest folderManifest;
    // Open succeeds on a folder; only the first Read fails, with EISDIR.
    ASSERT_EQ(folderManifest.Open(folder.Root()), 0);
    ManifestLine line;
    int error = 0;
    EXPECT_EQ(folderManifest.Read(line, error), Manifest::ReadResult::Failed);
    EXPECT_EQ(error, EISDIR);
}

TEST(Manifest, LinesReachingOutsideTheFolderAreRefused)
{
    // Refused: any ".." component, a leading separator, a colon in second place as a drive letter,
    // and the empty line. Allowed: ..b and a.. are ordinary names, and C\:x has no drive-letter
    // colon.
    const std::pair<const char*, bool> cases[] = {
        {"setup.sh", true},       {"x64\\setup.sh", true},   {"a\\..b\\c", true},     {"a..\\b", true},
        {".\\setup.sh", true},    {"C\\:x", true},           {"..", false},           {"..\\outside", false},
        {"a\\..\\..\\b", false},  {"a/../b", false},         {"a\\..", false},        {"\\root.txt", false},
        {"/etc/passwd", false},   {"C:\\setup.sh", false},   {"c:setup.sh", false},   {"", false},
    };
    for (const auto& [line, inside] : cases)
        EXPECT_EQ(waypost::LineStaysInsideFolder(line), inside) << line;
    // LineAsPath turns every backslash into "/".
    EXPECT_EQ(waypost::LineAsPath("Data\\x64\\setup.msi"), "Data/x64/setup.msi");
}
