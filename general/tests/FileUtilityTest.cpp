/*
 * Tests FindFiles, FindFilesMasks and DeleteFoundFiles on a folder of plain, hidden and
 * differently cased files plus a folder named Sub.ply, collecting results in a SearchFileInfoSet
 * ordered by name bytes. It also checks GetSpecialFolderPath under a temporary home.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "FileUtility.h"
#include "TestEnvironment.h"
#include "platform/VclExceptions.h"

namespace fs = std::filesystem;

namespace {

class FileSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = home.Root() + "/scans";
        // Sub.ply is a folder whose name matches *.ply, so the cases show whether folders are kept
        // apart from files.
        fs::create_directories(dir + "/Sub.ply");
        fs::create_directories(dir + "/.cache");
        // Each file holds 5 bytes, the Size checked later.
        for (const char* name : {"b.ply", "a.ply", "A.PLY", "notes.txt", ".hidden.ply", "noext"})
            WriteWholeFile(dir + "/" + name, "12345");
    }

    // Returns the names in the set's own order, which the expected lists follow.
    std::vector<std::string> Names(const SearchFileInfoSet& set)
    {
        std::vector<std::string> names;
        for (const SearchFileInfo& info : set)
            names.push_back(info.Name);
        return names;
    }

    testenv::TempHome home;
    std::string dir;
};

} // namespace

TEST_F(FileSearchTest, MasksAndAttributesChooseTheEntries)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* mask;
        int attributes;
        V names;
    } cases[] = {
        {"*.ply", 0, {"A.PLY", "a.ply", "b.ply"}},          // case-insensitive mask, byte order
        {"*.*", 0, {"A.PLY", "a.ply", "b.ply", "noext", "notes.txt"}},
        {"*", faDirectory, {"Sub.ply"}},                    // hidden folders need the hidden bit
        {"*", faDirectory | faHidden, {".cache"}},
        {"*.ply", faHidden, {".hidden.ply"}},
        {"?.ply", 0, {"A.PLY", "a.ply", "b.ply"}},
        {"*.stl", 0, {}},
    };
    // In these cases an attribute set lists only entries of that kind: faDirectory alone gives no
    // files, and adding the hidden bit gives only hidden entries.
    for (const Case& c : cases) {
        SearchFileInfoSet found;
        FindFiles(found, dir, c.mask, c.attributes);
        EXPECT_EQ(Names(found), c.names) << c.mask << " / " << c.attributes;
    }

    SearchFileInfoSet found;
    FindFiles(found, dir, "a.ply", 0);
    ASSERT_EQ(found.size(), 2u) << "a name differing in case is another key";
    // 'A' sorts before 'a', so the first of the two entries is A.PLY.
    EXPECT_EQ(found.begin()->Path, dir + "/A.PLY");
    EXPECT_EQ(found.begin()->Size, 5);
    EXPECT_GT(found.begin()->TimeStamp, 40000.0);
}

TEST_F(FileSearchTest, RepeatedSearchesReplaceAndMissingFoldersAddNothing)
{
    SearchFileInfoSet found;
    FindFiles(found, dir, "b.ply", 0);
    WriteWholeFile(dir + "/b.ply", "1234567890");
    // Searching again for the same file under other case replaces its entry instead of adding one,
    // and the new size of 10 shows it was read again.
    FindFiles(found, dir, "B.PLY", 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->Size, 10);

    // A missing folder and an empty mask list both leave the set as it was.
    FindFiles(found, dir + "/missing", "*.*", 0);
    FindFilesMasks(found, dir, {}, 0);
    EXPECT_EQ(found.size(), 1u);

    FindFilesMasks(found, dir, {"*.ply", "a.*", "*.txt"}, 0);
    // Overlapping masks such as *.ply and a.* still yield each file once.
    EXPECT_EQ(Names(found), (std::vector<std::string>{"A.PLY", "a.ply", "b.ply", "notes.txt"}));
    // A SearchFileInfo built from a path alone finds the stored entry.
    EXPECT_NE(found.find(SearchFileInfo(dir + "/notes.txt")), found.end());
}

TEST_F(FileSearchTest, DeleteFoundFilesSkipsWhatItCannotDelete)
{
    SearchFileInfoSet found;
    // The first search adds the Sub.ply folder and the second adds the three files; with the
    // missing file, that makes 5 entries.
    FindFiles(found, dir, "*.ply", faDirectory);
    FindFiles(found, dir, "*.ply", 0);
    found.insert(SearchFileInfo(dir + "/gone-already.ply"));
    // The folder and the missing file are skipped without an error, and every entry stays in the
    // set even when its file is gone.
    DeleteFoundFiles(found);
    EXPECT_TRUE(fs::is_directory(dir + "/Sub.ply"));
    for (const char* name : {"a.ply", "A.PLY", "b.ply"})
        EXPECT_FALSE(fs::exists(dir + "/" + name)) << name;
    EXPECT_TRUE(fs::exists(dir + "/notes.txt"));
    EXPECT_EQ(found.size(), 5u);
}

TEST_F(FileSearchTest, SpecialFolders)
{
    // Both numbers lead to the data folder under the temporary home, while an unknown one throws
    // EOleError.
    EXPECT_EQ(GetSpecialFolderPath(0x23), home.Root() + "/data");
    EXPECT_EQ(GetSpecialFolderPath(0x1C), home.Root() + "/data");
    try {
        GetSpecialFolderPath(0x7F7F);
        ADD_FAILURE() << "unknown folder gave a path";
    } catch (const vcl::EOleError& e) {
        EXPECT_EQ(e.Message(), "Unspecified error");
    }
}
