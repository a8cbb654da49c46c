/*
 * Checks BuildMainWindowCaption and ApplyExamineePracticeName against patient folders written into
 * a TestDirectory. The ShortDate fixture pins the short date format to m/d/yyyy for each test and
 * restores the previous one afterwards. This makes the date 2021-03-04 show as 3/4/2021 whatever
 * format the machine uses.
 */
#include <gtest/gtest.h>

#include "app3d/MainWindowCaption.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/tests/StoreTestFiles.h"
#include "platform/DateTime.h"

namespace {

class ShortDate : public ::testing::Test {
protected:
    void SetUp() override
    {
        old_ = platform::ShortDateFormat();
        platform::SetShortDateFormat("m/d/yyyy");
    }
    // Restoring the format keeps later tests from inheriting m/d/yyyy.
    void TearDown() override { platform::SetShortDateFormat(old_); }
    std::string old_;
};

using MainWindowCaption = ShortDate;

TEST_F(MainWindowCaption, NamesThePatientTheSeriesAndTheProduct)
{
    TestDirectory dir;
    const std::string directory = dir.Path() + "/";
    const platform::TDateTime date = platform::EncodeDate(2021, 3, 4);
    dir.Write(MakeModelFileName(Upper, date, 0));
    WriteSeriesNames(directory, {SeriesInfo("Baseline", date)});

    TPatientINI ini(directory);
    ini.ID = "000123";
    // With no first or last name and a zero date, the caption holds only the ID and the product
    // name, and no series part.
    EXPECT_EQ(BuildMainWindowCaption(ini, directory, 0), "000123 - VLD Model Conversion Utility");
    ini.FirstName = "Ann";
    ini.LastName = "Example";
    // A name turns the ID into a parenthesised suffix, and a date found in the series-name file
    // shows as the series name with the date in brackets.
    EXPECT_EQ(BuildMainWindowCaption(ini, directory, date),
              "Ann Example (000123) - Baseline (3/4/2021) - VLD Model Conversion Utility");
    // An empty series-name list leaves the bare date where the series name was.
    WriteSeriesNames(directory, {});
    EXPECT_EQ(BuildMainWindowCaption(ini, directory, date),
              "Ann Example (000123) - 3/4/2021 - VLD Model Conversion Utility");
}

// Only a practice name that is empty or all whitespace is replaced, and the office phone is
// cleared with it. The return value says whether anything was written. Reading the folder again
// shows the change reached the file and the ID stayed.
TEST(ExamineePracticeName, IsWrittenOnlyForABlankPracticeName)
{
    struct Case {
        const char* practice;
        bool written;
        const char* expectedPractice;
        const char* expectedPhone;
    };
    const Case cases[] = {
        {"", true, "VLD Clinical Examinee", ""},
        {"  \t ", true, "VLD Clinical Examinee", ""},
        {"Smile Dental", false, "Smile Dental", "555-1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.practice);
        TestDirectory dir;
        const std::string directory = dir.Path() + "/";
        {
            TPatientINI ini(directory);
            ini.ID = "7";
            ini.PracticeName = c.practice;
            ini.OfficePhone = "555-1234";
            ini.Save();
        }
        TPatientINI ini(directory);
        EXPECT_EQ(ApplyExamineePracticeName(ini), c.written);
        TPatientINI reread(directory);
        EXPECT_EQ(reread.PracticeName, c.expectedPractice);
        EXPECT_EQ(reread.OfficePhone, c.expectedPhone);
        EXPECT_EQ(reread.ID, "7");
    }
}

} // namespace
