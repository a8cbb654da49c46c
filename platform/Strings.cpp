/*
 * Converts, compares and formats UTF-8 text: decoding file bytes, folding and mapping case,
 * trimming, and reading and writing numbers without locale effects. NextCodePoint is the strict
 * UTF-8 decoder that IsValidUtf8 and MapCodePoints build on, and AppendUtf8 re-encodes each
 * result. MapCodePoints copies a byte that starts no valid sequence unchanged. CompareText and
 * SameText compare byte by byte when both texts are ASCII, and otherwise compare FoldCase results.
 * TryStrToFloat and FloatToStr switch the thread to the C numeric locale around strtod and
 * snprintf, then restore the previous locale.
 */
#include "Strings.h"

#include <QChar>
#include <QString>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

QString ToQString(const std::string& utf8)
{
    // The size is passed explicitly, so embedded NUL bytes are kept.
    return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
}

std::string FromQString(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

namespace {

// Decodes one code point at i; returns false (and leaves i) on a malformed sequence.
bool NextCodePoint(const std::string& s, size_t& i, char32_t& cp)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) {
        cp = c;
        ++i;
        return true;
    }
    int len;
    char32_t min;
    // Lead bytes 0xC0, 0xC1 and 0xF5 and above fall to the else branch and fail, as do stray
    // continuation bytes 0x80 to 0xBF.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        return false;
    }
    // A sequence cut short by the end of the string fails rather than reading past it.
    if (i + static_cast<size_t>(len) > s.size())
        return false;
    for (int k = 1; k < len; ++k) {
        const unsigned char cc = b(i + static_cast<size_t>(k));
        if ((cc & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // min rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800. Surrogates and
    // values above 0x10FFFF fail too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    i += static_cast<size_t>(len);
    return true;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    // The value alone picks the length: U+00E9 gives C3 A9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 0x80..0x9F; the unassigned bytes keep their own value.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsAscii(const std::string& s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

template <typename Map>
std::string MapCodePoints(const std::string& text, Map map)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp;
        if (!NextCodePoint(text, i, cp)) {
            // Not UTF-8: keep the byte as it is, the caller gave us bytes.
            out += text[i++];
            continue;
        }
        AppendUtf8(out, map(cp));
    }
    return out;
}

} // namespace

bool IsValidUtf8(const std::string& bytes)
{
    size_t i = 0;
    char32_t cp;
    while (i < bytes.size()) {
        // ASCII bytes step ahead directly; only other bytes go through the full decoder.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        if (!NextCodePoint(bytes, i, cp))
            return false;
    }
    return true;
}

std::string DecodeWindows1252(const std::string& bytes)
{
    std::string out;
    // A quarter extra is reserved because every byte 0x80 and above grows to two or three bytes.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            AppendUtf8(out, kCp1252High[c - 0x80]);
        else
            AppendUtf8(out, c);
    }
    return out;
}

