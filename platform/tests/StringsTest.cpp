/*
 * Table-driven tests of text decoding, case-insensitive comparison, number parsing, GUID text and
 * MulDiv. Each loop streams the input into the failure message, so a failing row names itself.
 */
#include "platform/Strings.h"
#include "platform/Guid.h"
#include "platform/MulDiv.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

using namespace platform;

// Valid UTF-8 passes through. Any other byte sequence is read byte by byte as Windows-1252, so an
// overlong form or an encoded surrogate becomes two or three characters. A byte-order mark of FF
// FE or FE FF switches to UTF-16, where an unpaired surrogate becomes U+FFFD.
TEST(Strings, DecodeTextKeepsUtf8AndReadsOtherBytesAsWindows1252)
{
    struct Case {
        std::string bytes, expected;
    } cases[] = {
        {"plain", "plain"},
        {"M\xC3\xBCller", "M\xC3\xBCller"},              // valid UTF-8 stays
        {"\xEF\xBB\xBFhead", "head"},                   // BOM dropped
        {"M\xFCller", "M\xC3\xBCller"},                  // 1252 u-umlaut
        {"\x80 \x9F \x81", "\xE2\x82\xAC \xC5\xB8 \xC2\x81"}, // euro, Y-diaeresis, unassigned byte
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                // overlong UTF-8 is not UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // encoded surrogate is not UTF-8
        {std::string("\xFF\xFEM\0\xFC\0=\0\x3D\xD8\x00\xDE", 12), "M\xC3\xBC=\xF0\x9F\x98\x80"}, // UTF-16LE
        {std::string("\xFE\xFF\0a\xD8\x00", 6), "a\xEF\xBF\xBD"},                             // lone surrogate
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeText(c.bytes), c.expected) << c.bytes;
}

TEST(Strings, CaseInsensitiveComparison)
{
    EXPECT_TRUE(SameText("File.INI", "file.ini"));
    EXPECT_TRUE(SameText("M\xC3\x9C" "LLER", "m\xC3\xBCller")); // Ü vs ü
    EXPECT_FALSE(SameText("a", "ab"));
    // Accents are significant: folding changes case only.
    EXPECT_FALSE(SameText("\xC3\xA9", "e"));
    EXPECT_LT(CompareText("apple", "Banana"), 0);
    EXPECT_GT(CompareText("b", "A"), 0);
    EXPECT_EQ(CompareText("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"), 0);
    EXPECT_EQ(UpperCase("m\xC3\xBCller"), "M\xC3\x9CLLER");
    const std::vector<std::string> names = {"Patient.INI", "M\xC3\x9C" "LLER"};
    EXPECT_TRUE(ContainsText(names, "patient.ini"));
    EXPECT_TRUE(ContainsText(names, "m\xC3\xBCller"));
    EXPECT_FALSE(ContainsText(names, "Patient.ini.bak"));
    EXPECT_FALSE(ContainsText({}, ""));
}

// Hex is accepted with either "$" or "0x". "$FFFFFFFF" wraps to -1, while decimal 2147483648 is
// out of range and fails. A leading space is allowed.
TEST(Strings, IntegerAndFloatTexts)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"12", true, 12},          {" -7", true, -7},         {"$FF", true, 255},
                 {"0x10", true, 16},        {"$FFFFFFFF", true, -1},   {"2147483648", false, 0},
                 {"-2147483648", true, INT_MIN}, {"12a", false, 0},    {"", false, 0},
                 {"1.5", false, 0}};
    for (const Case& c : cases) {
        int v = 0;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    double d = 0;
    EXPECT_TRUE(TryStrToFloat("2.5", d));
    EXPECT_EQ(d, 2.5);
    EXPECT_FALSE(TryStrToFloat("2,5", d));
    // FloatToStr must write enough digits for the text to parse back to exactly the same double.
    for (const double v : {0.1, 1.0 / 3.0, -2.5e-300, 1e20, 0.0})
        EXPECT_TRUE(TryStrToFloat(FloatToStr(v), d) && d == v) << FloatToStr(v);
    EXPECT_EQ(FloatToStr(0.5), "0.5");
}

TEST(Guid, BracedUpperCaseTextRoundTrips)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const Guid g = NewGuid();
        const std::string text = GuidToString(g);
        // The 38 characters are 32 hex digits, four dashes and two braces.
        ASSERT_EQ(text.size(), 38u);
        EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
        EXPECT_EQ(text[0], '{');
        // Index 15 is the first digit of the third group, which holds the version.
        EXPECT_EQ(text[15], '4'); // version 4
        Guid back;
        ASSERT_TRUE(TryStringToGuid(text, back));
        EXPECT_EQ(back, g);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 50u);
    Guid g;
    EXPECT_TRUE(TryStringToGuid("{bea2f42a-ee5f-4cc2-9b93-4b5964a63927}", g));
    EXPECT_EQ(GuidToString(g), "{BEA2F42A-EE5F-4CC2-9B93-4B5964A63927}");
    std::uint8_t bytes[16];
    GuidToBytes(g, bytes);
    // The first field 0xBEA2F42A is stored low byte first, giving 0x2A; byte 8 starts the fourth
    // group, which keeps its written order (9B).
    EXPECT_EQ(bytes[0], 0x2A); // first field little-endian, as in memory on Windows
    EXPECT_EQ(bytes[8], 0x9B);
    EXPECT_FALSE(TryStringToGuid("BEA2F42A-EE5F-4CC2-9B93-4B5964A63927", g));
    EXPECT_FALSE(TryStringToGuid("{BEA2F42A-EE5F-4CC2-9B93-4B5964A6392G}", g));
}

// This computes a*b/c rounded half away from zero. For example, 9*144/96 = 13.5 gives 14, -3/2 =
// -1.5 gives -2, and 7*3/-2 = -10.5 gives -11. Division by zero and a result that overflows both
// give -1. INT_MAX*INT_MAX/INT_MAX comes out exact, so the product is not truncated to int.
TEST(MulDiv, RoundsHalvesAwayFromZero)
{
    struct Case {
        int a, b, c, expected;
    } cases[] = {
        {9, 144, 96, 14},  {9, 120, 96, 11},   {2, 120, 96, 3},     {-9, 144, 96, -14},
        {-3, 1, 2, -2},    {3, 1, 2, 2},       {3, -1, 2, -2},      {5, 1, 0, -1},
        {-11, 72, 96, -8}, {1, 1, 3, 0},       {2, 1, 3, 1},        {INT_MAX, 2, 1, -1},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  {INT_MIN, 1, 1, INT_MIN}, {7, 3, -2, -11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}
