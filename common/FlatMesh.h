#pragma once
// Flat views of a poly data's cells and points for the integrity tests and
// the cell locator: plain arrays walked without per-cell VTK calls.

#include <vector>

#include <vtkType.h>

class vtkPolyData;

namespace zelutil {
namespace detail {

// The cells of a poly data in cell-id order (verts, lines, polys, strips) as
// flat offset and id arrays, so the tests walk them without per-cell VTK
// calls. A mesh of polygons only in 64-bit storage is read in place.
class FlatCells {
public:
    vtkIdType firstPolygon = 0; // cells [firstPolygon, end) are polys and strips
    vtkIdType firstStrip = 0;

    explicit FlatCells(vtkPolyData* mesh);

    vtkIdType Count() const { return count_; }
    vtkIdType Size(vtkIdType c) const { return offsets_[c + 1] - offsets_[c]; }
    const vtkIdType* Points(vtkIdType c) const { return ids_ + offsets_[c]; }
    // Every point id of every cell, cell after cell.
    const vtkIdType* AllIdsBegin() const { return ids_; }
    const vtkIdType* AllIdsEnd() const { return ids_ + offsets_[count_]; }

private:
    vtkIdType count_ = 0;
    const vtkIdType* offsets_ = nullptr;
    const vtkIdType* ids_ = nullptr;
    std::vector<vtkIdType> ownOffsets_;
    std::vector<vtkIdType> ownIds_;
};

// Point coordinates as one flat double array.
std::vector<double> FlatPoints(vtkPolyData* mesh);

} // namespace detail
} // namespace zelutil
