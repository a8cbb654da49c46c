#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkTransform.h>

#include "ConicSectionXYZ.h"
#include "FitPlane.h"

namespace {
// Points (x, f(x)) of a plane curve placed in a tilted, shifted plane.
vtkSmartPointer<vtkPoints> CurveInTiltedPlane(const std::function<void(double, double[2])>& curve,
    double from, double to, int count, vtkTransform* placement)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < count; ++i) {
        const double s = from + (to - from) * i / (count - 1);
        double xy[2];
        curve(s, xy);
        const double local[3] = { xy[0], xy[1], 0 };
        double world[3];
        placement->TransformPoint(local, world);
        points->InsertNextPoint(world);
    }
    return points;
}

vtkSmartPointer<vtkTransform> Tilt()
{
    auto t = vtkSmartPointer<vtkTransform>::New();
    t->Translate(3, -2, 5);
    t->RotateX(35);
    t->RotateY(-20);
    t->RotateZ(10);
    return t;
}

double Residual(const ConicSectionXYZ& conic, const double world[3])
{
    double p[3];
    conic.WorldToPlane->TransformPoint(world, p);
    const double x = p[0];
    const double y = p[1];
    return conic.A * x * x + 2 * conic.B * x * y + conic.C * y * y + conic.D * x + conic.E * y + conic.F;
}

double Dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
}

TEST(FitPlaneTest, KnownPlaneAndAxisOfGreatestSpread)
{
    vtkNew<vtkPoints> square;
    for (const auto& p : { std::array<double, 3> { 0, 0, 2 }, { 1, 0, 2 }, { 0, 1, 2 }, { 1, 1, 2 } }) {
        square->InsertNextPoint(p.data());
    }
    double centre[3];
    double normal[3];
    ASSERT_TRUE(FitPlane(square, centre, normal, true));
    EXPECT_NEAR(centre[0], 0.5, 1e-12);
    EXPECT_NEAR(centre[1], 0.5, 1e-12);
    EXPECT_NEAR(centre[2], 2, 1e-12);
    EXPECT_NEAR(std::fabs(normal[2]), 1, 1e-9);

    vtkNew<vtkPoints> alongX;
    for (const auto& p : { std::array<double, 3> { -5, 0, 0 }, { 5, 0.1, 0 }, { 2, -0.1, 0.05 }, { -3, 0.05, 0 } }) {
        alongX->InsertNextPoint(p.data());
    }
    ASSERT_TRUE(FitPlane(alongX, centre, normal, false));
    EXPECT_GT(std::fabs(normal[0]), 0.99);
}

TEST(FitPlaneTest, RefusesFewerThanThreePointsAndLeavesOutputs)
{
    vtkNew<vtkPoints> two;
    two->InsertNextPoint(0, 0, 0);
    two->InsertNextPoint(1, 0, 0);
    double centre[3] = { 7, 7, 7 };
    double normal[3] = { 8, 8, 8 };
    EXPECT_FALSE(FitPlane(two, centre, normal, true));
    EXPECT_FALSE(FitPlane(nullptr, centre, normal, true));
    EXPECT_EQ(centre[0], 7);
    EXPECT_EQ(normal[2], 8);
}

TEST(ConicSectionXYZTest, ParabolaInATiltedPlaneFitsEveryPoint)
{
    auto placement = Tilt();
    auto points = CurveInTiltedPlane([](double s, double xy[2]) { xy[0] = s; xy[1] = s * s; }, -2, 2, 15, placement);
    // The in-plane axes come from random draws; every fit must agree with the curve.
    for (int run = 0; run < 3; ++run) {
        ConicSectionXYZ conic(points);
        const double scale = std::sqrt(conic.A * conic.A + conic.B * conic.B + conic.C * conic.C
            + conic.D * conic.D + conic.E * conic.E + conic.F * conic.F);
        ASSERT_NEAR(scale, 1, 1e-9);
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
            EXPECT_NEAR(Residual(conic, points->GetPoint(i)), 0, 1e-6);
        }
        // A parabola: the quadratic part is degenerate.
        EXPECT_NEAR(conic.A * conic.C - conic.B * conic.B, 0, 1e-6);
    }
}

TEST(ConicSectionXYZTest, CircleHasEqualSquaresAndNoMixedTerm)
{
    auto placement = Tilt();
    auto points = CurveInTiltedPlane(
        [](double s, double xy[2]) { xy[0] = 2 * std::cos(s); xy[1] = 2 * std::sin(s); }, 0, 6, 12, placement);
    ConicSectionXYZ conic(points);
    EXPECT_NEAR(conic.A, conic.C, 1e-6);
    EXPECT_NEAR(conic.B, 0, 1e-6);
}

