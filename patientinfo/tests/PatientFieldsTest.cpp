/*
 * Tests the patient-field helpers that need no database. They cover building automatic IDs from a
 * format, trimming typed IDs, making text fit a file name, checking fields before a save, taking a
 * note from a comment, capitalizing names, and raising the next-value counter in a Paradox table
 * header. Most tests run a table of cases through one function and stream the input into the
 * failure message. The Paradox test writes each header to a temporary file, calls the function on
 * the path, and reads the file back to compare it byte for byte.
 */
#include <gtest/gtest.h>

#include <QString>
#include <fcntl.h>
#include <unistd.h>

#include "patientinfo/ParadoxHeader.h"
#include "patientinfo/PatientFields.h"
#include "platform/VclExceptions.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"

TEST(FormatAutoPatientID, BuildsIdsFromTheFormat)
{
    struct Case {
        int number;
        const char* format;
        const char* expected;
    } cases[] = {
        {3, "#4", "0003"},          {42, "D*#5C", "0700042C"}, {1234, "A#", "A1234"},
        {98765, "#4", "98765"},     {7, "", "7"},              {7, "X-", "X-7"},
        {5, "Y-M-#2", "2024-03-05"}, {5, "y#3", "24005"},       {5, "dm#", "dm5"},
        {12, "#9", "000000012"},    {1, "##", "11"},
        // Always an ID the program takes: as the invalid-ID suggestion has it, without blanks at the ends.
        {22, "D/M/Y-#3", "07-03-2024-022"}, {5, " #4 ", "0005"}, {5, "A:B<#>", "A-B_5_"}, {5, "\t#|", "5_"},
    };
    for (const Case& c : cases) {
        // The date is fixed at 2024-03-07, so date letters give stable text: "Y-M-#2" with 5
        // becomes "2024-03-05", and "y#3" becomes "24005". Lower-case "d" and "m" stay as typed. A
        // number wider than its digit count is kept whole: 98765 with "#4" stays "98765".
        EXPECT_EQ(FormatAutoPatientID(c.number, c.format, "", 2024, 3, 7), c.expected) << c.format;
        // Each generated ID must also pass the field check with automatic IDs on. So the
        // characters a format adds are already replaced as a file name needs, as in "D/M/Y"
        // becoming "07-03-2024".
        EXPECT_EQ(ValidatePatientFields(c.expected, "A", "B", true), "") << c.format;
    }
    // "*" takes the fourth argument: with "" the format "D*#5C" gives "0700042C", and with "S" the
    // format "*#2" gives "S03".
    EXPECT_EQ(FormatAutoPatientID(3, "*#2", "S", 2024, 3, 7), "S03");
}

TEST(PatientIdOf, DropsBlanksAtEitherEndOnly)
{
    struct Case {
        std::string typed;
        std::string id;
    } cases[] = {
        {"0099", "0099"},
        {"0099 ", "0099"},
        {"  0099\t\r\n", "0099"},
        {"\xC2\xA0" "0099" "\xE3\x80\x80", "0099"}, // no-break and ideographic spaces
        {"AB 12", "AB 12"},
        {"   ", ""},
        {"Zoë ", "Zoë"},
        {"\xE9t\xE9 ", "\xE9t\xE9"}, // bytes that are no UTF-8 stay as they are
        {"x\xC2", "x\xC2"},
    };
    // Only blanks at the two ends go, including no-break and ideographic spaces. Inner blanks and
    // bytes that are not valid UTF-8 are kept.
    for (const Case& c : cases)
        EXPECT_EQ(PatientIdOf(c.typed), c.id) << c.typed;
}

TEST(SanitizeFileName, ReplacesWhatCannotStandInAName)
{
    EXPECT_EQ(SanitizeFileName("A/B"), "A-B");
    // "/", "\\" and ":" become "-", a double quote becomes an apostrophe, and "<", ">", "|", "?",
    // "*" and control characters become "_".
    EXPECT_EQ(SanitizeFileName("a\\b:c<d>e\"f|g?h*i"), "a-b-c_d_e'f_g_h_i");
    EXPECT_EQ(SanitizeFileName(std::string("x\ty\x01z\x1f")), "x_y_z_");
    EXPECT_EQ(SanitizeFileName("Zoë 0003"), "Zoë 0003");
}

// The store's words for an ID no patient can have, then the cleaned ID the box offers.
const char* const AbRefused =
    "The patient ID \"A/B\" cannot name a patient folder: a folder name cannot hold \"/\". \"A-B\" is suggested "
    "instead.";

