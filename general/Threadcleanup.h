#pragma once
// Small helpers: the floating-point set-up that each GUI program runs first,
// a list of strings as an ordered set, date parsing with a given short date
// format, and the current UTC time as a date-time (days since 1899-12-30).
#include <set>
#include <string>
#include <vector>

#include "platform/DateTime.h"

// Masks every floating-point exception for the life of the process: x87
// control word 0x27F (53-bit precision, round to nearest) and MXCSR 0x1F80, so
// that divisions by zero and invalid operations give infinities and NaNs.
void MaskFloatingPointExceptions();

namespace zelutil {

// Exact, case-sensitive ordered set of the strings; duplicates collapse.
std::set<std::string> ToStringSet(const std::vector<std::string>& strings);

// Parses text as a date in shortDateFormat ("m/d/yyyy", "yy/mm/dd") with "/"
// as the date separator; two-digit years fall in the 50-year window around
// now. Throws vcl::EConvertError "'<text>' is not a valid date" otherwise.
platform::TDateTime ParseDate(const std::string& text, const std::string& shortDateFormat);

// Current UTC date and time (to the millisecond) as days since 1899-12-30.
platform::TDateTime NowUTC();

} // namespace zelutil
