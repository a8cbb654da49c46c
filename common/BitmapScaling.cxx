#include "BitmapScaling.h"

#include <cmath>

double ComputeMagnification(int t, int n)
{
    // Equal sizes, or a single source pixel (whose extent no factor changes), need no search;
    // the plain ratio would divide by zero there.
    if (t == n || n <= 1 || t < 1)
        return 1.0;
    if (t == 1)
        return 0.5 / (n - 1);
    const double T = t - 1, N = n - 1;
    double numerator = T;
    double factor = T / N;
    while (std::floor(N * factor) < T) {
        numerator += 0.0625;
        factor = numerator / N;
    }
    while (std::floor(N * factor) > T) {
        numerator -= 0.0625;
        factor = numerator / N;
    }
    return factor;
}
