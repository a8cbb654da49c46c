/*
 * Tests the string-based path helpers, which accept both backslash and forward slash, drive
 * prefixes and double-separator share roots. It also tests the trimming and substring helpers and
 * two names read from the running system. Most tests are tables that pair each input with the
 * exact expected output, and a failure prints the input so the broken row is easy to find. The
 * expected strings show which helpers rewrite separators to '/' and which keep the separators of
 * their input.
 */
#include <gtest/gtest.h>

#include <gnu/libc-version.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "PathUtility.h"

using namespace zelutil;

namespace {

// Row type shared by the tests that map one input string to one expected string.
struct Case {
    const char* input;
    const char* expected;
};

} // namespace

TEST(PathUtilityTest, ExtractDirectoryName)
{
    // A root with nothing after it, a bare share and an empty or blank input all give an empty
    // result. A file directly under a drive root gives "C:/" even when the input used a backslash.
    // A run of separators inside the directory collapses to one '/', while a single trailing
    // backslash is just dropped.
    const Case cases[] = {
        {"C:\\scans\\upper.ply", "C:\\scans"},
        {"C:\\upper.ply", "C:/"},
        {"C:/upper.ply", "C:/"},
        {"C:upper.ply", "C:"},
        {"upper.ply", ""},
        {"\\upper.ply", "\\"},
        {"/upper.ply", "/"},
        {"\\\\server\\share\\upper.ply", "\\\\server\\share"},
        {"\\\\server\\share", ""},
        {"//server/share", ""},
        {"C:\\", ""},
        {"C:", ""},
        {"/", ""},
        {"scans\\\\sub\\\\\\upper.ply", "scans/sub"},
        {"scans/sub/upper.ply", "scans/sub"},
        {"scans//sub/upper.ply", "scans/sub"},
        {"scans\\sub\\", "scans\\sub"},
        {"/home/user/scans/upper.ply", "/home/user/scans"},
        {"", ""},
        {" \t\r\n ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractDirectoryName(c.input), c.expected) << "input: " << c.input;
}

// Each path holds one invalid character. Every parsing helper must reject it with
// std::invalid_argument, and ExtractDirectoryName must use the fixed message.
TEST(PathUtilityTest, InvalidCharactersAreRejectedWithTheFixedText)
{
    const std::string bad[] = {"scans|x/upper.ply", std::string("scans/\x01.ply"), "a\"b/c", "<x>/y",
                               std::string("dir/a\tb.ply")};
    for (const std::string& path : bad) {
        try {
            ExtractDirectoryName(path);
            ADD_FAILURE() << "no exception for " << path;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Path contains invalid characters");
        }
        EXPECT_THROW(IsPathRooted(path), std::invalid_argument);
        EXPECT_THROW(CombinePaths("/data", path), std::invalid_argument);
        EXPECT_THROW(CombinePaths(path, "t.jpg"), std::invalid_argument);
    }
    // An empty part short-cuts the test.
    EXPECT_EQ(CombinePaths("", "a|b"), "a|b");
    EXPECT_EQ(CombinePaths("a|b", ""), "a|b");
    // These checks pin the size and two entries of the invalid-character table, so reordering or
    // extending the table fails here.
    EXPECT_EQ(GetInvalidPathChars().size(), 36u);
    EXPECT_EQ(GetInvalidPathChars().front(), '"');
    EXPECT_EQ(GetInvalidPathChars()[4], '\0');
}

TEST(PathUtilityTest, GetPathRoot)
{
    // Roots come back with '/' separators whatever the input used, except a drive root, which
    // keeps its own separator. A share root covers server and share but not the separator after
    // them, while a bare "\\\\server\\" keeps its trailing slash.
    const Case cases[] = {
        {"C:\\x", "C:\\"},         {"C:/x", "C:/"},       {"C:x", "C:"},
        {"\\x", "/"},              {"/x", "/"},           {"/", "/"},
        {"//server/share/x", "//server/share"},           {"\\\\server\\share\\x", "//server/share"},
        {"\\\\server", "//server"}, {"\\\\server\\", "//server/"},
        {"scans\\x", ""},          {"", ""},              {"   ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPathRoot(c.input), c.expected) << "input: " << c.input;
}

TEST(PathUtilityTest, CombinePaths)
{
    // A separator is added only when first does not already end in one, and the added one is '/'.
    // A rooted second part, with a drive or a leading separator, replaces first entirely. A bare
    // drive is joined with no separator, and ".." is kept as it is.
    struct Pair {
        const char* first;
        const char* second;
        const char* expected;
    } cases[] = {
        {"/home/u/scans", "upper.ply", "/home/u/scans/upper.ply"},
        {"/home/u/scans/", "upper.ply", "/home/u/scans/upper.ply"},
        {"C:\\scans", "upper.ply", "C:\\scans/upper.ply"},
        {"C:\\scans\\", "upper.ply", "C:\\scans\\upper.ply"},
        {"C:", "upper.ply", "C:upper.ply"},
        {"/home/u", "D:\\t.jpg", "D:\\t.jpg"},
        {"/home/u", "\\t.jpg", "\\t.jpg"},
        {"/home/u", "/tmp/t.jpg", "/tmp/t.jpg"},
        {"scans", "..\\t.jpg", "scans/..\\t.jpg"},
        {"scans", "", "scans"},
        {"", "t.jpg", "t.jpg"},
    };
    for (const Pair& c : cases)
        EXPECT_EQ(CombinePaths(c.first, c.second), c.expected) << c.first << " + " << c.second;
}

// JoinPath only avoids a doubled "/": nothing is checked or taken as a root.
TEST(PathUtilityTest, JoinPath)
{
    EXPECT_EQ(JoinPath("/p/17", "Patient.ini"), "/p/17/Patient.ini");
    EXPECT_EQ(JoinPath("/p/17/", "Patient.ini"), "/p/17/Patient.ini");
    // An empty directory still gets the separator, so the result is rooted at '/'.
    EXPECT_EQ(JoinPath("", "Patient.ini"), "/Patient.ini");
    // Only the first part's trailing '/' is looked at; a leading '/' on the second part stays, so
    // the separator doubles.
    EXPECT_EQ(JoinPath("/p", "/etc/passwd"), "/p//etc/passwd");
    // A trailing backslash does not count as a separator here, and invalid characters pass through
    // unchecked.
    EXPECT_EQ(JoinPath("C:\\scans\\", "a|b"), "C:\\scans\\/a|b");
}

TEST(PathUtilityTest, ExtractFileNameAndPath)
{
    // Both helpers split after the last separator of either kind: the name is what follows it, and
    // the folder keeps the separator.
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
    } cases[] = {
        {"/p/17/Upper.ply", "Upper.ply", "/p/17/"},
        {"C:\\scans\\t.jpg", "t.jpg", "C:\\scans\\"},
        {"a/b\\c", "c", "a/b\\"},
        {"t.jpg", "t.jpg", ""},
        {"/p/", "", "/p/"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
    }
}

TEST(PathUtilityTest, CollapseSeparatorsAndRoots)
{
    // A run of separators becomes one '/' and a trailing run is dropped, so an input that is only
    // such a run becomes empty. A lone separator and a leading "\\\\" before a name stay as they
    // are.
    const Case collapse[] = {
        {"\\", "\\"}, {"/", "/"}, {"\\\\", ""}, {"///", ""}, {"\\\\name", "\\\\name"},
        {"a//b///c//", "a/b/c"}, {"a\\b", "a\\b"}, {"\\\\srv\\\\share", "\\\\srv/share"},
    };
    for (const Case& c : collapse)
        EXPECT_EQ(CollapseSeparators(c.input), c.expected) << "input: " << c.input;

    // Drive letters compare case-sensitively and share names do not, and separator style is
    // ignored. In these rows, drive-relative "C:a" and the bare "/" root do not match.
    struct Roots {
        const char* a;
        const char* b;
        bool same;
    } roots[] = {
        {"C:\\a", "C:\\b", true},          {"c:\\a", "C:\\b", false},
        {"\\\\srv\\share\\a", "\\\\SRV\\SHARE\\b", true}, {"//srv/share/a", "\\\\srv\\share", true},
        {"C:\\a", "\\\\srv\\share", false}, {"C:", "C:\\b", true},
        {"C:a", "C:\\b", false},           {"/", "/x", false},
    };
    for (const Roots& r : roots)
        EXPECT_EQ(HaveSameRoot(r.a, r.b), r.same) << r.a << " vs " << r.b;
}

TEST(PathUtilityTest, TrimAndSubstrings)
{
    // TrimStart and TrimEnd each strip one side only, and Trim strips both.
    EXPECT_EQ(TrimString(" \t a b \r\n", TrimStart), "a b \r\n");
    EXPECT_EQ(TrimString(" \t a b \r\n", TrimEnd), " \t a b");
    EXPECT_EQ(Trim("\v\f a \f"), "a");
    EXPECT_EQ(Trim(" \t\r\n"), "");
    EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0"); // only the six ASCII blanks count
    // Both indices are inclusive: 1 to 3 of "abcdef" is "bcd"; an end before the start gives an
    // empty string.
    EXPECT_EQ(SubstringBetween("abcdef", 1, 3), "bcd");
    EXPECT_EQ(SubstringBetween("abcdef", 2, 1), "");
    EXPECT_EQ(ReplaceChar("a\\b\\c", '\\', '/'), "a/b/c");
}

// Compares the system-backed helpers with answers from POSIX calls made directly.
TEST(PathUtilityTest, SystemBackedNames)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(GetCurrentDirectoryPath(), cwd);

    char exe[4096];
    // readlink does not add a terminator, so one byte is kept free and the terminator is written
    // at index n.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    // This library is linked statically into the test program.
    EXPECT_EQ(GetThisModuleFileName(), exe);
    // An address inside the C library names that library.  A function no sanitizer intercepts,
    // or its address would name the sanitizer's runtime.
    EXPECT_NE(GetModuleFileNameFromAddress(reinterpret_cast<const void*>(&gnu_get_libc_version)).find("libc"),
              std::string::npos);
}
