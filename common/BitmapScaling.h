#pragma once
// Resizing images to an exact pixel size through VTK, transparency kept.

// The magnification factor that makes vtkImageResample produce exactly t
// pixels from n along one axis (within 1/16 pixel of t / n).
double ComputeMagnification(int t, int n);
