/*
 * Computes a * b / c with a 64-bit product, rounding halves away from zero.
 */
#include "MulDiv.h"

#include <climits>
#include <cstdint>

namespace platform {

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    // Work on magnitudes so the half rounds away from zero on both sides.
    const std::uint64_t p = product < 0 ? static_cast<std::uint64_t>(-(product + 1)) + 1
                                        : static_cast<std::uint64_t>(product);
    const std::uint64_t d = c < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(c))
                                  : static_cast<std::uint64_t>(c);
    std::uint64_t q = p / d;
    // Example: MulDiv(-7, 1, 2) gives p = 7, d = 2 and q = 3; the remainder 1 doubled is 2 >= 2,
    // so q becomes 4 and the result is -4.
    if ((p % d) * 2 >= d)
        ++q;
    if (negative) {
        // One more than INT_MAX is allowed here, because INT_MIN has that magnitude.
        if (q > static_cast<std::uint64_t>(INT_MAX) + 1)
            return -1;
        return static_cast<int>(-static_cast<std::int64_t>(q));
    }
    if (q > static_cast<std::uint64_t>(INT_MAX))
        return -1;
    return static_cast<int>(q);
}

} // namespace platform
