#pragma once

namespace platform {

// a * b / c with a 64-bit intermediate product, rounded to the nearest
// integer with halves away from zero; -1 when c is 0 or the result does not
// fit an int (the Win32 rule).
int MulDiv(int a, int b, int c);

} // namespace platform
