#include "PatientId.h"

#include <QChar>

#include "platform/Strings.h"

namespace {

// The length of the well-formed UTF-8 character that starts at text[i], 0 when none does.
size_t Utf8Length(const std::string& text, size_t i, uint& code)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    code = length == 1 ? lead : lead & (0x7f >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3f);
    }
    return length;
}

bool IsBlank(uint code) { return code <= ' ' || code == 0x7f || QChar::isSpace(code); }

} // namespace

std::string KeptPatientId(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    uint code = 0;
    for (size_t n; begin < end && (n = Utf8Length(text, begin, code)) > 0 && IsBlank(code);)
        begin += n;
    while (end > begin) {
        size_t start = end - 1; // the last character's first byte
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80)
            --start;
        const size_t n = Utf8Length(text, start, code);
        if (n != end - start || !IsBlank(code))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool SamePatientId(const std::string& a, const std::string& b)
{
    return platform::SameText(KeptPatientId(a), KeptPatientId(b));
}
