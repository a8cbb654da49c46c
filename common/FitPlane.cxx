/*
 * Fits a plane to a point set from the 3x3 covariance of the points about their mean. A singular
 * vector of that covariance becomes the normal: the one with the smallest singular value when
 * smallest is set (least spread), else the largest. The returned centre is the mean.
 */
#include "FitPlane.h"

#include <cmath>

#include <vtkMath.h>
#include <vtkPoints.h>

bool FitPlane(vtkPoints* points, double centre[3], double normal[3], bool smallest)
{
    // With fewer than three points no plane is determined; false is returned and the outputs are
    // untouched.
    if (!points || points->GetNumberOfPoints() <= 2) {
        return false;
    }
    const vtkIdType n = points->GetNumberOfPoints();
    double mean[3] = { 0.0, 0.0, 0.0 };
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        points->GetPoint(i, p);
        for (int k = 0; k < 3; ++k) {
            mean[k] += p[k];
        }
    }
    for (double& m : mean) {
        m /= static_cast<double>(n);
    }

    double covariance[3][3] = { { 0.0 } };
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double d[3] = { p[0] - mean[0], p[1] - mean[1], p[2] - mean[2] };
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                covariance[r][c] += d[r] * d[c];
            }
        }
    }
    for (auto& row : covariance) {
        for (double& value : row) {
            // Dividing by n scales the singular values only, so the chosen direction is unchanged.
            value /= static_cast<double>(n);
        }
    }

    double u[3][3];
    double w[3];
    double vt[3][3];
    vtkMath::SingularValueDecomposition3x3(covariance, u, w, vt);

    // Ties go to the lower index; index 0 stays when no value qualifies.
    int chosen = 0;
    // The comparison is strict, so on equal magnitudes the lower index keeps the choice.
    double bound = smallest ? 1e299 : -1e299;
    for (int i = 0; i < 3; ++i) {
        const double magnitude = std::fabs(w[i]);
        if (smallest ? magnitude < bound : magnitude > bound) {
            bound = magnitude;
            chosen = i;
        }
    }
    for (int k = 0; k < 3; ++k) {
        centre[k] = mean[k];
        // The chosen row of vt is the normal; for a symmetric covariance the rows of vt are its
        // principal directions.
        normal[k] = vt[chosen][k];
    }
    return true;
}
