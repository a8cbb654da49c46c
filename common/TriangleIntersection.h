#pragma once
// Double-precision triangle-triangle intersection for the self-intersection
// test: an interval overlap along the line where the two planes meet.

namespace zelutil {

// 1 when triangles (p1, q1, r1) and (p2, q2, r2) intersect, with the
// intersection segment pt1..pt2; 0 otherwise. coplanar is set to 1 when the
// triangles lie in one plane with the same orientation (result 0), else 0;
// it is left untouched when one triangle lies strictly on one side of the
// other's plane.
int IntersectTrianglePair(const double p1[3], const double q1[3], const double r1[3],
                          const double p2[3], const double q2[3], const double r2[3],
                          int& coplanar, double pt1[3], double pt2[3]);

// True when two edge crossings at parameters t and u sit at the two ends of
// their edges (one at 0, the other at 1, within 1e-9).
bool IsCornerCrossingPair(double t, double u);

} // namespace zelutil
