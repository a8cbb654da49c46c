/*
 * Masks floating-point exceptions, turns a string list into a set, parses dates with "/"
 * separators in the order a short date format implies, and forwards the UTC clock. ParseDate
 * drives TryParseDate, which reads two or three numbers through ScanNumber and ScanSeparator, maps
 * them to year, month and day by OrderOf, and leaves the checks of month and day ranges to
 * platform::TryEncodeDate.
 */
#include "Threadcleanup.h"

#include <cctype>
#include <ctime>
#include <fenv.h>

#include "platform/DateTime.h"
#include "platform/VclExceptions.h"

void MaskFloatingPointExceptions()
{
#if defined(__x86_64__) || defined(__i386__)
    const unsigned short x87 = 0x27F;
    unsigned int mxcsr = 0x1F80;
    __asm__ __volatile__("fclex\n\tfldcw %0" : : "m"(x87));
    __asm__ __volatile__("ldmxcsr %0" : : "m"(mxcsr));
#else
    // On other processors the same masking goes through the C library's fenv call.
    fedisableexcept(FE_ALL_EXCEPT);
#endif
}

namespace zelutil {

std::set<std::string> ToStringSet(const std::vector<std::string>& strings)
{
    return std::set<std::string>(strings.begin(), strings.end());
}

namespace {

enum class DateOrder { MDY, DMY, YMD };

// The first of the letters Y, M or D in the format decides the order.
DateOrder OrderOf(const std::string& format)
{
    // For example "dd.mm.yyyy" meets D first and gives DMY, "yy/mm/dd" gives YMD, and a format
    // with none of these letters falls through to MDY; E is read like Y.
    for (char c : format) {
        switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'E':
        case 'Y':
            return DateOrder::YMD;
        case 'M':
            return DateOrder::MDY;
        case 'D':
            return DateOrder::DMY;
        default:
            break;
        }
    }
    return DateOrder::MDY;
}

void SkipBlanks(const std::string& s, std::size_t& pos)
{
    while (pos < s.size() && s[pos] == ' ')
        ++pos;
}

bool ScanNumber(const std::string& s, std::size_t& pos, int& number, int& digits)
{
    SkipBlanks(s, pos);
    std::size_t i = pos;
    int n = 0;
    // Reading stops once n reaches 1000, so "12345" reads 1234 and leaves "5" unread, and the date
    // is then rejected by the separator or end check; n never overflows.
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && n < 1000)
        n = n * 10 + (s[i++] - '0');
    if (i == pos)
        return false;
    // The digit count lets the caller tell "21" (two digits, windowed) from "0021" (four digits,
    // kept as year 21).
    digits = static_cast<int>(i - pos);
    number = n;
    pos = i;
    return true;
}

bool ScanSeparator(const std::string& s, std::size_t& pos)
{
    SkipBlanks(s, pos);
    if (pos < s.size() && s[pos] == '/') {
        ++pos;
        return true;
    }
    return false;
}

int CurrentYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

bool TryParseDate(const std::string& text, const std::string& format, platform::TDateTime& result)
{
    const DateOrder order = OrderOf(format);
    std::size_t pos = 0;
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!ScanNumber(text, pos, n1, l1) || !ScanSeparator(text, pos) || !ScanNumber(text, pos, n2, l2))
        return false;
    int y = 0, m = 0, d = 0;
    // A third number makes it a full date, e.g. MDY "3/4/21" gives m=3, d=4 and y=21, which has
    // two digits and so is placed by PlaceTwoDigitYear.
    if (ScanSeparator(text, pos)) {
        if (!ScanNumber(text, pos, n3, l3))
            return false;
        int yearDigits = 0;
        switch (order) {
        case DateOrder::MDY: y = n3; yearDigits = l3; m = n1; d = n2; break;
        case DateOrder::DMY: y = n3; yearDigits = l3; m = n2; d = n1; break;
        case DateOrder::YMD: y = n1; yearDigits = l1; m = n2; d = n3; break;
        }
        if (yearDigits <= 2)
            y = platform::PlaceTwoDigitYear(y);
    } else {
        // With only two numbers the year is the current local one; YMD reads the pair as month
        // then day, like MDY.
        y = CurrentYear();
        if (order == DateOrder::DMY) {
            d = n1;
            m = n2;
        } else {
            m = n1;
            d = n2;
        }
    }
    // One trailing "/" is accepted only after three numbers ("3/4/2021/"); after two, the earlier
    // separator test has already taken it and the missing third number fails.
    ScanSeparator(text, pos);
    SkipBlanks(text, pos);
    if (pos != text.size())
        return false;
    return platform::TryEncodeDate(y, m, d, result);
}

} // namespace

platform::TDateTime ParseDate(const std::string& text, const std::string& shortDateFormat)
{
    platform::TDateTime result = 0;
    if (!TryParseDate(text, shortDateFormat, result))
        throw vcl::EConvertError("'" + text + "' is not a valid date");
    return result;
}

platform::TDateTime NowUTC()
{
    return platform::NowUTC();
}

} // namespace zelutil
