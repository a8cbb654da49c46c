/*
 * Converts between TDateTime values, calendar dates, times of day, Unix seconds and date text.
 * Every conversion goes through a day count since 1970-01-01 (DaysFromCivil and CivilFromDays)
 * shifted by kEpochDay, with Split and Join separating whole days from milliseconds. A negative
 * TDateTime keeps the time as an unsigned fraction, so Split, Join and EncodeDateTime subtract it
 * instead of adding. The short date format is read from the system locale on first use, kept under
 * a mutex, and can be pinned by SetShortDateFormat.
 */
#include "DateTime.h"

#include "VclExceptions.h"

#include <QLocale>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace platform {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Counting years from March puts the leap day at the end of the year, so a day's place in the
    // year (doy) needs no leap test; each 400-year era is 146097 days. For 1970-01-01: y=1969,
    // era=4, yoe=369, doy=306, doe=135080, and 4*146097+135080-719468 gives 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: day 0 gives 1970, 1, 1. The era division rounds down for negative z,
// so dates before 0000-03-01 still get a remainder doe within one era.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// Whole days of a TDateTime relative to 1899-12-30 and its milliseconds into the day.
void Split(TDateTime value, std::int64_t& days, std::int64_t& ms)
{
    // trunc rounds toward zero, so -1.25 gives days -1 and 6:00 (21600000 ms), not -2. Rounding
    // the fraction can reach a whole day, and the clamp keeps such a value on its own date at
    // 23:59:59.999.
    const double whole = std::trunc(value);
    days = static_cast<std::int64_t>(whole);
    ms = std::llround(std::fabs(value - whole) * kMsPerDay);
    if (ms >= kMsPerDay)
        ms = kMsPerDay - 1;
}

TDateTime Join(std::int64_t days, std::int64_t ms)
{
    // Join mirrors Split: for a negative day count the time is subtracted, so Join(-1, 21600000)
    // is -1.25.
    const double frac = static_cast<double>(ms) / kMsPerDay;
    return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

// Constant-initialised: dates encoded during other files' static initialisation need it.
constexpr std::int64_t kEpochDay = DaysFromCivil(1899, 12, 30);

// Division in C++ truncates toward zero, so a negative remainder is moved into the previous day:
// -1 ms gives days -1 and ms 86399999, i.e. 1969-12-31 23:59:59.999.
TDateTime FromUnixMs(std::int64_t unixMs)
{
    std::int64_t days = unixMs / kMsPerDay, ms = unixMs % kMsPerDay;
    if (ms < 0) {
        ms += kMsPerDay;
        --days;
    }
    return Join(days - kEpochDay, ms);
}

// Guards g_pinnedFormat; an empty g_pinnedFormat means the locale has not been read, or was
// unpinned.
std::mutex g_formatMutex;
std::string g_pinnedFormat;

// Turns Qt's short date pattern into this library's letters: d stays d, M and L become m, any y
// run becomes yyyy, quoted text is put in double quotes. Any other letter, or a pattern without
// all three fields, gives "m/d/yyyy".
std::string LocaleShortDateFormat()
{
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        return "m/d/yyyy";
    const QString qt = locale.dateFormat(QLocale::ShortFormat);
    std::string out;
    bool sawDay = false, sawMonth = false, sawYear = false;
    for (int i = 0; i < qt.size();) {
        const QChar c = qt[i];
        if (c == '\'') {
            // Quoted literal in Qt's notation; '' is one quote.
            int j = i + 1;
            std::string lit;
            while (j < qt.size() && qt[j] != '\'')
                lit += qt[j++].toLatin1();
            out += "\"" + lit + "\"";
            i = j + 1;
            continue;
        }
        // n is the length of the run of c, so "dd.MM.yy" is read as dd, ".", MM, ".", yy.
        int n = 1;
        while (i + n < qt.size() && qt[i + n] == c)
            ++n;
        if (c == 'd') {
            out += std::string(static_cast<size_t>(std::min(n, 4)), 'd');
            sawDay = true;
        } else if (c == 'M' || c == 'L') {
            out += std::string(static_cast<size_t>(std::min(n, 4)), 'm');
            sawMonth = true;
        } else if (c == 'y') {
            out += "yyyy"; // the year always in four digits
            sawYear = true;
        } else if (c.isLetter()) {
            return "m/d/yyyy"; // eras and the like: fall back to the plain form
        } else {
            out += std::string(static_cast<size_t>(n), c.toLatin1());
        }
        i += n;
    }
    if (!sawDay || !sawMonth || !sawYear)
        return "m/d/yyyy";
    return out;
}

const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Only the values 0 to 99 that it is given here get a lead zero; 7 gives "07".
std::string Pad2(int v)
{
    return (v < 10 ? "0" : "") + std::to_string(v);
}

} // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Accepts years 1 to 9999 only, and the day is checked against the month's length, so 2023-02-29
// is refused. The result is a whole number of days.
bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    result = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                                 kEpochDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw vcl::EConvertError("Invalid argument to date encode");
    return r;
}

// The largest time, 23:59:59.999, is 86399999 ms, which still fits in an int before the division.
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        return false;
    result = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / kMsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond)
{
    TDateTime r;
    if (!TryEncodeTime(hour, minute, second, millisecond, r))
        throw vcl::EConvertError("Invalid argument to time encode");
    return r;
}