TEST(ConicSectionXYZTest, TangentFollowsAnOffCentreEllipse)
{
    // An ellipse whose centre is far from the points' centroid, so that the
    // linear terms of the conic are large.
    auto placement = Tilt();
    auto points = CurveInTiltedPlane(
        [](double s, double xy[2]) { xy[0] = 4 + 3 * std::cos(s); xy[1] = 1 + std::sin(s); }, -1.2, 1.5, 20, placement);
    ConicSectionXYZ conic(points);
    double normal[3] = { 0, 0, 1 };
    placement->TransformNormal(normal, normal);

    for (double s : { -1.0, 0.0, 0.7, 1.3 }) {
        SCOPED_TRACE(s);
        double local[3] = { 4 + 3 * std::cos(s), 1 + std::sin(s), 0 };
        double p[3];
        placement->TransformPoint(local, p);
        double t[3];
        ASSERT_EQ(conic.GetTangent(p, t), t);
        vtkMath::Normalize(t);
        // The true direction of the curve at s.
        double dLocal[3] = { -3 * std::sin(s), std::cos(s), 0 };
        double d[3];
        placement->TransformVector(dLocal, d);
        vtkMath::Normalize(d);
        EXPECT_NEAR(std::fabs(Dot(t, d)), 1, 1e-6);
        EXPECT_NEAR(Dot(t, normal), 0, 1e-6);
    }

    // A point off the plane gets the step back onto it as well.
    double local[3] = { 4 + 3, 1, 0.5 };
    double p[3];
    placement->TransformPoint(local, p);
    double t[3];
    conic.GetTangent(p, t);
    EXPECT_NEAR(std::fabs(Dot(t, normal)), 0.5, 1e-6);
}

TEST(ConicSectionXYZTest, TooFewPointsGiveZeroCoefficientsAndNoDirection)
{
    for (int count : { 0, 1, 2, 5 }) {
        SCOPED_TRACE(count);
        vtkNew<vtkPoints> points;
        for (int i = 0; i < count; ++i) {
            points->InsertNextPoint(i, i * i, 1);
        }
        ConicSectionXYZ conic(points);
        for (double c : { conic.A, conic.B, conic.C, conic.D, conic.E, conic.F }) {
            EXPECT_EQ(c, 0);
        }
        // No curve: exactly no direction, on the plane and off it.
        for (const auto& p : { std::array<double, 3> { 0.5, 0.5, 4 }, std::array<double, 3> { 2, 4, 1 } }) {
            double t[3] = { 9, 9, 9 };
            EXPECT_EQ(conic.GetTangent(p.data(), t), t);
            EXPECT_EQ(t[0], 0);
            EXPECT_EQ(t[1], 0);
            EXPECT_EQ(t[2], 0);
        }
    }
    ConicSectionXYZ empty;
    const double p[3] = { 1, 2, 3 };
    double t[3] = { 9, 9, 9 };
    empty.GetTangent(p, t);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[2], 0);
}

TEST(ConicSectionXYZTest, ZeroConicGivesExactlyZeroAtItsPoints)
{
    // Five points of an arch in a tilted plane: each fit's random axes send the
    // points through a different frame, yet the direction at every point is
    // exactly zero, so that no rounding can pick a side of the arch.
    auto placement = Tilt();
    auto points = CurveInTiltedPlane(
        [](double s, double xy[2]) { xy[0] = 20 * std::cos(s); xy[1] = 20 * std::sin(s); }, 0.6, 1.1, 5, placement);
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        ConicSectionXYZ conic(points);
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
            double t[3];
            conic.GetTangent(points->GetPoint(i), t);
            EXPECT_EQ(t[0], 0);
            EXPECT_EQ(t[1], 0);
            EXPECT_EQ(t[2], 0);
        }
    }
}

TEST(ConicSectionXYZTest, PlaneTangentNormalAndDistanceFromTheCurve)
{
    // A circle of radius 20 in a tilted plane.
    auto placement = Tilt();
    auto points = CurveInTiltedPlane(
        [](double s, double xy[2]) { xy[0] = 20 * std::cos(s); xy[1] = 20 * std::sin(s); }, 0.3, 2.8, 14, placement);
    ConicSectionXYZ conic(points);
    ASSERT_TRUE(conic.HasCurve());
    double normal[3] = { 0, 0, 1 };
    placement->TransformNormal(normal, normal);
    double n[3];
    conic.GetNormal(n);
    EXPECT_NEAR(std::fabs(Dot(n, normal)), 1, 1e-6);

    // Above or below the plane, the in-plane direction is that of the curve
    // and has no part along the normal; the distance ignores the height.
    struct Case {
        double radius, height, distance;
    };
    for (const Case& c : { Case { 20, 0, 0 }, Case { 20, 3, 0 }, Case { 21, -2, 41.0 / 42 }, Case { 10, 1, 15 } }) {
        SCOPED_TRACE(c.radius * 100 + c.height);
        const double local[3] = { c.radius * std::cos(1.0), c.radius * std::sin(1.0), c.height };
        double p[3];
        placement->TransformPoint(local, p);
        double t[3];
        ASSERT_EQ(conic.GetPlaneTangent(p, t), t);
        vtkMath::Normalize(t);
        EXPECT_NEAR(Dot(t, n), 0, 1e-12);
        double dLocal[3] = { -std::sin(1.0), std::cos(1.0), 0 };
        double d[3];
        placement->TransformVector(dLocal, d);
        EXPECT_NEAR(std::fabs(Dot(t, d)), 1, 1e-6);
        EXPECT_NEAR(conic.DistanceFromCurve(p), c.distance, 1e-3);
    }

    // No curve: no direction and no distance.
    ConicSectionXYZ five(CurveInTiltedPlane(
        [](double s, double xy[2]) { xy[0] = s; xy[1] = s * s; }, 0, 1, 5, placement));
    EXPECT_FALSE(five.HasCurve());
    const double p[3] = { 1, 2, 3 };
    double t[3] = { 9, 9, 9 };
    five.GetPlaneTangent(p, t);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[2], 0);
    EXPECT_EQ(five.DistanceFromCurve(p), -1);
    EXPECT_EQ(ConicSectionXYZ().DistanceFromCurve(p), -1);
}
