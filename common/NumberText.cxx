/*
 * Reads and writes decimal numbers with std::from_chars and std::to_chars, which ignore the
 * locale. Both parsers skip blanks and a '+' (which from_chars itself refuses). They return the
 * position after the number, or null.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace {
const char* SkipBlanks(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f'))
        ++p;
    return p;
}
} // namespace

const char* ParseFloatText(const char* p, const char* end, float& value)
{
    p = SkipBlanks(p, end);
    if (p < end && *p == '+')
        ++p;
    double wide = 0;
    auto result = std::from_chars(p, end, wide, std::chars_format::general);
    // from_chars reports underflow and overflow alike as out of range. A negative exponent in the
    // token marks underflow, which becomes 0, while "1e400" returns null.
    if (result.ec == std::errc::result_out_of_range) {
        // Too small for a double is zero, as C's reading gives; too large is refused.
        const std::string_view token(p, size_t(result.ptr - p));
        if (token.find("e-") == std::string_view::npos && token.find("E-") == std::string_view::npos)
            return nullptr;
        wide = 0;
    } else if (result.ec != std::errc()) {
        return nullptr;
    }
    // A finite double above the float maximum, such as 1e39, is refused rather than cast to
    // infinity. A spelled-out infinity or NaN passes through.
    if (std::isfinite(wide) && std::fabs(wide) > double(std::numeric_limits<float>::max()))
        return nullptr;
    value = static_cast<float>(wide);
    return result.ptr;
}

const char* ParseIntText(const char* p, const char* end, long long& value)
{
    p = SkipBlanks(p, end);
    if (p < end && *p == '+')
        ++p;
    auto result = std::from_chars(p, end, value, 10);
    if (result.ec != std::errc())
        return nullptr;
    return result.ptr;
}

void AppendFixedText(std::string& out, double value, int decimals)
{
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) {
        // Only a value beyond 1e300 with many decimals gets here; scientific keeps it readable.
        result = std::to_chars(buffer, buffer + sizeof buffer, value);
    }
    out.append(buffer, result.ptr);
}

void AppendIntText(std::string& out, long long value)
{
    // 24 bytes hold the 20 characters of the most negative long long.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}
