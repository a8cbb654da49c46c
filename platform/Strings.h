#pragma once
// Text handling: every std::string in the system holds UTF-8. QString appears
// only at widget boundaries, through ToQString/FromQString.
#include <string>
#include <vector>

class QString;

namespace platform {

QString ToQString(const std::string& utf8);
std::string FromQString(const QString& text);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(const std::string& bytes);

// Bytes read from a file as UTF-8 text: valid UTF-8 is kept (a leading byte
// order mark is dropped); UTF-16 with its byte order mark is converted;
// anything else is taken as Windows-1252, the single-byte code page patient
// files and archives are written in when they are not UTF-8.
std::string DecodeText(const std::string& bytes);

// Windows-1252 bytes to UTF-8 (every byte maps; the five unassigned ones map
// to the C1 control of the same value, as Windows does).
std::string DecodeWindows1252(const std::string& bytes);

// Case-insensitive comparison of names (simple Unicode case folding; ASCII
// fast path). CompareText returns <0, 0 or >0; SameText tests equality.
int CompareText(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);
// True when names holds one that is SameText as name.
bool ContainsText(const std::vector<std::string>& names, const std::string& name);
// The case-folded form used by CompareText: equal folds mean SameText.
std::string FoldCase(const std::string& text);

std::string UpperCase(const std::string& text);
std::string LowerCase(const std::string& text);
// Leading and trailing blanks and control characters removed.
std::string Trim(const std::string& text);

std::string IntToStr(long long value);
// Decimal, or hexadecimal with a "$" or "0x" prefix, optional sign, leading
// blanks allowed; false on anything else or on a value outside int.
bool TryStrToInt(const std::string& text, int& value);
int StrToIntDef(const std::string& text, int fallback);

// Floating-point text with '.' whatever the user's locale.
bool TryStrToFloat(const std::string& text, double& value);
// Shortest text that reads back as the same double ("0.5", "1e+20").
std::string FloatToStr(double value);

} // namespace platform
