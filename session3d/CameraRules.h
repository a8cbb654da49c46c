#pragma once
// The arithmetic of the view cameras: the keep rule that points an existing
// view along a preset without losing its focal point, and the fit of the
// parallel scale to the props the camera sees.

// The keep rule: each coordinate of the reset camera position that differs
// from the focal point by more than 100 stays, the others take the focal
// point's. When that would put the camera on its focal point (a small scene,
// or a model in other units), the camera goes to focal + direction of the
// preset position x resetDistance instead.
void KeepRulePosition(const double resetPosition[3], const double focalPoint[3], const double presetPosition[3],
                      double resetDistance, double result[3]);

// Parallel scale that shows extents dx by dy in a view of the given aspect
// (width / height): half the larger extent plus 20 %.
double FitParallelScale(double dx, double dy, double aspect);

// The x and y extents of a box (xmin, xmax, ymin, ymax, zmin, zmax) seen
// through a 4x4 view transform (row-major, 16 values).
void ViewExtents(const double bounds[6], const double viewMatrix[16], double& dx, double& dy);
