/*
 * Tests how a PLY's texture reference follows its renamed texture. The first test writes each case
 * into a fresh directory, calls RetargetPlyTextureReference with a one-entry rename map, and
 * checks both the returned flag and the file's exact bytes. A header "comment TextureFile" line is
 * rewritten to the bare new name when the file it names matches a key, ignoring path and letter
 * case. Everything else stays byte for byte, including the body after end_header. The second test
 * re-dates a real textured scan through MoveSeries and checks that its header now names the moved
 * jpg.
 */
#include "PlyTextureReference.h"

#include <gtest/gtest.h>

#include "ModelNaming.h"
#include "SeriesInfo.h"
#include "StoreTestFiles.h"
#include "platform/tests/RealTestData.h"

namespace {

// The key is compared with the file named in the header, and the value is what the rewritten line
// names.
const std::map<std::string, std::string> Renamed = {{"Upper210524000000-00.jpg", "Upper210525000000-00.jpg"}};

TEST(PlyTextureReference, OnlyTheTextureCommentOfTheHeaderChanges)
{
    struct Case {
        std::string before;
        std::string after; // empty: the file stays as it was
    };
    // The explicit length of 48 keeps the trailing NUL byte, which the char-pointer constructor
    // would stop at. The body repeats the texture line after end_header, so the expectations show
    // that only the header's line is rewritten.
    const std::string body = std::string("\x01\ncomment TextureFile Upper210524000000-00.jpg\n\0", 48);
    const Case cases[] = {
        {"ply\nformat ascii 1.0\ncomment TextureFile Upper210524000000-00.jpg\nend_header\n1 2 3\n",
         "ply\nformat ascii 1.0\ncomment TextureFile Upper210525000000-00.jpg\nend_header\n1 2 3\n"},
        {"ply\r\ncomment TextureFile  C:\\scans\\UPPER210524000000-00.JPG \r\nend_header\r\n" + body,
         "ply\r\ncomment TextureFile Upper210525000000-00.jpg\r\nend_header\r\n" + body},
        {"ply\nformat binary_little_endian 1.0\nend_header\n" + body, ""},
        {"ply\ncomment TextureFile other.jpg\nend_header\n", ""},
        {"ply\ncomment TextureFileX Upper210524000000-00.jpg\nend_header\n", ""},
        {"solid comment TextureFile Upper210524000000-00.jpg\n", ""},
        {"ply\ncomment TextureFile Upper210524000000-00.jpg", ""}, // no end of header
    };
    for (const Case& c : cases) {
        TestDirectory dir;
        dir.Write("m.ply", c.before);
        // The result is true exactly for the cases with a non-empty after. The streamed before
        // text labels a failing case.
        EXPECT_EQ(RetargetPlyTextureReference(dir.File("m.ply"), Renamed), !c.after.empty()) << c.before;
        // A case that is refused must leave the file unchanged, not merely report false.
        EXPECT_EQ(dir.Read("m.ply"), c.after.empty() ? c.before : c.after);
    }
    // A file that cannot be opened gives false rather than an exception.
    EXPECT_FALSE(RetargetPlyTextureReference("/nonexistent/m.ply", Renamed));
}

TEST(PlyTextureReference, RedatedRealScanKeepsItsTexture)
{
    const std::string real = std::string(VLD_TESTDATA_REAL) + "/trimesh/";
    TestDirectory source;
    if (!std::filesystem::exists(real + "fuze.ply"))
        GTEST_SKIP() << realdata::Absent(real + "fuze.ply");
    std::filesystem::copy_file(real + "fuze.ply", source.File("fuze.ply"));
    const std::string original = source.Read("fuze.ply");
    // The real scan's line has extra spaces and a space inside the file name. The whole line is
    // swapped for the name the store would give it.
    const std::string oldLine = "comment TextureFile   fuze uv.jpg ";
    const std::size_t at = original.find(oldLine);
    ASSERT_NE(at, std::string::npos);

    // The scan as the store keeps it: its texture beside it under the series' name.
    TestDirectory dir;
    std::string stored = original;
    stored.replace(at, oldLine.size(), "comment TextureFile Upper210524000000-00.jpg");
    dir.Write("Upper210524000000-00.ply", stored);
    std::filesystem::copy_file(real + "fuze uv.jpg", dir.File("Upper210524000000-00.jpg"));

    // Re-dates day 44340 to 44341 within the same directory. The expected file names show these
    // days spelt as 210524 and 210525.
    MoveSeries(dir.Path(), SeriesInfo("", 44341), dir.Path(), 44340);

    std::string expected = original;
    expected.replace(at, oldLine.size(), "comment TextureFile Upper210525000000-00.jpg");
    EXPECT_EQ(dir.Read("Upper210525000000-00.ply"), expected);
    EXPECT_EQ(std::filesystem::file_size(dir.File("Upper210525000000-00.jpg")),
              std::filesystem::file_size(real + "fuze uv.jpg"));
    // Only the two moved files and the names file written by MoveSeries are left, even though the
    // series has an empty name.
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"Upper210525000000-00.jpg", "Upper210525000000-00.ply",
                                                  "ModelSeriesInfo.ini"}));
}

} // namespace
