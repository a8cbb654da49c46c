#pragma once
// Geometry of the 2D grid overlays: the millimetre grids (black and white)
// and the frontal facial symmetry grid.
#include <array>
#include <vector>

#include <vtkSmartPointer.h>

class vtkPolyData;

// Lines of a millimetre grid from -300 to 300 in x and y (z = 0): a line per
// unit, major every 10, with a short tick across every fifth that is not
// major. Each line is a cell over two points of its own; the colours are
// three-component unsigned-char cell scalars. Types 0 (black) and 1 (white).
vtkSmartPointer<vtkPolyData> BuildMillimetreGrid(int gridType);

struct GridColors {
    unsigned char Major[3];
    unsigned char Minor[3];
    unsigned char Tick[3];
};
// Colours of grid types 0 and 1.
GridColors MillimetreGridColors(int gridType);

// One segment of the facial symmetry grid, (x0, y0) to (x1, y1).
using GridSegment = std::array<double, 4>;
// The 18 segments of the frontal facial symmetry grid, before scaling.
const std::vector<GridSegment>& FacialSymmetrySegments();

// Scale of the facial grid for a view of that height: its 200 units fill 95 %.
double FacialGridScale(int viewHeight);