TEST(ValidatePatientFields, GivesTheFirstFailure)
{
    struct Case {
        const char* id;
        const char* first;
        const char* last;
        bool autoId;
        const char* expected;
    } cases[] = {
        {"", "A", "B", true, "Patient ID is required."},
        {" \t ", "A", "B", true, "Patient ID is required."},
        {"0003 ", "A", "B", true, ""},
        {" A/B", "A", "B", true, AbRefused},
        {"A/B", "A", "B", true, AbRefused},
        {"a:b", "A", "B", true,
         "The patient ID \"a:b\" cannot name a patient folder: a folder name cannot hold \":\". \"a-b\" is suggested "
         "instead."},
        {"a\"b", "A", "B", true,
         "The patient ID \"a\"b\" cannot name a patient folder: a folder name cannot hold \"\"\". \"a'b\" is "
         "suggested instead."},
        {"0003", "", "B", true, "First Name is required."},
        {"0003", "A", "", true, "Last Name is required."},
        {"0003", "A", "B", true, ""},
        {"Auto Number", "A", "B", true, ""},
        {"0", "A", "B", true, ""},
        {"0", "A", "B", false, ""},
        {"Auto Number", "A", "B", false,
         "The patient ID \"Auto Number\" cannot name a patient folder: vld gives that name to a new patient whose ID "
         "is still to come."},
        {"..", "A", "B", true,
         "The patient ID \"..\" cannot name a patient folder: \"..\" names the folder above the data path."},
        {"deleted patients", "A", "B", true,
         "The patient ID \"deleted patients\" cannot name a patient folder: the data path keeps the folders of deleted "
         "patients under that name."},
        {" .koblex-journal", "A", "B", true,
         "The patient ID \".koblex-journal\" cannot name a patient folder: the patient store uses that name for its "
         "own work."},
    };
    // The ID is checked before the names, and it is trimmed before the folder rule: " A/B" is
    // reported as "A/B". "Auto Number" passes only while automatic IDs are on.
    for (const Case& c : cases)
        EXPECT_EQ(ValidatePatientFields(c.id, c.first, c.last, c.autoId), c.expected) << c.id;
}

// A record that holds an ID the rule refuses (brought in before, or typed
// into the database by another program) is saved with its other fields; a
// change of its ID follows the rule.
TEST(ValidatePatientFields, KeepsTheIdTheRecordHoldsAndJudgesANewOne)
{
    // When the ID equals the one the record already holds, the ":" it contains is accepted, though
    // the names are still required. A changed ID is judged anew, and the case of "a/b" shows that
    // "/" is refused even when the record already holds it.
    EXPECT_EQ(ValidatePatientFields("a:b", "Ann", "Lee", true, "", "a:b"), "");
    EXPECT_EQ(ValidatePatientFields("a:b", "", "Lee", true, "", "a:b"), "First Name is required.");
    EXPECT_EQ(ValidatePatientFields("a:c", "Ann", "Lee", true, "", "a:b"),
              "The patient ID \"a:c\" cannot name a patient folder: a folder name cannot hold \":\". \"a-c\" is "
              "suggested instead.");
    EXPECT_EQ(ValidatePatientFields("a/b", "Ann", "Lee", true, "", "a/b"),
              "The patient ID \"a/b\" cannot name a patient folder: a folder name cannot hold \"/\". \"a-b\" is "
              "suggested instead.");
}

TEST(IsPlainFolderName, RefusesNamesThatLeaveOrShadowTheDataPath)
{
    // Reserved names are refused in any letter case, as "DELETED PATIENTS" shows. Names that are
    // only blanks or that hold a line break are refused too.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "Auto Number", "DELETED PATIENTS", " ", "a\nb"})
        EXPECT_FALSE(IsPlainFolderName(bad)) << bad;
    // A name that merely starts with dots or extends a reserved name stays acceptable.
    for (const char* good : {"0003", "A-B", "Zoë", "...x", "Auto Number 2"})
        EXPECT_TRUE(IsPlainFolderName(good)) << good;
}

TEST(PatientNoteFromComment, TakesTheFirstOrTheSecondLine)
{
    EXPECT_EQ(PatientNoteFromComment(""), "");
    EXPECT_EQ(PatientNoteFromComment("one"), "one");
    EXPECT_EQ(PatientNoteFromComment("one\r\ntwo"), "one");
    EXPECT_EQ(PatientNoteFromComment("** head\r\nsecond\r\nthird"), "second");
    EXPECT_EQ(PatientNoteFromComment("** alone"), "** alone");
    EXPECT_EQ(PatientNoteFromComment("**\nx"), "x");
    // The first line is used unless it starts with "**" and a second line exists. An empty first
    // line gives "".
    EXPECT_EQ(PatientNoteFromComment("\nsecond"), "");
}

