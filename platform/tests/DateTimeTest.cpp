/*
 * Checks the day-count date type against fixed points, with days counted from 1899-12-30 as the
 * whole part and the time of day as the fraction. It covers round trips through encode and decode,
 * Unix seconds in UTC and in a zone set through TZ, short-date formatting with four-digit years,
 * and the placing of two-digit years around the current year.
 */
#include "platform/DateTime.h"
#include "platform/VclExceptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace platform;

TEST(DateTime, EncodesAndDecodesAroundTheEpoch)
{
    // Each case pairs a calendar date with its day count: 1899-12-30 is day 0, so 1900-01-01 is 2,
    // and 0001-01-01 and 9999-12-31 bound the range tested.
    struct Case {
        int y, m, d;
        double days;
    } cases[] = {{1899, 12, 30, 0}, {1900, 1, 1, 2}, {1970, 1, 1, 25569}, {2021, 5, 24, 44340},
                 {2000, 2, 29, 36585}, {1899, 12, 29, -1}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465}};
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(c.days, y, m, d);
        // Packing the decoded date as yyyymmdd compares all three parts in one check, so a failure
        // shows e.g. 20210524 against 20210523.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    }
    // 2021 is not a leap year, so February 29 is refused in the same way as month 13 and hour 24.
    EXPECT_THROW(EncodeDate(2021, 2, 29), vcl::EConvertError);
    EXPECT_THROW(EncodeDate(2021, 13, 1), vcl::EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), vcl::EConvertError);

    // Before 1899-12-30 the fraction still counts forward from midnight.
    const TDateTime before = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    // The date part is -1 and 06:00 is a quarter day added to its magnitude, giving -1.25;
    // decoding must read that as 06:00 on the 29th, not 18:00 on the 28th.
    EXPECT_DOUBLE_EQ(before, -1.25);
    int h, mi, s, ms, y, m, d;
    DecodeTime(before, h, mi, s, ms);
    DecodeDate(before, y, m, d);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(d, 29);

    const TDateTime t = EncodeDateTime(2021, 5, 24, 23, 59, 59, 999);
    DecodeTime(t, h, mi, s, ms);
    // 23:59:59.999 packed as hhmmsszzz is 235959999, so the last millisecond of the day must
    // decode without rounding up.
    EXPECT_EQ(h * 10000000 + mi * 100000 + s * 1000 + ms, 235959999);
}

TEST(DateTime, UnixTimesKeepMilliseconds)
{
    // Unix time 0 is 1970-01-01, day 25569 in the table above; one day before it, -86400 seconds,
    // is exactly one less.
    EXPECT_EQ(DateTimeFromUnixUTC(0), UnixDateDelta);
    // 123456789 nanoseconds give 123 milliseconds: the rest below a millisecond is dropped, not
    // rounded.
    const TDateTime t = DateTimeFromUnixUTC(1621814400, 123456789); // 2021-05-24 00:00:00.123 UTC
    int h, mi, s, ms, y, m, d;
    DecodeDate(t, y, m, d);
    DecodeTime(t, h, mi, s, ms);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20210524);
    EXPECT_EQ(ms, 123);
    EXPECT_EQ(DateTimeToUnixUTC(t), 1621814400);
    EXPECT_EQ(DateTimeFromUnixUTC(-86400), UnixDateDelta - 1);

    // TZ is saved and put back so that EST5, five hours behind UTC with no daylight rule, does not
    // reach later tests; tzset makes the C library read the variable again.
    const char* oldTz = std::getenv("TZ");
    const std::string saved = oldTz ? oldTz : "";
    ::setenv("TZ", "EST5", 1);
    ::tzset();
    const TDateTime local = DateTimeFromUnixLocal(1621814400);
    // Midnight UTC on the 24th is 19:00 on the 23rd five hours to the west.
    EXPECT_NEAR(local, EncodeDateTime(2021, 5, 23, 19, 0, 0, 0), 1e-9);
    EXPECT_EQ(DateTimeToUnixLocal(local), 1621814400);
    if (oldTz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();

    const TDateTime utc = NowUTC();
    // Two seconds of tolerance allow for the clock moving on between the two readings.
    EXPECT_NEAR(DateTimeToUnixUTC(utc), static_cast<double>(std::time(nullptr)), 2.0);
}

TEST(DateTime, ShortDateHasFourDigitYears)
{
    // The cases show d and m unpadded against dd and mm padded, mmm as a month name, yy as two
    // digits, and quoted text copied as it is.
    const TDateTime date = EncodeDate(2021, 5, 24);
    struct Case {
        const char* format;
        const char* expected;
    } cases[] = {{"m/d/yyyy", "5/24/2021"}, {"dd.mm.yyyy", "24.05.2021"}, {"yyyy-mm-dd", "2021-05-24"},
                 {"yy/mm/dd", "21/05/24"}, {"d mmm yyyy", "24 May 2021"}, {"\"day\" d", "day 24"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatDate(date, c.format), c.expected) << c.format;
    // yyyy pads year 33 to four digits.
    EXPECT_EQ(FormatDate(EncodeDate(33, 1, 2), "yyyy"), "0033");

    SetShortDateFormat("dd/mm/yyyy");
    EXPECT_EQ(FormatShortDate(date), "24/05/2021");
    SetShortDateFormat("");
    // The locale's format, whatever it is, shows the year in four digits.
    const std::string shown = FormatShortDate(date);
    EXPECT_NE(shown.find("2021"), std::string::npos) << shown;
    // A format set again wins over the locale's; the empty format at the end leaves the locale's
    // format for later tests.
    SetShortDateFormat("m/d/yyyy");
    EXPECT_EQ(FormatShortDate(date), "5/24/2021");
    SetShortDateFormat("");
}

TEST(DateTime, ATwoDigitYearLiesWithinFiftyYearsOfThisYear)
{
    int thisYear = 0, month = 0, day = 0;
    DecodeDate(Now(), thisYear, month, day);
    // The probes cover both ends, thisYear-50 and thisYear+49, so exactly one hundred years map
    // one to one onto the two-digit values.
    for (const int year : {thisYear - 50, thisYear - 1, thisYear, thisYear + 1, thisYear + 49})
        EXPECT_EQ(PlaceTwoDigitYear(year % 100), year) << year;
}
