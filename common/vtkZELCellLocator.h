#pragma once
// Cell locator whose box query lists each cell once and only when its box
// truly overlaps the query box, with operations that move a cell between
// buckets after a geometric edit instead of rebuilding the tree.

#include <cstdint>
#include <vector>

#include <vtkCellLocator.h>

class vtkIdList;

class vtkZELCellLocator : public vtkCellLocator {
public:
    vtkTypeMacro(vtkZELCellLocator, vtkCellLocator);
    static vtkZELCellLocator* New();

    // Builds the octree in flat passes, deep enough for surface meshes (whose
    // cells crowd into few leaves of a tree sized for a volume).
    void BuildLocatorInternal() override;

    // Replaces cells with the ids whose bounds overlap bbox strictly on all
    // three axes (touching faces do not count), each id once, in bucket order.
    void FindCellsWithinBounds(double* bbox, vtkIdList* cells) override;
    // As FindCellsWithinBounds, listing only the cells whose id is at least
    // firstCell: a caller that has dealt with every lower id skips them
    // before their bounds are read.
    void FindCellsWithinBounds(const double* bbox, vtkIdType firstCell, vtkIdList* cells);

    // Takes the cell out of every leaf of its stored bounds.
    virtual void RemoveCell(vtkIdType cellId);
    // Re-buckets the cell as if oldPointId in it were newPointId.
    virtual void ReplaceCellPoint(vtkIdType cellId, vtkIdType oldPointId, vtkIdType newPointId);
    // Re-buckets every cell that uses pointId as if the point were at x.
    virtual void MovePoint(vtkIdType pointId, const double x[3]);
    // Moves the cell from the leaves of its stored bounds to those of
    // newBounds (null removes it) and stores newBounds in the bounds cache.
    virtual void UpdateCellBuckets(vtkIdType cellId, const double* newBounds);

protected:
    vtkZELCellLocator();
    ~vtkZELCellLocator() override;

    vtkIdList* PointCells;
    // Visit marks of the box query: a 32-bit query stamp per cell, so the
    // marks need clearing only once every 2^32 queries, not every 255.
    std::vector<uint32_t> CellStamps;
    uint32_t QueryStamp = 0;

private:
    vtkZELCellLocator(const vtkZELCellLocator&) = delete;
    void operator=(const vtkZELCellLocator&) = delete;

    vtkIdList* Leaf(int i, int j, int k) const;
    vtkIdList*& LeafSlot(int i, int j, int k);
    void GetStoredCellBounds(vtkIdType cellId, double bounds[6]);
    // Fills the bounds cache of a poly data from its flat arrays; false when
    // the data set is of another kind (the base class then fills it).
    bool StorePolyDataCellBounds();
};
