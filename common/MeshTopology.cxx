/*
 * Presents a vtkCellArray's polygons as flat offset and point-id arrays, then inverts them into
 * each point's list of cells. MeshCells reads 64-bit storage in place and keeps the array alive
 * through Held; otherwise it widens both arrays into owned vectors.
 */
#include "MeshTopology.h"

#include <type_traits>

#include <vtkCellArray.h>
#include <vtkDataArrayRange.h>
#include <vtkTypeInt32Array.h>
#include <vtkTypeInt64Array.h>

MeshCells::MeshCells(vtkCellArray* cells) : Held(cells)
{
    // With no cells, Offsets points at this single zero, so it is never null.
    static const vtkIdType none = 0;
    Offsets = &none;
    if (!cells || cells->GetNumberOfCells() == 0)
        return;
    CellCount = cells->GetNumberOfCells();
    // The two buffers are read in place only when vtkIdType is 64-bit and the array also stores
    // 64-bit values.
    if (std::is_same<vtkIdType, vtkTypeInt64>::value && cells->IsStorage64Bit()) {
        Offsets = reinterpret_cast<const vtkIdType*>(cells->GetOffsetsArray64()->GetPointer(0));
        Connectivity = reinterpret_cast<const vtkIdType*>(cells->GetConnectivityArray64()->GetPointer(0));
        return;
    }
    auto copy = [](vtkDataArray* from, std::vector<vtkIdType>& to) {
        const auto range = vtk::DataArrayValueRange<1>(from);
        to.assign(range.begin(), range.end());
    };
    copy(cells->GetOffsetsArray(), OwnOffsets);
    copy(cells->GetConnectivityArray(), OwnIds);
    Offsets = OwnOffsets.data();
    Connectivity = OwnIds.data();
}

PointCells LinkPointsToCells(const MeshCells& cells, vtkIdType pointCount)
{
    PointCells links;
    links.Offsets.assign(static_cast<size_t>(pointCount) + 1, 0);
    const vtkIdType* ids = cells.Ids();
    const vtkIdType idCount = cells.IdCount();
    for (vtkIdType k = 0; k < idCount; ++k)
        ++links.Offsets[static_cast<size_t>(ids[k]) + 1];
    for (size_t i = 1; i < links.Offsets.size(); ++i)
        links.Offsets[i] += links.Offsets[i - 1];
    links.Cells.resize(static_cast<size_t>(idCount));
    // next holds each point's write position. Filling cells in increasing order keeps every
    // point's list sorted.
    std::vector<vtkIdType> next(links.Offsets.begin(), links.Offsets.end() - 1);
    for (vtkIdType c = 0; c < cells.Count(); ++c)
        for (vtkIdType k = cells.Begin(c); k < cells.End(c); ++k)
            links.Cells[static_cast<size_t>(next[static_cast<size_t>(ids[k])]++)] = c;
    return links;
}
