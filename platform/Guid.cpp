/*
 * Makes, compares, prints, parses and lays out GUIDs held in the Windows four-field form; the text
 * form and the byte layout both go through the same fields, so a GUID read by TryStringToGuid
 * prints back the same in upper case.
 */
#include "Guid.h"

#include "VclExceptions.h"

#include <cstdio>
#include <cstring>
#include <sys/random.h>

namespace platform {

bool Guid::operator==(const Guid& other) const
{
    return data1 == other.data1 && data2 == other.data2 && data3 == other.data3 &&
           std::memcmp(data4, other.data4, sizeof data4) == 0;
}

// Fills all 16 bytes from getrandom, which may return fewer bytes than asked for, so the loop
// keeps reading until every byte is filled.
Guid NewGuid()
{
    std::uint8_t b[16];
    size_t got = 0;
    while (got < sizeof b) {
        const ssize_t n = getrandom(b + got, sizeof b - got, 0);
        if (n < 0) {
            // An interrupted call is simply retried; any other failure throws.
            if (errno == EINTR)
                continue;
            throw vcl::LastOSError();
        }
        got += static_cast<size_t>(n);
    }
    Guid g;
    // The first bytes become the fields most-significant first, so b[0..3] = 12 34 56 78 gives
    // data1 0x12345678.
    g.data1 = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
    g.data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
    // Version 4 (random), variant 1, as CoCreateGuid makes them.
    g.data3 = static_cast<std::uint16_t>((((b[6] & 0x0F) | 0x40) << 8) | b[7]);
    std::memcpy(g.data4, b + 8, 8);
    // The top two bits become 10: a random 0xFF here becomes 0xBF, just as data3's top nibble is
    // forced to 4 (0xAB in b[6] gives 0x4B).
    g.data4[0] = static_cast<std::uint8_t>((g.data4[0] & 0x3F) | 0x80);
    return g;
}

std::string GuidToString(const Guid& g)
{
    // The braced form is 38 characters plus the terminator, which fits in 40.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2,
                  g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                  g.data4[7]);
    return buf;
}

namespace {
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

bool TryStringToGuid(const std::string& text, Guid& guid)
{
    // Only the exact 38-character braced form is taken; hex pairs fill the 16 bytes in text order.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    std::uint8_t bytes[16];
    size_t k = 0;
    for (size_t i = 1; i < 37;) {
        // The dashes sit after the 8th, 12th, 16th and 20th hex digit; the remaining positions
        // give 4, 2, 2, 2 and 6 bytes.
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-')
                return false;
            ++i;
            continue;
        }
        const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[k++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    guid.data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
                 (std::uint32_t(bytes[2]) << 8) | bytes[3];
    guid.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid.data4, bytes + 8, 8);
    return true;
}

std::string NewGuidString()
{
    return GuidToString(NewGuid());
}

// The first three fields are written least-significant byte first, so data1 0x12345678 becomes 78
// 56 34 12; data4 is copied as it is.
void GuidToBytes(const Guid& g, std::uint8_t out[16])
{
    out[0] = static_cast<std::uint8_t>(g.data1);
    out[1] = static_cast<std::uint8_t>(g.data1 >> 8);
    out[2] = static_cast<std::uint8_t>(g.data1 >> 16);
    out[3] = static_cast<std::uint8_t>(g.data1 >> 24);
    out[4] = static_cast<std::uint8_t>(g.data2);
    out[5] = static_cast<std::uint8_t>(g.data2 >> 8);
    out[6] = static_cast<std::uint8_t>(g.data3);
    out[7] = static_cast<std::uint8_t>(g.data3 >> 8);
    std::memcpy(out + 8, g.data4, 8);
}

} // namespace platform