TEST(CapitalizeWords, UpperCasesWordStartsWithRealLetterCase)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"jOHN o'neil", "JoHN O'Neil"}, {"mcdonald", "Mcdonald"}, {"McDONALD", "McDONALD"},
        {"mary ann", "Mary Ann"},       {"élodie éRIC", "Élodie ÉrIC"}, {"ßtraße", "ßtraße"},
        {"zoë-ann", "Zoë-Ann"},         {"1st ave", "1st Ave"},     {"ångström", "Ångström"},
    };
    for (const Case& c : cases) {
        QString text = QString::fromUtf8(c.in);
        const bool changed = CapitalizeWordsInText(text);
        EXPECT_EQ(text.toStdString(), c.out) << c.in;
        // The result reports true only when the text actually changed. A word starts after a
        // space, apostrophe or hyphen. The rest of the word keeps its case, "1st" starts with a
        // digit and stays as it is, and "ß" stays too.
        EXPECT_EQ(changed, std::string(c.in) != c.out) << c.in;
    }
    // Typed key by key, as the edit box sees it.
    QString typed;
    for (const char c : std::string("mary ann")) {
        typed += QChar(c);
        // Running the function on every prefix must give the same result as running it on the
        // whole text, so applying it again to words it has already capitalized changes nothing.
        CapitalizeWordsInText(typed);
    }
    EXPECT_EQ(typed, "Mary Ann");
}

namespace {

// Builds a buffer of 2148 zero bytes with the given values at offsets 2 to 5 and the next value
// stored as four little-endian bytes at 0x49.
std::string Header(unsigned char b2, unsigned char b3, unsigned char b4, unsigned char b5, int next)
{
    std::string bytes(2048 + 100, '\0');
    bytes[2] = char(b2);
    bytes[3] = char(b3);
    bytes[4] = char(b4);
    bytes[5] = char(b5);
    for (int b = 0; b < 4; ++b)
        bytes[0x49 + b] = char((unsigned(next) >> (8 * b)) & 0xff);
    return bytes;
}

int NextValue(const std::string& bytes)
{
    unsigned v = 0;
    for (int b = 0; b < 4; ++b)
        v |= unsigned(static_cast<unsigned char>(bytes[0x49 + b])) << (8 * b);
    return int(v);
}

} // namespace

TEST(BumpParadoxAutoIncrement, RaisesOnlyAKeyedTableHeader)
{
    TempFolder folder("/tmp", "vld-paradox-");
    const std::string file = folder.Root() + "/Patient.DB";
    struct Case {
        std::string bytes;
        bool bumped;
        int after;
    } cases[] = {
        {Header(0, 8, 0, 2, 41), true, 51},
        {Header(0, 8, 0, 2, -5), true, 5},
        {Header(0, 8, 0, 2, 0x7fffffff), true, int(0x80000009u)},
        {Header(0, 8, 1, 2, 41), false, 41},
        {Header(0, 4, 0, 2, 41), false, 41},
        {std::string(60, '\0'), false, 0},
    };
    for (const Case& c : cases) {
        WriteWholeFile(file, c.bytes);
        // The function bumps only a header with bytes 0, 8, 0, 2, adding 10 there: 41 becomes 51,
        // -5 becomes 5, and 0x7fffffff wraps to 0x80000009. Any other header, or a 60-byte file,
        // is left unchanged.
        EXPECT_EQ(BumpParadoxAutoIncrement(file), c.bumped);
        const std::string after = ReadWholeFile(file);
        EXPECT_EQ(after.size(), c.bytes.size());
        // Only a file long enough to hold the counter is read back.
        if (after.size() > 0x4c) {
            EXPECT_EQ(NextValue(after), c.after);
        }
        // Nothing but the four bytes changes.
        std::string expected = c.bytes;
        if (c.bumped)
            for (int b = 0; b < 4; ++b)
                expected[0x49 + b] = after[0x49 + b];
        EXPECT_EQ(after, expected);
    }
    // A missing file is an open error, not a false result.
    EXPECT_THROW(BumpParadoxAutoIncrement(folder.Root() + "/missing.DB"), vcl::EFOpenError);
}
