#pragma once
// Plain views of a mesh's polygons for the fast paths of the cleaning and
// normals filters: the cells as offsets and point ids whatever the cell
// array's storage, and the cells around each point.
#include <vector>

#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkCellArray;

class MeshCells {
public:
    // The cells of the array (none for null); read in place when the array
    // stores vtkIdType values, else copied.
    explicit MeshCells(vtkCellArray* cells);

    vtkIdType Count() const { return CellCount; }
    vtkIdType Begin(vtkIdType cell) const { return Offsets[cell]; }
    vtkIdType End(vtkIdType cell) const { return Offsets[cell + 1]; }
    vtkIdType Size(vtkIdType cell) const { return Offsets[cell + 1] - Offsets[cell]; }
    const vtkIdType* Ids() const { return Connectivity; }
    vtkIdType IdCount() const { return CellCount > 0 ? Offsets[CellCount] : 0; }

private:
    vtkSmartPointer<vtkCellArray> Held;
    std::vector<vtkIdType> OwnOffsets, OwnIds;
    const vtkIdType* Offsets = nullptr;
    const vtkIdType* Connectivity = nullptr;
    vtkIdType CellCount = 0;
};

// Cells around each point, each point's cells in increasing cell order.
struct PointCells {
    std::vector<vtkIdType> Offsets; // size points + 1
    std::vector<vtkIdType> Cells;
};
PointCells LinkPointsToCells(const MeshCells& cells, vtkIdType pointCount);
