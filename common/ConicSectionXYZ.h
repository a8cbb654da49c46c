#pragma once
// A conic section A x^2 + 2B xy + C y^2 + D x + E y + F = 0 fitted to 3D points
// lying roughly in one plane, in a frame of the points' best-fit plane, and a
// direction along the fitted curve at any point.
#include <vtkSmartPointer.h>

class vtkPoints;
class vtkTransform;

class ConicSectionXYZ {
public:
    // All coefficients 0, no frame.
    ConicSectionXYZ();
    // Fits the points.  With fewer than six points the coefficients stay 0;
    // with fewer than three the frame is centred on their mean (the origin when
    // there are none) with the world axes as plane axes.
    explicit ConicSectionXYZ(vtkPoints* points);
    ~ConicSectionXYZ();
    ConicSectionXYZ(const ConicSectionXYZ&) = default;
    ConicSectionXYZ& operator=(const ConicSectionXYZ&) = default;

    // Writes into t an unnormalised world direction along the curve at p's place
    // in the plane frame, plus the step that brings p onto the plane; returns t.
    // Without a frame (the empty object) or with all coefficients 0 (fewer than
    // six points) t is exactly zero.
    double* GetTangent(const double p[3], double t[3]) const;
    // The same direction along the curve without the step onto the plane: it
    // lies in the plane whatever p's height above it. Zero where GetTangent is.
    double* GetPlaneTangent(const double p[3], double t[3]) const;
    // The plane's unit normal, the frame's third axis; (0, 0, 1) without a frame.
    void GetNormal(double n[3]) const;
    // How far p's place in the plane lies from the curve, to first order
    // (|conic| / |gradient|, exact on a line, close near any curve); -1
    // without a curve, infinity where the gradient vanishes off the curve.
    double DistanceFromCurve(const double p[3]) const;
    bool HasCurve() const;

    double A = 0.0;
    double B = 0.0;
    double C = 0.0;
    double D = 0.0;
    double E = 0.0;
    double F = 0.0;
    vtkSmartPointer<vtkTransform> WorldToPlane;
    vtkSmartPointer<vtkTransform> PlaneToWorld;

private:
    // The direction along the curve at p, with or without the step onto the plane.
    double* Step(const double p[3], bool ontoPlane, double t[3]) const;
};

// The plane fit taking the normal from the smallest singular value.
bool FitPlaneSmallest(vtkPoints* points, double centre[3], double normal[3]);