// Both parts are checked first, so a bad date or time throws before any adding. A date before the
// epoch takes the time subtracted, as Split expects.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    const TDateTime date = EncodeDate(year, month, day);
    const TDateTime time = EncodeTime(hour, minute, second, millisecond);
    return date >= 0 ? date + time : date - time;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    std::int64_t days, ms;
    Split(value, days, ms);
    CivilFromDays(days + kEpochDay, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond)
{
    std::int64_t days, ms;
    Split(value, days, ms);
    // Split keeps ms below one day, so hour stays within 0 to 23.
    millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    second = static_cast<int>(ms % 60);
    ms /= 60;
    minute = static_cast<int>(ms % 60);
    hour = static_cast<int>(ms / 60);
}

TDateTime DateTimeFromUnixUTC(std::int64_t seconds, long nanoseconds)
{
    return FromUnixMs(seconds * 1000 + nanoseconds / 1000000);
}

// The local broken-down time is counted again as if it were UTC, which adds the zone offset (and
// summer time) to the value. If localtime_r fails, the UTC value is returned.
TDateTime DateTimeFromUnixLocal(std::int64_t seconds, long nanoseconds)
{
    const time_t t = static_cast<time_t>(seconds);
    struct tm tm {};
    if (!localtime_r(&t, &tm))
        return DateTimeFromUnixUTC(seconds, nanoseconds);
    const std::int64_t days = DaysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                            static_cast<unsigned>(tm.tm_mday));
    const std::int64_t ms =
        ((tm.tm_hour * 60LL + tm.tm_min) * 60 + tm.tm_sec) * 1000 + nanoseconds / 1000000;
    return FromUnixMs(days * kMsPerDay + ms);
}

std::int64_t DateTimeToUnixUTC(TDateTime utc)
{
    std::int64_t days, ms;
    Split(utc, days, ms);
    return (days + kEpochDay) * 86400 + ms / 1000;
}

// Milliseconds are dropped. tm_isdst of -1 lets mktime decide whether summer time applies, and a
// time it cannot represent returns mktime's -1.
std::int64_t DateTimeToUnixLocal(TDateTime local)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDate(local, y, mo, d);
    DecodeTime(local, h, mi, s, ms);
    struct tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(mktime(&tm));
}

TDateTime Now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return DateTimeFromUnixLocal(ts.tv_sec, ts.tv_nsec);
}

TDateTime NowUTC()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return DateTimeFromUnixUTC(ts.tv_sec, ts.tv_nsec);
}

// The result lies in the 100 years starting 50 years before this year. With this year 2030, base
// is 1980: 45 becomes 1945, which is below base, so 2045; 85 becomes 1985.
int PlaceTwoDigitYear(int year)
{
    int thisYear = 0, month = 0, day = 0;
    DecodeDate(Now(), thisYear, month, day);
    const int base = thisYear - 50;
    year += base / 100 * 100;
    if (year < base)
        year += 100;
    return year;
}

// The locale is read on the first call only; later locale changes are not seen until
// SetShortDateFormat("") clears the cache.
std::string ShortDateFormat()
{
    std::lock_guard<std::mutex> lock(g_formatMutex);
    if (g_pinnedFormat.empty())
        g_pinnedFormat = LocaleShortDateFormat();
    return g_pinnedFormat;
}

void SetShortDateFormat(const std::string& format)
{
    std::lock_guard<std::mutex> lock(g_formatMutex);
    g_pinnedFormat = format;
}

// A quote with no closing partner takes the rest of the format as literal text. OR-ing 0x20 folds
// upper-case letters to lower case, so "MM" and "mm" both give field 'm' with count 2.
std::vector<DateFormatPart> SplitDateFormat(const std::string& format)
{
    std::vector<DateFormatPart> parts;
    for (size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c == '"' || c == '\'') {
            const size_t end = format.find(c, i + 1);
            const size_t stop = end == std::string::npos ? format.size() : end;
            parts.push_back({0, 0, format.substr(i + 1, stop - i - 1)});
            i = stop + 1;
            continue;
        }
        const char lc = static_cast<char>(c | 0x20);
        size_t n = 1;
        while (i + n < format.size() && static_cast<char>(format[i + n] | 0x20) == lc)
            ++n;
        if (lc == 'd' || lc == 'm' || lc == 'y')
            parts.push_back({lc, static_cast<int>(n), std::string()});
        else
            parts.push_back({0, 0, format.substr(i, n)});
        i += n;
    }
    return parts;
}

std::string FormatDate(TDateTime value, const std::string& format)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    std::int64_t days, ms;
    Split(value, days, ms);
    // days+kEpochDay counts days from 1970-01-01; adding 7 keeps the remainder positive for
    // earlier days, and 4 indexes Thursday in kShortDays. Day -1 gives (-1+7+4)%7 = 3, Wednesday.
    const int weekday = static_cast<int>(((days + kEpochDay) % 7 + 7 + 4) % 7); // 1970-01-01 was a Thursday
    std::string out;
    for (const DateFormatPart& part : SplitDateFormat(format)) {
        const int n = part.count;
        if (part.field == 'd') {
            if (n == 1)
                out += std::to_string(d);
            else if (n == 2)
                out += Pad2(d);
            else if (n == 3)
                out += kShortDays[weekday];
            else
                out += kLongDays[weekday];
        } else if (part.field == 'm') {
            if (n == 1)
                out += std::to_string(m);
            else if (n == 2)
                out += Pad2(m);
            else if (n == 3)
                out += kShortMonths[m - 1];
            else
                out += kLongMonths[m - 1];
        } else if (part.field == 'y') {
            // One or two y letters print the last two digits; three or more print at least four
            // digits, e.g. "0987".
            if (n <= 2) {
                out += Pad2(y % 100);
            } else {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%04d", y);
                out += buf;
            }
        } else {
            out += part.text;
        }
    }
    return out;
}

std::string FormatShortDate(TDateTime value)
{
    return FormatDate(value, ShortDateFormat());
}

} // namespace platform
