#pragma once
// Dates as the patient files and the settings store them: a double counting
// days since 1899-12-30, the fraction being the time of day. 0 means "no date".
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using TDateTime = double;

// Unix epoch (1970-01-01) as a TDateTime.
constexpr TDateTime UnixDateDelta = 25569.0;

bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// Throws vcl::EConvertError "Invalid argument to date encode" on a bad date.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);
// Throws vcl::EConvertError "Invalid argument to time encode" on a bad time.
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond);

void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Seconds (and nanoseconds) since the Unix epoch, read as UTC or turned into
// local time; both keep milliseconds and drop what is finer.
TDateTime DateTimeFromUnixUTC(std::int64_t seconds, long nanoseconds = 0);
TDateTime DateTimeFromUnixLocal(std::int64_t seconds, long nanoseconds = 0);
// Whole seconds since the Unix epoch of a UTC or a local TDateTime.
std::int64_t DateTimeToUnixUTC(TDateTime utc);
std::int64_t DateTimeToUnixLocal(TDateTime local);

TDateTime Now();    // local time
TDateTime NowUTC(); // UTC

// A year typed with two digits (0-99) as the full year within 50 years
// before or after this year.
int PlaceTwoDigitYear(int year);

// The user's short date format in the class library's notation (d, dd, m,
// mm, yyyy, literal separators): the locale's short date with the year always
// in four digits, "m/d/yyyy" in en_US and in the C/POSIX locale.
std::string ShortDateFormat();
// Pins the format (tests); an empty text goes back to the locale's.
void SetShortDateFormat(const std::string& format);

// One part of a date format: a field ('d', 'm' or 'y', in either case, with
// the length of its run) or, with field 0, literal text (quotes removed).
struct DateFormatPart {
    char field = 0;
    int count = 0;
    std::string text;
};
std::vector<DateFormatPart> SplitDateFormat(const std::string& format);

// Formats the date part with a format of d, dd, m, mm, yy, yyyy and literal
// characters (text in double or single quotes is copied as is).
std::string FormatDate(TDateTime value, const std::string& format);
std::string FormatShortDate(TDateTime value);

} // namespace platform
