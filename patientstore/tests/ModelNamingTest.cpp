/*
 * Checks the naming of series and model files: the name tables, tooth numbers, file name and date
 * formats, the range of series dates that read back, and the search for a model file in a folder.
 * Dates are platform::TDateTime day counts. May24 is a literal, and the second test asserts that
 * it equals EncodeDate(2021, 5, 24). The folder tests write named files with TestDirectory and
 * compare which name each search returns.
 */
#include "ModelNaming.h"

#include <gtest/gtest.h>

#include "StoreTestFiles.h"
#include "platform/VclExceptions.h"

using platform::EncodeDate;

namespace {

// Whole days since 1899-12-30 of 24 May 2021.
constexpr platform::TDateTime May24 = 44340;

TEST(ModelNaming, TablesMatchTheFileGrammar)
{
    EXPECT_STREQ(ModelTypeCodes[WaxBtCR], "WaxBtCR");
    EXPECT_STREQ(ModelTypeNames[FaceMH], "Mouth Halfway Open Face Scan");
    EXPECT_STREQ(ModelTypeShortNames[COModels], "CO Models");
    EXPECT_STREQ(ToothNames[DentalSoftTissue], "Dental Soft Tissue");
    EXPECT_STREQ(ToothNames[7], "Right Central Incisor");

    struct Case {
        ModelType arch;
        int segment;
        int number;
    };
    // Per these rows, segments 0 to 15 map to two-digit numbers that depend on the arch. Soft
    // tissue, no segment, and any type that is not an arch give -1.
    const Case cases[] = {
        {Lower, 7, 31}, {Lower, 8, 21}, {Upper, 0, 8}, {Upper, 15, 18}, {Lower, 0, 38}, {Lower, 15, 28},
        {Upper, DentalSoftTissue, -1}, {Upper, NoSegment, -1}, {FaceRL, 3, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToothNumber(c.arch, ModelSegmentType(c.segment)), c.number) << c.arch << " " << c.segment;

    // The form is type, series date as yymmdd, "000000", a dash, a two-digit number, an optional
    // stamp, then the extension. With tooth number 8 and stamp "210524103015", this gives
    // "-08210524103015".
    EXPECT_EQ(MakeModelFileName(Upper, May24, 0), "Upper210524000000-00.ply");
    EXPECT_EQ(MakeModelFileName(Upper, May24, ToothNumber(Upper, ModelSegmentType(0)), "210524103015"),
              "Upper210524000000-08210524103015.ply");
    EXPECT_EQ(MakeModelFileName(FaceRL, May24, 0, "", ".jpg"), "FaceRL210524000000-00.jpg");
    // The stamp is yymmddhhmmss: 10:30:15 on 24 May 2021 gives "210524103015".
    EXPECT_EQ(FormatCreationStamp(EncodeDate(2021, 5, 24) + platform::EncodeTime(10, 30, 15, 0)), "210524103015");
}

TEST(ModelNaming, SeriesDatesRoundTrip)
{
    // The time of day is dropped: 3 January 2009 at 17:45 gives "090103".
    EXPECT_EQ(FormatSeriesDate(EncodeDate(2009, 1, 3) + platform::EncodeTime(17, 45, 0, 0)), "090103");
    ASSERT_EQ(EncodeDate(2021, 5, 24), May24);
    EXPECT_EQ(ParseSeriesDate("210524"), May24);
    EXPECT_EQ(ParseSeriesDate(FormatSeriesDate(EncodeDate(1999, 12, 31))), EncodeDate(1999, 12, 31));

    // A letter, an empty or short text, month 13 and day 32 must each throw EConvertError.
    for (const char* bad : {"21x524", "", "2105", "211324", "210532"}) {
        EXPECT_THROW(ParseSeriesDate(bad), vcl::EConvertError) << bad;
    }
}

TEST(ModelNaming, TheSeriesDateRangeIsWhereTheFileNamesReadBack)
{
    // Last - First == 99, so the range spans a hundred years, and the current year must lie within
    // it.
    const SeriesDateYears years = SeriesDateRange();
    // A hundred years, this one among them.
    EXPECT_EQ(years.Last - years.First, 99);
    int thisYear = 0, month = 0, day = 0;
    platform::DecodeDate(platform::Now(), thisYear, month, day);
    EXPECT_LE(years.First, thisYear);
    EXPECT_GE(years.Last, thisYear);

    struct Case {
        int year, month, day;
        bool readsBack;
    };
    // Both bounds are inclusive, and one day past either bound fails. A date a hundred years off
    // also fails: its yymmdd name is the same as a date inside the range, so it reads back as that
    // other day.
    const Case cases[] = {
        {years.First, 1, 1, true},       {years.First, 12, 31, true},  {years.Last, 1, 1, true},
        {years.Last, 12, 31, true},      {years.First - 1, 12, 31, false}, {years.Last + 1, 1, 1, false},
        {years.First + 100, 1, 1, false}, {years.Last - 100, 12, 31, false}, {years.First + 1, 2, 29, false},
        {1899, 12, 30, false}, // the date origin, which no file name can give
    };
    for (const Case& c : cases) {
        platform::TDateTime date = 0;
        if (!platform::TryEncodeDate(c.year, c.month, c.day, date))
            continue; // 29 February of a year without one
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        EXPECT_EQ(SeriesDateReadsBack(date), c.readsBack);
        // Adding 0.75 moves the date to 18:00 on the same day, which must not change the answer.
        EXPECT_EQ(SeriesDateReadsBack(date + 0.75), c.readsBack) << "the time of day plays no role";
        // The range and the reading agree: what reads back is that day.
        platform::TDateTime read = 0;
        // A name that does not parse leaves read at 0.
        try {
            read = ParseSeriesDate(FormatSeriesDate(date));
        } catch (const vcl::EConvertError&) {
        }
        EXPECT_EQ(read == date, c.readsBack);
    }
    // Every year of the range, and no other, reads back.
    for (int year = years.First - 150; year <= years.Last + 150; ++year)
        EXPECT_EQ(SeriesDateReadsBack(EncodeDate(year, 3, 5)), year >= years.First && year <= years.Last) << year;

    // The hint text follows the short date format. The format is set back to empty afterwards so
    // later tests do not inherit "m/d/yyyy".
    platform::SetShortDateFormat("m/d/yyyy");
    EXPECT_EQ(SeriesDateRangeText(), "Please choose a series date from 1/1/" + std::to_string(years.First) +
                                         " to 12/31/" + std::to_string(years.Last) + ".");
    platform::SetShortDateFormat("");
}

TEST(ModelNaming, FindModelFilePrefersTheNewestStampUnlessExact)
{
    TestDirectory dir;
    dir.Write("Upper210524000000-00.ply");
    dir.Write("Upper210524000000-00210601120000.ply");
    dir.Write("Upper210524000000-11210524103015.ply");
    dir.Write("Upper210525000000-00.ply");
    dir.Write("Upper210524000000-r11.ply");

    // Not exact: the stamped name beats the plain one. Exact: only the unstamped name counts, so
    // number 11 with only a stamped file gives "".
    EXPECT_EQ(FindModelFile(dir.Path(), Upper, May24, 0, false, false), "Upper210524000000-00210601120000.ply");
    EXPECT_EQ(FindModelFile(dir.Path(), Upper, May24, 0, true, false), "Upper210524000000-00.ply");
    EXPECT_EQ(FindModelFile(dir.Path(), Upper, May24, 11, false, false), "Upper210524000000-11210524103015.ply");
    EXPECT_EQ(FindModelFile(dir.Path(), Upper, May24, 11, true, false), "");
    // With the last flag set, the "-r11" file is found. A file of another day or type, and a
    // folder that does not exist, give "".
    EXPECT_EQ(FindModelFile(dir.Path(), Upper, May24, 11, true, true), "Upper210524000000-r11.ply");
    EXPECT_EQ(FindModelFile(dir.Path(), Lower, May24, 0, false, false), "");
    EXPECT_EQ(FindModelFile(dir.File("missing"), Upper, May24, 0, false, false), "");
}

TEST(ModelNaming, FindModelFileIgnoresCaseAndKeepsTheSpellingOnDisk)
{
    TestDirectory dir;
    dir.Write("Lower210524000000-00.ini");
    dir.Write("upper210524000000-00.PLY");
    dir.Write("FaceRL210524123456-00.ply"); // any six characters of time

    // The settings alone still name the model file.
    EXPECT_EQ(FindModelFile(dir.Path(), Lower, May24, 0, true, false), "Lower210524000000-00.ply");
    EXPECT_EQ(FindModelFile(dir.Path(), Upper, May24, 0, true, false), "upper210524000000-00.PLY");
    EXPECT_EQ(FindModelFile(dir.Path(), FaceRL, May24, 0, true, false), "FaceRL210524123456-00.ply");
}

TEST(ModelNaming, FindMainModelFileOrder)
{
    struct Case {
        std::set<std::string> files;
        std::string expected;
    };
    // Per the rows: -96 or -97 beats -00, a stamped -96 beats an unstamped -97, and a stamped -00
    // beats a plain one. A folder with only a segment file and another type gives "".
    const Case cases[] = {
        {{"Upper210524000000-00.ply", "Upper210524000000-96.ply"}, "Upper210524000000-96.ply"},
        {{"Upper210524000000-00.ply", "Upper210524000000-97.ply"}, "Upper210524000000-97.ply"},
        {{"Upper210524000000-97.ply", "Upper210524000000-96210601120000.ply"}, "Upper210524000000-96210601120000.ply"},
        {{"Upper210524000000-00.ply", "Upper210524000000-00210601120000.ply"}, "Upper210524000000-00210601120000.ply"},
        {{"Upper210524000000-00.ply"}, "Upper210524000000-00.ply"},
        {{"Upper210524000000-05.ply", "Lower210524000000-00.ply"}, ""},
    };
    for (const Case& c : cases) {
        TestDirectory dir;
        for (const std::string& f : c.files)
            dir.Write(f);
        EXPECT_EQ(FindMainModelFile(dir.Path(), Upper, May24), c.expected);
    }
}

} // namespace
