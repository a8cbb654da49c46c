/*
 * Intersects two triangles in double precision. Each triangle's vertices are tested against the
 * other's plane, then the line where the planes meet is built. Each triangle's two edge crossings
 * with the other plane are projected onto that line as an interval. Overlapping intervals give the
 * intersection segment, and EdgeCrossings relies on IsCornerCrossingPair so that a vertex lying on
 * the plane is counted once.
 */
#include "TriangleIntersection.h"

#include <cmath>
#include <utility>

#include <vtkMath.h>
#include <vtkPlane.h>
#include <vtkTriangle.h>

namespace zelutil {

namespace {

constexpr double kEpsilon = 1e-9;

inline double Dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Crossings of the three edges of triangle t with the plane (n through o),
// as values along the direction v of the planes' common line. Returns how
// many were recorded (up to 3); a second crossing at a shared corner is
// dropped so a corner on the plane counts once.
int EdgeCrossings(const double* const t[3], double n[3], double o[3], const double v[3],
                  double pv, double values[3])
{
    double param[3];
    int count = 0;
    for (int e = 0; e < 3; ++e) {
        double x[3];
        double s = 0.0;
        if (vtkPlane::IntersectWithLine(t[e], t[(e + 1) % 3], n, o, s, x) == 0) {
            // 0.5 is neither end of the edge, so an edge that misses the plane never pairs up as a
            // shared corner.
            param[e] = 0.5;
            continue;
        }
        param[e] = s;
        // Edge e starts at the vertex where edge e - 1 ends, so parameters 0 and 1 on the two
        // edges are one crossing. Edge 2 and edge 0 share vertex t[0] in the same way.
        if (e >= 1 && IsCornerCrossingPair(param[e], param[e - 1]))
            continue;
        if (e == 2 && IsCornerCrossingPair(param[2], param[0]))
            continue;
        values[count++] = Dot(x, v) - pv;
    }
    return count;
}

} // namespace

bool IsCornerCrossingPair(double t, double u)
{
    return (std::fabs(t) < kEpsilon && std::fabs(1.0 - u) < kEpsilon) ||
           (std::fabs(1.0 - t) < kEpsilon && std::fabs(u) < kEpsilon);
}

int IntersectTrianglePair(const double p1[3], const double q1[3], const double r1[3],
                          const double p2[3], const double q2[3], const double r2[3],
                          int& coplanar, double pt1[3], double pt2[3])
{
    double n1[3];
    double n2[3];
    vtkTriangle::ComputeNormal(p1, q1, r1, n1);
    vtkTriangle::ComputeNormal(p2, q2, r2, n2);
    const double s1 = -Dot(n1, p1);
    const double s2 = -Dot(n2, p2);

    const double d1[3] = { Dot(n2, p1) + s2, Dot(n2, q1) + s2, Dot(n2, r1) + s2 };
    // Only strictly equal signs reject. A vertex on the other plane (distance 0) lets the test go
    // on, and here coplanar is not yet written.
    if (d1[0] * d1[1] > 0.0 && d1[0] * d1[2] > 0.0)
        return 0;
    const double d2[3] = { Dot(n1, p2) + s1, Dot(n1, q2) + s1, Dot(n1, r2) + s1 };
    if (d2[0] * d2[1] > 0.0 && d2[0] * d2[2] > 0.0)
        return 0;

    // Only planes of the same orientation count as one plane.
    if (std::fabs(n1[0] - n2[0]) < kEpsilon && std::fabs(n1[1] - n2[1]) < kEpsilon &&
        std::fabs(n1[2] - n2[2]) < kEpsilon && std::fabs(s1 - s2) < kEpsilon) {
        coplanar = 1;
        return 0;
    }
    coplanar = 0;

    const double c = Dot(n1, n2);
    // a and b solve n1·p = -s1 and n2·p = -s2 for p = a·n1 + b·n2 with unit normals, giving a
    // point on both planes.
    const double a = (s1 - s2 * c) / (c * c - 1.0);
    const double b = (s2 - s1 * c) / (c * c - 1.0);
    double p[3];
    double v[3];
    for (int i = 0; i < 3; ++i)
        p[i] = a * n1[i] + b * n2[i];
    vtkMath::Cross(n1, n2, v);
    vtkMath::Normalize(v);
    // Values along the line are measured from p, so p + value·v gives the point back.
    const double pv = Dot(p, v);

    const double* const t1[3] = { p1, q1, r1 };
    const double* const t2[3] = { p2, q2, r2 };
    double o1[3] = { p1[0], p1[1], p1[2] };
    double o2[3] = { p2[0], p2[1], p2[2] };
    double l1[3];
    double l2[3];
    // Each triangle must cross the other's plane exactly twice. A triangle that only touches the
    // plane at one vertex gives one crossing and no segment.
    if (EdgeCrossings(t1, n2, o2, v, pv, l1) != 2)
        return 0;
    if (EdgeCrossings(t2, n1, o1, v, pv, l2) != 2)
        return 0;
    if (vtkMath::IsNan(l1[0]) || vtkMath::IsNan(l1[1]) || vtkMath::IsNan(l2[0]) ||
        vtkMath::IsNan(l2[1]))
        return 0;

    if (l1[0] > l1[1])
        std::swap(l1[0], l1[1]);
    if (l2[0] > l2[1])
        std::swap(l2[0], l2[1]);
    if (l1[1] < l2[0] || l2[1] < l1[0])
        return 0;

    // The shared part of the intervals is [larger start, smaller end]. Example: [0,2] and [1,3]
    // give 1..2. Intervals that only touch give one point twice.
    const double tt1 = l1[0] < l2[0] ? l2[0] : l1[0];
    const double tt2 = l1[1] < l2[1] ? l1[1] : l2[1];
    for (int i = 0; i < 3; ++i) {
        pt1[i] = p[i] + tt1 * v[i];
        pt2[i] = p[i] + tt2 * v[i];
    }
    return 1;
}

} // namespace zelutil
