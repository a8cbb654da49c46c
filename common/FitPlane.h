#pragma once
// Best-fit plane of a point set from the singular value decomposition of its
// covariance.  Returns false, leaving centre and normal untouched, for null
// points or fewer than three.  With smallest set the normal is the axis of
// least spread (the plane normal), else the axis of greatest spread.
class vtkPoints;

bool FitPlane(vtkPoints* points, double centre[3], double normal[3], bool smallest);
