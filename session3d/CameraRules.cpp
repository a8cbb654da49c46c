/*
 * Computes camera geometry as plain arithmetic on double arrays: the position that keeps a view's
 * focal point while following a preset, the parallel scale that fits given extents, and a box's
 * extents in view space.
 */
#include "CameraRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

void KeepRulePosition(const double resetPosition[3], const double focalPoint[3], const double presetPosition[3],
                      double resetDistance, double result[3])
{
    // kept becomes true when at least one axis keeps its reset coordinate; the result then stands
    // as built and the preset fallback is skipped.
    bool kept = false;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(resetPosition[i] - focalPoint[i]) > 100.0) {
            result[i] = resetPosition[i];
            kept = true;
        } else {
            result[i] = focalPoint[i];
        }
    }
    if (kept)
        return;
    // Example: reset (0,0,50), focal (0,0,0), preset (0,0,10), distance 60 gives length 10 and
    // result (0,0,60).
    const double length = std::sqrt(presetPosition[0] * presetPosition[0] + presetPosition[1] * presetPosition[1] +
                                    presetPosition[2] * presetPosition[2]);
    // A zero preset has no direction, so the result stays equal to the focal point.
    if (length == 0.0)
        return;
    for (int i = 0; i < 3; ++i)
        result[i] = focalPoint[i] + presetPosition[i] / length * resetDistance;
}

double FitParallelScale(double dx, double dy, double aspect)
{
    // Example: dx 200, dy 100, aspect 2 gives across 100 and scale max(100,100) x 0.6 = 60; an
    // aspect of 0 is treated as 1.
    const double across = aspect != 0.0 ? dx / aspect : dx;
    return std::max(across, dy) * 0.5 * 1.2;
}

void ViewExtents(const double bounds[6], const double m[16], double& dx, double& dy)
{
    double lo[2] = { std::numeric_limits<double>::max(), std::numeric_limits<double>::max() };
    double hi[2] = { std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest() };
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of corner pick the min or max of x, y and z, so corners 0 to 7 cover all
        // eight box corners.
        const double p[4] = { bounds[corner & 1], bounds[2 + ((corner >> 1) & 1)], bounds[4 + ((corner >> 2) & 1)],
                              1.0 };
        for (int r = 0; r < 2; ++r) {
            // Only rows 0 and 1 of the matrix are applied, giving each corner's view-space x and
            // y.
            const double v = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3] * p[3];
            lo[r] = std::min(lo[r], v);
            hi[r] = std::max(hi[r], v);
        }
    }
    dx = hi[0] - lo[0];
    dy = hi[1] - lo[1];
}
