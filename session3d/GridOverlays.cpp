/*
 * Builds the plain geometry of the 2D overlays: the millimetre grid as line cells with a colour
 * per cell, the facial symmetry grid as a fixed segment list, and the scale that fits that grid to
 * a view's height. Nothing here touches a renderer; the session wraps the results in 2D mappers
 * and actors.
 */
#include "GridOverlays.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

GridColors MillimetreGridColors(int gridType)
{
    // Any type other than 1 gets the dark set, not only type 0.
    if (gridType == 1)
        return { { 255, 255, 255 }, { 128, 128, 128 }, { 255, 255, 255 } };
    return { { 20, 20, 20 }, { 100, 100, 100 }, { 20, 20, 20 } };
}

vtkSmartPointer<vtkPolyData> BuildMillimetreGrid(int gridType)
{
    const GridColors colors = MillimetreGridColors(gridType);
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    auto scalars = vtkSmartPointer<vtkUnsignedCharArray>::New();
    scalars->SetNumberOfComponents(3);
    scalars->SetName("Colors");

    auto addLine = [&](double x0, double y0, double x1, double y1, const unsigned char* color) {
        const vtkIdType a = points->InsertNextPoint(x0, y0, 0.0);
        const vtkIdType b = points->InsertNextPoint(x1, y1, 0.0);
        const vtkIdType ids[2] = { a, b };
        lines->InsertNextCell(2, ids);
        scalars->InsertNextTypedTuple(color);
    };
    // Horizontal lines first, then vertical ones.
    for (int direction = 0; direction < 2; ++direction) {
        int i = 0;
        // 601 values per direction; i counts up from v = -300, so i % 10 == 0 falls on the
        // multiples of 10 (-300, -290, ..., 300) and those lines are major.
        for (int v = -300; v <= 300; ++v, ++i) {
            const unsigned char* color = i % 10 == 0 ? colors.Major : colors.Minor;
            if (direction == 0)
                addLine(-300, v, 300, v, color);
            else
                addLine(v, -300, v, 300, color);
            // Ticks fall where v ends in 5 (-295, ..., 295), 60 per direction, each a one-unit
            // segment centred on the axis in the tick colour; with 661 cells per direction the
            // grid holds 1322 cells over 2644 points.
            if (i % 5 == 0 && i % 10 != 0) {
                if (direction == 0)
                    addLine(-0.5, v, 0.5, v, colors.Tick);
                else
                    addLine(v, -0.5, v, 0.5, colors.Tick);
            }
        }
    }
    auto grid = vtkSmartPointer<vtkPolyData>::New();
    grid->SetPoints(points);
    grid->SetLines(lines);
    grid->GetCellData()->SetScalars(scalars);
    return grid;
}

const std::vector<GridSegment>& FacialSymmetrySegments()
{
    // Built on the first call only; 6 + 3 + 2 + 1 + 2 + 2 + 2 gives the 18 segments, spanning y
    // from -100 to 100.
    static const std::vector<GridSegment> segments = [] {
        std::vector<GridSegment> s;
        for (double y : { 100.0, -100.0, 40.0, 20.0, -46.0, -66.0 })
            s.push_back({ -80, y, 80, y });
        for (double y : { -20.0, -28.0, -55.0 })
            s.push_back({ -35, y, 35, y });
        for (double x : { -80.0, 80.0 })
            s.push_back({ x, -100, x, 100 });
        s.push_back({ 0, -100, 0, 40 });
        for (double x : { -35.0, 35.0 })
            s.push_back({ x, -66, x, 40 });
        for (double x : { -19.0, 19.0 })
            s.push_back({ x, -46, x, 40 });
        for (double x : { -55.0, 55.0 })
            s.push_back({ x, 20, x, 40 });
        return s;
    }();
    return segments;
}

double FacialGridScale(int viewHeight)
{
    // Example: a height of 600 gives 2.85, so the 200 units span 570 pixels.
    return viewHeight * 0.95 * 0.005;
}
