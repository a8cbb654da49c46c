/*
 * Checks the date parser, the UTC clock, the string-set helper and the floating-point masking
 * helper against values worked out separately with the C library. Dates are compared as day counts
 * from 1899-12-30, so most expected values come from Serial rather than from literals. Every parse
 * failure must raise EConvertError whose message quotes the rejected text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "Threadcleanup.h"
#include "platform/VclExceptions.h"

using namespace zelutil;

namespace {

// Days since 1899-12-30 of a civil date, via the C library.
double Serial(int y, int m, int d)
{
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    // timegm reads the fields as UTC, so no time-zone shift creeps in; flooring seconds/86400
    // gives days since 1970-01-01, and adding 25569 moves the origin to 1899-12-30 (1970-01-01
    // gives 0 + 25569).
    return std::floor(static_cast<double>(timegm(&t)) / 86400.0) + 25569.0;
}

int ThisYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    // The year-less case expects the current local year, so the year is read with localtime_r
    // rather than in UTC.
    localtime_r(&now, &t);
    return t.tm_year + 1900;
}

} // namespace

// Leading and trailing spaces are ignored, and two-digit years map 99 to 1999 and 21 to 2021;
// 1900-01-01 is 2.0 because 1899-12-30 is day 0 and 1899-12-31 is day 1.
TEST(ThreadcleanupTest, ParseDateAcceptsTheFormatsOrder)
{
    struct Case {
        const char* text;
        const char* format;
        double expected;
    } cases[] = {
        {"12/31/2021", "m/d/yyyy", Serial(2021, 12, 31)},
        {"1/5/2021", "m/d/yyyy", Serial(2021, 1, 5)},
        {" 2/29/2020 ", "m/d/yyyy", Serial(2020, 2, 29)},
        {"21/01/05", "yy/mm/dd", Serial(2021, 1, 5)},
        {"99/12/31", "yy/mm/dd", Serial(1999, 12, 31)},
        {"31/12/2021", "dd/mm/yyyy", Serial(2021, 12, 31)},
        {"1/1/1900", "m/d/yyyy", 2.0},
        {"12/30/1899", "m/d/yyyy", 0.0},
        {"3/4", "m/d/yyyy", Serial(ThisYear(), 3, 4)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDate(c.text, c.format), c.expected) << c.text << " as " << c.format;
}

TEST(ThreadcleanupTest, ParseDateRejectsWhatIsNoDate)
{
    // Under m/d/yyyy these fail as month 31, 29 February of a common year, month 13, empty text,
    // the wrong separator, trailing text, letters and month 0.
    const char* bad[] = {"31/12/2021", "2/29/2021", "13/1/2021", "", "12-31-2021", "12/31/2021x", "a/b/c",
                         "0/1/2021"};
    for (const char* text : bad) {
        try {
            ParseDate(text, "m/d/yyyy");
            ADD_FAILURE() << "accepted " << text;
        } catch (const vcl::EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + text + "' is not a valid date");
        }
    }
}

TEST(ThreadcleanupTest, NowUTCAndStringSets)
{
    // The serial keeps the fraction of the day, and the tolerance is five seconds expressed in
    // days.
    const double expected = 25569.0 + static_cast<double>(std::time(nullptr)) / 86400.0;
    EXPECT_NEAR(NowUTC(), expected, 5.0 / 86400.0);

    // The set orders by byte value, so "B" sorts before "a" and the duplicate "b" is kept once.
    const std::set<std::string> set = ToStringSet({"b", "a", "b", "B"});
    EXPECT_EQ(std::vector<std::string>(set.begin(), set.end()), (std::vector<std::string>{"B", "a", "b"}));
}

TEST(ThreadcleanupTest, MaskedDivisionGivesInfinity)
{
    MaskFloatingPointExceptions();
    unsigned short cw = 0;
    unsigned int mxcsr = 0;
#if defined(__x86_64__)
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    __asm__ __volatile__("stmxcsr %0" : "=m"(mxcsr));
    EXPECT_EQ(cw, 0x27F);
    EXPECT_EQ(mxcsr & ~0x3Fu, 0x1F80u); // status flags may be raised since
#endif
    // volatile keeps the compiler from folding these divisions at build time, so they run under
    // the control words just set.
    volatile double zero = 0.0;
    EXPECT_TRUE(std::isinf(1.0 / zero));
    volatile long double lzero = 0.0L;
    EXPECT_TRUE(std::isinf(1.0L / lzero));
    EXPECT_TRUE(std::isnan(zero / zero));
}
