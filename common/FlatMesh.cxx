/*
 * Flattens a vtkPolyData into plain arrays. FlatCells lists each cell's point ids in cell-id order
 * with an offset array, and FlatPoints copies coordinates into one x, y, z double array. For a
 * mesh of only polygons in 64-bit storage, FlatCells points straight into VTK's offset and
 * connectivity arrays. That mesh must then outlive it unchanged; otherwise FlatCells owns copies.
 */
#include "FlatMesh.h"

#include <algorithm>
#include <cstring>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTypeInt64Array.h>

namespace zelutil {
namespace detail {

FlatCells::FlatCells(vtkPolyData* mesh)
{
    vtkCellArray* arrays[4] = { mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(),
                                mesh->GetStrips() };
    auto count = [](vtkCellArray* a) { return a ? a->GetNumberOfCells() : 0; };
    vtkCellArray* polys = arrays[2];
    static_assert(sizeof(vtkTypeInt64) == sizeof(vtkIdType), "64-bit ids");
    // The fast path applies only when polys are the sole non-empty cell array, so cell ids equal
    // poly indices.
    if (count(arrays[0]) == 0 && count(arrays[1]) == 0 && count(arrays[3]) == 0 && polys &&
        polys->IsStorage64Bit()) {
        count_ = polys->GetNumberOfCells();
        offsets_ = reinterpret_cast<const vtkIdType*>(polys->GetOffsetsArray64()->GetPointer(0));
        ids_ = reinterpret_cast<const vtkIdType*>(polys->GetConnectivityArray64()->GetPointer(0));
        // All cells are polygons here, so firstPolygon stays 0 and firstStrip = count_ marks an
        // empty strip range.
        firstStrip = count_;
        return;
    }

    // Counting first lets both vectors be reserved once, without regrowth during the copy.
    vtkIdType totalIds = 0;
    for (vtkCellArray* a : arrays) {
        count_ += count(a);
        totalIds += a ? a->GetNumberOfConnectivityIds() : 0;
    }
    ownOffsets_.reserve(static_cast<size_t>(count_) + 1);
    ownOffsets_.push_back(0);
    ownIds_.reserve(static_cast<size_t>(totalIds));
    for (int n = 0; n < 4; ++n) {
        // The markers are the index of the next cell and are set even for an empty group. Example:
        // 2 verts, 3 lines, no polys and 1 strip give firstPolygon = 5 and firstStrip = 5.
        if (n == 2)
            firstPolygon = static_cast<vtkIdType>(ownOffsets_.size()) - 1;
        if (n == 3)
            firstStrip = static_cast<vtkIdType>(ownOffsets_.size()) - 1;
        if (count(arrays[n]) == 0)
            continue;
        auto it = vtkSmartPointer<vtkCellArrayIterator>::Take(arrays[n]->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType npts = 0;
            const vtkIdType* pts = nullptr;
            it->GetCurrentCell(npts, pts);
            ownIds_.insert(ownIds_.end(), pts, pts + npts);
            ownOffsets_.push_back(static_cast<vtkIdType>(ownIds_.size()));
        }
    }
    // The data pointers are taken only after every push_back, so no later reallocation can leave
    // them dangling.
    offsets_ = ownOffsets_.data();
    ids_ = ownIds_.data();
}

std::vector<double> FlatPoints(vtkPolyData* mesh)
{
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType n = points ? points->GetNumberOfPoints() : 0;
    std::vector<double> xyz(static_cast<size_t>(3 * n));
    // No points (or no vtkPoints at all) yields an empty vector.
    if (n == 0)
        return xyz;
    vtkDataArray* data = points->GetData();
    // Double storage is copied as raw bytes, and float storage is widened element by element. Any
    // other type goes through GetPoint one point at a time.
    if (auto* d = vtkDoubleArray::SafeDownCast(data)) {
        std::memcpy(xyz.data(), d->GetPointer(0), xyz.size() * sizeof(double));
    } else if (auto* f = vtkFloatArray::SafeDownCast(data)) {
        const float* src = f->GetPointer(0);
        std::copy(src, src + xyz.size(), xyz.begin());
    } else {
        for (vtkIdType i = 0; i < n; ++i)
            points->GetPoint(i, xyz.data() + 3 * i);
    }
    return xyz;
}

} // namespace detail
} // namespace zelutil
