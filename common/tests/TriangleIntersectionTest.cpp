#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "MeshIntegrity.h"
#include "TriangleIntersection.h"

namespace {

using P = std::array<double, 3>;
using Tri = std::array<P, 3>;

struct Outcome {
    int result;
    int coplanar;
    P pt1;
    P pt2;
};

Outcome Intersect(const Tri& a, const Tri& b)
{
    Outcome o{ 0, 7, { 0, 0, 0 }, { 0, 0, 0 } }; // 7: untouched
    o.result = zelutil::IntersectTrianglePair(a[0].data(), a[1].data(), a[2].data(), b[0].data(),
                                              b[1].data(), b[2].data(), o.coplanar, o.pt1.data(),
                                              o.pt2.data());
    return o;
}

double Length(const P& a, const P& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

const Tri kFloor = { { { 0, 0, 0 }, { 4, 0, 0 }, { 0, 4, 0 } } };

} // namespace

TEST(TriangleIntersection, ChainLinksCrossWithASegment)
{
    // Two triangles in perpendicular planes, each piercing the other.
    const Tri a = { { { -1, 0, -1 }, { 1, 0, -1 }, { 0, 0, 1 } } };
    const Tri b = { { { 0, -1, 0.5 }, { 0, 1, 0.5 }, { 0, 0, -1.5 } } };
    const Outcome o = Intersect(a, b);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.coplanar, 0);
    EXPECT_GT(Length(o.pt1, o.pt2), 0.1);
    for (const P& p : { o.pt1, o.pt2 }) {
        EXPECT_NEAR(p[0], 0.0, 1e-12);
        EXPECT_NEAR(p[1], 0.0, 1e-12);
    }
}

TEST(TriangleIntersection, CoplanarOnlyWithTheSameOrientation)
{
    const Tri same = { { { 1, 1, 0 }, { 5, 1, 0 }, { 1, 5, 0 } } };
    Outcome o = Intersect(kFloor, same);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.coplanar, 1);

    const Tri flipped = { { same[0], same[2], same[1] } };
    o = Intersect(kFloor, flipped);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.coplanar, 0);
}

TEST(TriangleIntersection, EarlyRejectionLeavesCoplanarUntouched)
{
    const Tri above = { { { 0, 0, 1 }, { 4, 0, 2 }, { 0, 4, 3 } } };
    const Outcome o = Intersect(kFloor, above);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.coplanar, 7);
}

TEST(TriangleIntersection, TouchingTheOtherPlaneGivesNoSegment)
{
    // One corner on the floor's plane (inside the floor), the rest above.
    const Tri corner = { { { 1, 1, 0 }, { 2, 1, 1 }, { 1, 2, 1 } } };
    EXPECT_EQ(Intersect(kFloor, corner).result, 0);
    EXPECT_EQ(Intersect(corner, kFloor).result, 0);
    // One edge lying in the floor's plane, the third corner above.
    const Tri edge = { { { 1, 1, 0 }, { 2, 1, 0 }, { 1, 1, 2 } } };
    EXPECT_EQ(Intersect(kFloor, edge).result, 0);
    EXPECT_EQ(Intersect(edge, kFloor).result, 0);
}

TEST(TriangleIntersection, IntervalsMeetingInOneValueGiveAPoint)
{
    // Along the x axis the first spans [-2, 0], the second [0, 1].
    const Tri a = { { { 0, -1, 0 }, { 0, 1, 0 }, { -2, 0, 0 } } };
    const Tri b = { { { 0, 0, -1 }, { 2, 0, -1 }, { 0, 0, 1 } } };
    const Outcome o = Intersect(a, b);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.pt1, o.pt2);
    EXPECT_NEAR(o.pt1[0], 0.0, 1e-15);
}

