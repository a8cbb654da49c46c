/*
 * Checks two platform helpers against fixed cases: MatchesMask, which compares a file name with a
 * wildcard mask by the Windows rules, and the resolver, which maps a path given in any letter case
 * onto the spelling on disk. The resolver test builds its files in a TestHome folder.
 */
#include "platform/NameResolver.h"
#include "platform/Wildcard.h"

#include "TestHome.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace platform;

TEST(Wildcard, FollowsTheWindowsRules)
{
    // Each row holds a name, a mask and whether they should match: case is ignored also beyond
    // ASCII, "*." matches only names without a dot, "?" matches one character or none but never
    // the dot, and ";" separates nothing.
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    } cases[] = {
        {"Model.PLY", "*.ply", true},       {"model.ply", "*.PLY", true},
        {"model.ply.bak", "*.ply", false},  {"a.b.ply", "*.ply", true},
        {"README", "*.*", true},            {"README", "*", true},
        {"README", "*.", true},             {"read.me", "*.", false},
        {"a.txt", "a?.txt", true},          {"ab.txt", "a?.txt", true},
        {"abc.txt", "a?.txt", false},       {"a", "a??", true},
        {"abcd", "a??", false},             {"a.txt", "a?txt", false},
        {"File.INI", "file.ini", true},     {"File.INI", "file.in", false},
        {"Ma\xC3\x9F.txt", "MA\xC3\x9F.*", true}, {"\xC3\x84rger.jpg", "\xC3\xA4*.JPG", true},
        {"KOBLEX-{1}", "KOBLEX-*", true},   {"x.jpg", "*.jpg;*.png", false},
        {"", "*", true},                    {"abc", "", false},
        {"a.b", "*.b*", true},              {"ab", "*b*", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

TEST(NameResolver, ReusesTheSpellingOnDisk)
{
    TestHome home;
    const std::string dir = home.Path("patient");
    ::mkdir(dir.c_str(), 0755);
    ::mkdir((dir + "/Series A").c_str(), 0755);
    std::ofstream(dir + "/File.INI") << "x";
    std::ofstream(dir + "/Series A/Model.ply") << "x";

    EXPECT_EQ(FindExistingName(dir, "file.ini"), std::optional<std::string>("File.INI"));
    EXPECT_EQ(FindExistingName(dir, "File.INI"), std::optional<std::string>("File.INI"));
    EXPECT_EQ(FindExistingName(dir, "other.ini"), std::nullopt);
    EXPECT_EQ(FindExistingName(home.Path("missing"), "x"), std::nullopt);
    EXPECT_EQ(ResolvePath(dir, "series a/MODEL.PLY"), dir + "/Series A/Model.ply");
    // A folder missing on disk, and everything below it, keeps the spelling given.
    EXPECT_EQ(ResolvePath(dir, "SERIES A/new/File.ini"), dir + "/Series A/new/File.ini");

    // With two spellings on disk the exact one wins, else the first in byte order.
    std::ofstream(dir + "/file.ini") << "y";
    EXPECT_EQ(FindExistingName(dir, "file.ini"), std::optional<std::string>("file.ini"));
    // With no exact spelling, "File.INI" wins over "file.ini" because 'F' sorts before 'f'.
    EXPECT_EQ(FindExistingName(dir, "FILE.INI"), std::optional<std::string>("File.INI"));
}
