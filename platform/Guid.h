#pragma once
// Globally unique identifiers in the Windows layout and text form.
#include <cstdint>
#include <string>

namespace platform {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    bool operator==(const Guid& other) const;
    bool operator!=(const Guid& other) const { return !(*this == other); }
};

// A new random (version 4) GUID.
Guid NewGuid();
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
std::string GuidToString(const Guid& guid);
// Accepts the braced form in either case; false on anything else.
bool TryStringToGuid(const std::string& text, Guid& guid);
// GuidToString(NewGuid()).
std::string NewGuidString();
// The 16 bytes as Windows keeps a GUID in memory (first three fields little-endian).
void GuidToBytes(const Guid& guid, std::uint8_t out[16]);

} // namespace platform
