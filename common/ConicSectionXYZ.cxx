#include "ConicSectionXYZ.h"

#include <cmath>
#include <limits>
#include <vector>

#include <vtkMath.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkTransform.h>

#include "FitPlane.h"

namespace {
constexpr int kConicOrder = 6;
// Below this |N x R| the auxiliary vector is too close to the normal to give an axis.
constexpr double kMinAxisLength = 1e-6;
}

bool FitPlaneSmallest(vtkPoints* points, double centre[3], double normal[3])
{
    return FitPlane(points, centre, normal, true);
}

ConicSectionXYZ::ConicSectionXYZ() = default;

ConicSectionXYZ::~ConicSectionXYZ() = default;

ConicSectionXYZ::ConicSectionXYZ(vtkPoints* points)
{
    const vtkIdType n = points ? points->GetNumberOfPoints() : 0;

    // Defaults for too few points to fit a plane: their mean and the z axis.
    double centre[3] = { 0.0, 0.0, 0.0 };
    double normal[3] = { 0.0, 0.0, 1.0 };
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        points->GetPoint(i, p);
        for (int k = 0; k < 3; ++k) {
            centre[k] += p[k] / static_cast<double>(n);
        }
    }
    FitPlaneSmallest(points, centre, normal);
    if (vtkMath::Normalize(normal) == 0.0) {
        normal[0] = normal[1] = 0.0;
        normal[2] = 1.0;
    }

    // A random auxiliary vector picks the in-plane axes.
    double u[3];
    double v[3];
    double r[3];
    do {
        for (double& component : r) {
            component = vtkMath::Random(-10.0, 10.0);
        }
        vtkMath::Cross(normal, r, u);
    } while (vtkMath::Norm(u) < kMinAxisLength);
    vtkMath::Normalize(u);
    vtkMath::Cross(u, normal, v);
    vtkMath::Normalize(v);

    vtkNew<vtkMatrix4x4> frame;
    for (int i = 0; i < 3; ++i) {
        frame->SetElement(i, 0, v[i]);
        frame->SetElement(i, 1, u[i]);
        frame->SetElement(i, 2, normal[i]);
    }
    PlaneToWorld = vtkSmartPointer<vtkTransform>::New();
    PlaneToWorld->Translate(centre);
    PlaneToWorld->Concatenate(frame);
    WorldToPlane = vtkSmartPointer<vtkTransform>::New();
    WorldToPlane->SetMatrix(PlaneToWorld->GetMatrix());
    WorldToPlane->Inverse();

    if (n < kConicOrder) {
        return; // underdetermined: the coefficients stay 0
    }

    std::vector<double> rowStore(static_cast<size_t>(n) * kConicOrder);
    std::vector<double*> rows(static_cast<size_t>(n));
    for (vtkIdType i = 0; i < n; ++i) {
        double world[3];
        double plane[3];
        points->GetPoint(i, world);
        WorldToPlane->TransformPoint(world, plane);
        const double x = plane[0];
        const double y = plane[1];
        double* row = &rowStore[static_cast<size_t>(i) * kConicOrder];
        row[0] = x * x;
        row[1] = 2.0 * x * y;
        row[2] = y * y;
        row[3] = x;
        row[4] = y;
        row[5] = 1.0;
        rows[static_cast<size_t>(i)] = row;
    }
    double solution[kConicOrder] = { 0.0 };
    double* solutionRows[kConicOrder];
    for (int i = 0; i < kConicOrder; ++i) {
        solutionRows[i] = &solution[i];
    }
    if (vtkMath::SolveHomogeneousLeastSquares(static_cast<int>(n), rows.data(), kConicOrder, solutionRows)) {
        A = solution[0];
        B = solution[1];
        C = solution[2];
        D = solution[3];
        E = solution[4];
        F = solution[5];
    }
}

bool ConicSectionXYZ::HasCurve() const
{
    return WorldToPlane && PlaneToWorld && !(A == 0.0 && B == 0.0 && C == 0.0 && D == 0.0 && E == 0.0 && F == 0.0);
}

double* ConicSectionXYZ::Step(const double p[3], bool ontoPlane, double t[3]) const
{
    t[0] = t[1] = t[2] = 0.0;
    // A zero conic (fewer than six points) has no curve to follow: its
    // direction is exactly zero, so that no rounding can pick a side.
    if (!HasCurve()) {
        return t;
    }
    double plane[3];
    WorldToPlane->TransformPoint(p, plane);
    const double x = plane[0];
    const double y = plane[1];
    // A step perpendicular to the conic's gradient (2(Ax + By) + D, 2(Bx + Cy) + E),
    // so that it runs along the curve also where the conic's centre lies far
    // from the points' centroid, and (when asked) the step back onto the plane.
    // Mapped as a direction, not as the difference of two mapped points, which
    // would add the rounding of p's round trip through the frame.
    const double step[3] = { -(2.0 * (B * x + C * y) + E), 2.0 * (A * x + B * y) + D, ontoPlane ? -plane[2] : 0.0 };
    PlaneToWorld->TransformVector(step, t);
    return t;
}

double* ConicSectionXYZ::GetTangent(const double p[3], double t[3]) const
{
    return Step(p, true, t);
}

double* ConicSectionXYZ::GetPlaneTangent(const double p[3], double t[3]) const
{
    return Step(p, false, t);
}

void ConicSectionXYZ::GetNormal(double n[3]) const
{
    n[0] = n[1] = 0.0;
    n[2] = 1.0;
    if (!PlaneToWorld) {
        return;
    }
    const double axis[3] = { 0.0, 0.0, 1.0 };
    PlaneToWorld->TransformVector(axis, n);
    vtkMath::Normalize(n);
}

double ConicSectionXYZ::DistanceFromCurve(const double p[3]) const
{
    if (!HasCurve()) {
        return -1.0;
    }
    double plane[3];
    WorldToPlane->TransformPoint(p, plane);
    const double x = plane[0];
    const double y = plane[1];
    const double value = A * x * x + 2.0 * B * x * y + C * y * y + D * x + E * y + F;
    const double gradient = std::hypot(2.0 * (A * x + B * y) + D, 2.0 * (B * x + C * y) + E);
    if (gradient == 0.0) {
        return value == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return std::fabs(value) / gradient;
}
