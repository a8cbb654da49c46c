#pragma once
// Locale-independent reading and printing of numbers in model files: a Qt
// program runs under the user's locale, and a decimal comma must never reach
// a file we write or change how we read one.
#include <string>

// Skips blanks (space, tab, CR, VT, FF), then reads a decimal number at p.
// Accepts a leading '+'. Returns the position after the number, or nullptr
// when no number starts there or it is out of range.
const char* ParseFloatText(const char* p, const char* end, float& value);
const char* ParseIntText(const char* p, const char* end, long long& value);

// Appends value with a fixed number of decimals, "%.*f" in the C locale.
void AppendFixedText(std::string& out, double value, int decimals);
// Appends an integer in decimal.
void AppendIntText(std::string& out, long long value);