TEST(TriangleIntersection, CornerCrossingPairs)
{
    EXPECT_TRUE(zelutil::IsCornerCrossingPair(0.0, 1.0));
    EXPECT_TRUE(zelutil::IsCornerCrossingPair(1.0, 0.0));
    EXPECT_TRUE(zelutil::IsCornerCrossingPair(5e-10, 1.0 - 5e-10));
    EXPECT_FALSE(zelutil::IsCornerCrossingPair(0.0, 0.0));
    EXPECT_FALSE(zelutil::IsCornerCrossingPair(0.5, 0.5));
    EXPECT_FALSE(zelutil::IsCornerCrossingPair(2e-9, 1.0));
}

// The pair decision for each count of shared point ids.
//
// Where CGAL's does_self_intersect / self_intersections report a pair that
// this decision does not (bench_integrity compares the two on its generated
// meshes and counts each kind; every cell we report, CGAL reports too):
// - edge neighbours (2 shared points) folded onto or through each other:
//   never a hit here, whatever the geometry;
// - triangles sharing one point that otherwise only touch, or lie in one
//   plane with the same orientation and overlap: no hit here;
// - crossings whose segment is at most 3.2e-5 long (squared length up to
//   1e-9), such as a corner resting on or grazing a face: touching here;
//   CGAL decides exactly;
// - triangles touching along an edge without sharing its points: no hit here;
// - on a non-orientable surface (the Boy surface) CGAL's mesh is cut open
//   along a seam, so neighbours there no longer share their points and CGAL
//   reports them as touching pairs; with the shared points we see, they are
//   the shared-point cases above.
TEST(TestTrianglePair, SharedPointTable)
{
    const P o = { 0, 0, 0 };
    struct Case {
        const char* name;
        Tri second;
        unsigned shared;
        bool hit;
    };
    const Case cases[] = {
        { "same triangle twice", kFloor, 3, true },
        { "3 shared decide without geometry", { { { 9, 9, 9 }, { 9, 9, 8 }, { 9, 8, 9 } } }, 3, true },
        { "edge neighbours folded flat", { { o, { 4, 0, 0 }, { 1, 1, 0 } } }, 2, false },
        { "edge neighbours crossing", { { o, { 4, 0, 0 }, { 1, 1, -3 } } }, 2, false },
        { "more than three shared", kFloor, 4, false },
        { "one shared, touching only there", { { o, { -1, -1, 1 }, { -1, 0, 2 } } }, 1, false },
        { "one shared, crossing the face", { { o, { 1, 1, -1 }, { 1, 1, 1 } } }, 1, true },
        { "none shared, piercing", { { { 1, 1, -1 }, { 1, 1, 1 }, { 2, 0.5, 0 } } }, 0, true },
        { "none shared, coplanar overlap", { { { 1, 1, 0 }, { 5, 1, 0 }, { 1, 5, 0 } } }, 0, false },
        { "corner resting on the face", { { { 1, 1, 0 }, { 2, 1, 1 }, { 1, 2, 1 } } }, 0, false },
        { "corner resting 1e-5 deep", { { { 1, 1, -1e-5 }, { 2, 1, 1 }, { 1, 2, 1 } } }, 0, false },
        { "corner 1e-3 deep", { { { 1, 1, -1e-3 }, { 2, 1, 1 }, { 1, 2, 1 } } }, 0, true },
        { "unmerged fold along a whole edge", { { o, { 4, 0, 0 }, { 0, 0, 4 } } }, 0, false },
        { "apart", { { { 10, 10, 10 }, { 11, 10, 10 }, { 10, 11, 10 } } }, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zelutil::TestTrianglePair(kFloor[0].data(), kFloor[1].data(), kFloor[2].data(),
                                            c.second[0].data(), c.second[1].data(),
                                            c.second[2].data(), c.shared),
                  c.hit);
        EXPECT_EQ(zelutil::TestTrianglePair(c.second[0].data(), c.second[1].data(),
                                            c.second[2].data(), kFloor[0].data(),
                                            kFloor[1].data(), kFloor[2].data(), c.shared),
                  c.hit);
    }
}
