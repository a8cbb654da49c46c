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
    const Case cases[] = {
        {Lower, 7, 31}, {Lower, 8, 21}, {Upper, 0, 8}, {Upper, 15, 18}, {Lower, 0, 38}, {Lower, 15, 28},
        {Upper, DentalSoftTissue, -1}, {Upper, NoSegment, -1}, {FaceRL, 3, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToothNumber(c.arch, ModelSegmentType(c.segment)), c.number) << c.arch << " " << c.segment;

    EXPECT_EQ(MakeModelFileName(Upper, May24, 0), "Upper210524000000-00.ply");
    EXPECT_EQ(MakeModelFileName(Upper, May24, ToothNumber(Upper, ModelSegmentType(0)), "210524103015"),
              "Upper210524000000-08210524103015.ply");
    EXPECT_EQ(MakeModelFileName(FaceRL, May24, 0, "", ".jpg"), "FaceRL210524000000-00.jpg");
    EXPECT_EQ(FormatCreationStamp(EncodeDate(2021, 5, 24) + platform::EncodeTime(10, 30, 15, 0)), "210524103015");
}

TEST(ModelNaming, SeriesDatesRoundTrip)
{
    EXPECT_EQ(FormatSeriesDate(EncodeDate(2009, 1, 3) + platform::EncodeTime(17, 45, 0, 0)), "090103");
    ASSERT_EQ(EncodeDate(2021, 5, 24), May24);
    EXPECT_EQ(ParseSeriesDate("210524"), May24);
    EXPECT_EQ(ParseSeriesDate(FormatSeriesDate(EncodeDate(1999, 12, 31))), EncodeDate(1999, 12, 31));

    for (const char* bad : {"21x524", "", "2105", "211324", "210532"}) {
        EXPECT_THROW(ParseSeriesDate(bad), vcl::EConvertError) << bad;
    }
}

TEST(ModelNaming, FindModelFilePrefersTheNewestStampUnlessExact)
{
    TestDirectory dir;
    dir.Write("Upper210524000000-00.ply");
    dir.Write("Upper210524000000-00210601120000.ply");
    dir.Write("Upper210524000000-11210524103015.ply");
    dir.Write("Upper210525000000-00.ply");
    dir.Write("Upper210524000000-r11.ply");

    EXPECT_EQ(FindModelFile(dir.Path(), Upper, May24, 0, false, false), "Upper210524000000-00210601120000.ply");
    EXPECT_EQ(FindModelFile(dir.Path(), Upper, May24, 0, true, false), "Upper210524000000-00.ply");
    EXPECT_EQ(FindModelFile(dir.Path(), Upper, May24, 11, false, false), "Upper210524000000-11210524103015.ply");
    EXPECT_EQ(FindModelFile(dir.Path(), Upper, May24, 11, true, false), "");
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