namespace {
// UTF-16 after its byte order mark; unpaired surrogates become U+FFFD.
std::string DecodeUtf16(const std::string& bytes, bool bigEndian)
{
    std::string out;
    const auto unit = [&](size_t i) {
        const unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    // Starts at 2 to skip the byte order mark, and drops an odd trailing byte. A high surrogate is
    // combined only when a low one follows: D83D DE00 gives U+1F600.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        char32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}
} // namespace

std::string DecodeText(const std::string& bytes)
{
    // The byte order mark is checked before UTF-8 validity; FF FE and FE FF are never valid UTF-8,
    // so the two checks cannot both apply.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return DecodeUtf16(bytes, false);
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
        return DecodeUtf16(bytes, true);
    if (IsValidUtf8(bytes)) {
        if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
            return bytes.substr(3);
        return bytes;
    }
    return DecodeWindows1252(bytes);
}

std::string FoldCase(const std::string& text)
{
    // ASCII texts are lowered byte by byte. Anything else goes through QChar::toCaseFolded one
    // code point at a time, with invalid bytes copied unchanged.
    if (IsAscii(text)) {
        std::string out = text;
        for (char& c : out)
            c = AsciiLower(c);
        return out;
    }
    return MapCodePoints(text, [](char32_t cp) -> char32_t {
        if (cp < 0x80)
            return static_cast<char32_t>(AsciiLower(static_cast<char>(cp)));
        return QChar::toCaseFolded(static_cast<uint>(cp));
    });
}

int CompareText(const std::string& a, const std::string& b)
{
    if (IsAscii(a) && IsAscii(b)) {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const unsigned char x = static_cast<unsigned char>(AsciiLower(a[i]));
            const unsigned char y = static_cast<unsigned char>(AsciiLower(b[i]));
            if (x != y)
                return x < y ? -1 : 1;
        }
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    }
    // Comparing the folded UTF-8 bytes orders texts by code point, since UTF-8 byte order follows
    // code point order.
    const int r = FoldCase(a).compare(FoldCase(b));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool SameText(const std::string& a, const std::string& b)
{
    // The byte-wise path needs equal lengths. Otherwise it falls through to CompareText, which can
    // still report equality for non-ASCII texts whose folds match.
    if (a.size() == b.size() && IsAscii(a) && IsAscii(b)) {
        for (size_t i = 0; i < a.size(); ++i)
            if (AsciiLower(a[i]) != AsciiLower(b[i]))
                return false;
        return true;
    }
    return CompareText(a, b) == 0;
}

bool ContainsText(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& n : names)
        if (SameText(n, name))
            return true;
    return false;
}

std::string UpperCase(const std::string& text)
{
    return MapCodePoints(text, [](char32_t cp) -> char32_t { return QChar::toUpper(static_cast<uint>(cp)); });
}

std::string LowerCase(const std::string& text)
{
    return MapCodePoints(text, [](char32_t cp) -> char32_t { return QChar::toLower(static_cast<uint>(cp)); });
}

std::string Trim(const std::string& text)
{
    size_t b = 0, e = text.size();
    // Every byte at or below space counts as blank, so tab, CR and NUL are removed; bytes 0x80 and
    // above are kept.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return text.substr(b, e - b);
}

std::string IntToStr(long long value)
{
    return std::to_string(value);
}

bool TryStrToInt(const std::string& text, int& value)
{
    size_t i = 0;
    // Only spaces are skipped before the sign. Any trailing character, space included, makes the
    // whole text fail.
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return false;
    long long acc = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        acc = acc * base + d;
        // This check after each digit keeps acc far inside long long.
        if (acc > 0xFFFFFFFFLL)
            return false;
    }
    // Positive hexadecimal above INT_MAX takes its 32-bit pattern. "-$FFFFFFFF" instead becomes
    // -4294967295, fails the range check and returns false; "-$80000000" gives INT_MIN.
    if (base == 16 && !negative && acc > INT_MAX && acc <= 0xFFFFFFFFLL) {
        // Hexadecimal texts cover the whole 32-bit pattern, as "$FFFFFFFF" = -1.
        value = static_cast<int>(static_cast<unsigned>(acc));
        return true;
    }
    if (negative)
        acc = -acc;
    if (acc < INT_MIN || acc > INT_MAX)
        return false;
    value = static_cast<int>(acc);
    return true;
}

int StrToIntDef(const std::string& text, int fallback)
{
    int v;
    return TryStrToInt(text, v) ? v : fallback;
}

bool TryStrToFloat(const std::string& text, double& value)
{
    const std::string t = Trim(text);
    if (t.empty())
        return false;
    for (const char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    // strtod follows LC_NUMERIC; read through the C locale so '.' is always the point.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    const locale_t old = uselocale(cLocale);
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    const int err = errno;
    uselocale(old);
    // Trailing text fails, and so does overflow to infinity. Underflow that still returns a finite
    // value is accepted.
    if (end != t.c_str() + t.size() || (err == ERANGE && std::isinf(v)))
        return false;
    value = v;
    return true;
}

std::string FloatToStr(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    const locale_t old = uselocale(cLocale);
    char buf[64];
    // Tries 15, 16, then 17 significant digits and keeps the first that reads back exactly; 17
    // always does for a finite double. 0.1 stops at 15 as "0.1". The read-back also runs under the
    // C locale.
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, value);
        if (std::strtod(buf, nullptr) == value)
            break;
    }
    uselocale(old);
    return buf;
}

} // namespace platform
