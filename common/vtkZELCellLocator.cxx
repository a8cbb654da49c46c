/*
 * A cell locator over an octree whose leaves form a regular nd by nd by nd grid, stored in Tree
 * after the parent octants. BuildLocatorInternal picks the depth and gives each cell a leaf range
 * from its bounds. It then counts cells per leaf, allocates the non-empty leaves to size, flags
 * their parents and fills them. FindCellsWithinBounds walks the leaves under a box and reports
 * each overlapping cell once, using per-cell stamps. RemoveCell, ReplaceCellPoint and MovePoint go
 * through UpdateCellBuckets, which moves a cell between leaves by the build's range rule and keeps
 * any cached bounds in step.
 */
#include "vtkZELCellLocator.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <vtkDataSet.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "FlatMesh.h"

namespace {

// The value with which VTK's octree flags a parent octant as non-empty.
void* const kNonEmptyParent = reinterpret_cast<void*>(1);

inline bool Overlaps(const double* cell, const double* box)
{
    // The comparisons are strict, so boxes that only touch do not overlap. On x, cell 0..1 against
    // box 1..2 fails because 1 > 1 is false.
    return cell[0] < box[1] && cell[1] > box[0] && cell[2] < box[3] && cell[3] > box[2] &&
           cell[4] < box[5] && cell[5] > box[4];
}

inline int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

vtkObjectFactoryNewMacro(vtkZELCellLocator);

// PointCells is owned here, reused by MovePoint and released in the destructor.
vtkZELCellLocator::vtkZELCellLocator()
    : PointCells(vtkIdList::New())
{
}

vtkZELCellLocator::~vtkZELCellLocator()
{
    this->PointCells->Delete();
    this->PointCells = nullptr;
}

vtkIdList* vtkZELCellLocator::Leaf(int i, int j, int k) const
{
    const int nd = this->NumberOfDivisions;
    const int leafStart = this->NumberOfOctants - nd * nd * nd;
    // Leaves start after the 1 + 8 + ... parent octants. Example: nd 4 gives NumberOfOctants 73
    // and leafStart 9, so leaf (1, 2, 3) is Tree[9 + 1 + 8 + 48] = Tree[66]. A null entry is an
    // empty leaf.
    return this->Tree[leafStart + i + j * nd + k * nd * nd];
}

vtkIdList*& vtkZELCellLocator::LeafSlot(int i, int j, int k)
{
    const int nd = this->NumberOfDivisions;
    const int leafStart = this->NumberOfOctants - nd * nd * nd;
    // Returns the slot itself, so UpdateCellBuckets can create a missing leaf in place.
    return this->Tree[leafStart + i + j * nd + k * nd * nd];
}

void vtkZELCellLocator::GetStoredCellBounds(vtkIdType cellId, double bounds[6])
{
    // Uses the cached bounds when present; otherwise the bounds come from the data set's current
    // geometry.
    if (this->CellBounds) {
        for (int a = 0; a < 6; ++a)
            bounds[a] = this->CellBounds[cellId][a];
    } else {
        this->DataSet->GetCellBounds(cellId, bounds);
    }
}

void vtkZELCellLocator::BuildLocatorInternal()
{
    // Everything from an earlier build is released before the cell count is checked.
    this->FreeSearchStructure();
    this->FreeCellBounds();
    delete[] this->CellHasBeenVisited;
    this->CellHasBeenVisited = nullptr;
    this->CellStamps.clear();

    const vtkIdType numCells = this->DataSet ? this->DataSet->GetNumberOfCells() : 0;
    if (numCells < 1) {
        vtkErrorMacro(<< "No cells to subdivide");
        return;
    }
    // Falls back to the generic cache when the flat polygonal path does not apply.
    if (this->CacheCellBounds && !this->StorePolyDataCellBounds())
        this->StoreCellBounds();
    this->CellHasBeenVisited = new unsigned char[numCells]();
    this->QueryNumber = 0;
    // One stamp per cell, all 0, so no cell counts as visited by the first query.
    this->CellStamps.assign(static_cast<size_t>(numCells), 0);
    this->QueryStamp = 0;

    // The root box, widened on flat axes so that every leaf has a size.
    const double* bounds = this->DataSet->GetBounds();
    double largest = 0.0;
    for (int a = 0; a < 3; ++a)
        largest = std::max(largest, bounds[2 * a + 1] - bounds[2 * a]);
    // An axis thinner than a thousandth of the largest extent is widened on each side by 1% of
    // that extent, so no H is zero. Example: x and y 0..10 with z 5..5 give pad 0.1 and z
    // 4.9..5.1. A single point (largest 0) pads every axis by 1.
    const double pad = largest > 0.0 ? largest / 100.0 : 1.0;
    for (int a = 0; a < 3; ++a) {
        this->Bounds[2 * a] = bounds[2 * a];
        this->Bounds[2 * a + 1] = bounds[2 * a + 1];
        if (this->Bounds[2 * a + 1] - this->Bounds[2 * a] <= largest / 1000.0) {
            this->Bounds[2 * a] -= pad;
            this->Bounds[2 * a + 1] += pad;
        }
    }

    // Depth: a volume of cells fills nd^3 leaves, a surface only about 5 nd^2;
    // take the deeper of the two estimates, within 2^21 leaves. A few cells
    // that span much of the box (long slivers) would each fill a large part
    // of a deep tree: then step back towards the volume estimate.
    const double perNode = std::max(1, this->NumberOfCellsPerNode);
    const double buckets = static_cast<double>(numCells) / perNode;
    // Example: 100000 cells at 25 per node give 4000 buckets. The volume level is ceil(log8 4000)
    // = ceil(3.99) = 4 and the surface level is round(0.5 log2 800) = round(4.82) = 5, so the tree
    // starts at level 5, with 32 leaves per axis. Negative levels from few buckets are raised to 0
    // by limit.
    const int volumeLevel = static_cast<int>(std::ceil(std::log(buckets) / std::log(8.0)));
    const int surfaceLevel = static_cast<int>(std::lround(0.5 * std::log2(buckets / 5.0)));
    auto limit = [&](int l) { return std::max(0, std::min({ l, this->MaxLevel, 7 })); };
    const int shallowest = limit(volumeLevel);
    int level = limit(std::max(volumeLevel, surfaceLevel));
    // This is the total number of leaf entries allowed: 4 per cell plus 2^18, so 100000 cells give
    // 662144.
    const uint64_t entryBudget = 4 * static_cast<uint64_t>(numCells) + (1u << 18);

    // Leaf range of a cell: its bounds widened by 1% of a leaf, the rule by
    // which UpdateCellBuckets finds a cell's leaves again; it covers every
    // leaf that the box query visits for an overlapping box. Ranges fit in
    // bytes (at most 128 leaves per axis) and are kept for the filling pass.
    std::vector<std::array<uint8_t, 6>> ranges(static_cast<size_t>(numCells));
    int nd = 1;
    for (;;) {
        nd = 1 << level;
        for (int a = 0; a < 3; ++a)
            this->H[a] = (this->Bounds[2 * a + 1] - this->Bounds[2 * a]) / nd;
        uint64_t entries = 0;
        for (vtkIdType c = 0; c < numCells; ++c) {
            double own[6];
            const double* b = own;
            if (this->CellBounds)
                b = this->CellBounds[c];
            else
                this->DataSet->GetCellBounds(c, own);
            std::array<uint8_t, 6>& r = ranges[c];
            for (int a = 0; a < 3; ++a) {
                const double margin = 0.01 * this->H[a];
                const double origin = this->Bounds[2 * a];
                // After clamping, anything left of the box lands in leaf 0. Example with H 1 and
                // origin 0: a cell spanning 2.0..3.0 gives 1.99 and 3.01, so leaves 1 to 3. The
                // margin adds leaf 1 because the low bound sits on a border.
                r[a] = static_cast<uint8_t>(
                    Clamp(static_cast<int>((b[2 * a] - origin - margin) / this->H[a]), 0, nd - 1));
                r[3 + a] = static_cast<uint8_t>(Clamp(
                    static_cast<int>((b[2 * a + 1] - origin + margin) / this->H[a]), 0, nd - 1));
            }
            // The cell's entry count is the product of its range lengths on the three axes.
            entries += static_cast<uint64_t>(r[3] - r[0] + 1) * (r[4] - r[1] + 1) *
                       (r[5] - r[2] + 1);
        }
        // Once the volume level is reached, the tree is kept even over budget. H and the ranges
        // stay as computed for the level chosen, and the filling passes use them.
        if (level > shallowest && entries > entryBudget) {
            --level;
            continue;
        }
        break;
    }

    this->Level = level;
    this->NumberOfDivisions = nd;
    int octants = 0;
    // Sums 8^l over levels 0..level: level 2 gives 1 + 8 + 64 = 73.
    for (int l = 0, n = 1; l <= level; ++l, n *= 8)
        octants += n;
    this->NumberOfOctants = octants;
    const int leaves = nd * nd * nd;
    this->NumberOfParents = octants - leaves;
    // Zero-initialised, so every octant stays null unless a leaf is created below.
    this->Tree = new vtkIdList*[octants]();

    // Counting first lets each leaf be allocated once at its final size.
    std::vector<uint32_t> counts(static_cast<size_t>(leaves), 0);
    for (vtkIdType c = 0; c < numCells; ++c) {
        const std::array<uint8_t, 6>& r = ranges[c];
        for (int k = r[2]; k <= r[5]; ++k)
            for (int j = r[1]; j <= r[4]; ++j)
                for (int i = r[0]; i <= r[3]; ++i)
                    ++counts[i + j * nd + k * nd * nd];
    }
    const int leafStart = octants - leaves;
    for (int k = 0; k < nd; ++k)
        for (int j = 0; j < nd; ++j)
            for (int i = 0; i < nd; ++i) {
                const uint32_t count = counts[i + j * nd + k * nd * nd];
                if (count == 0)
                    continue;
                vtkIdList* leaf = vtkIdList::New();
                // Capacity is exactly the count, so the filling pass does not grow the lists. The
                // extension size is half a node, at least 1.
                leaf->Allocate(count, std::max(1, this->NumberOfCellsPerNode / 2));
                this->Tree[leafStart + i + j * nd + k * nd * nd] = leaf;
                // Only leaves that received a count flag their parents.
                this->MarkParents(kNonEmptyParent, i, j, k, nd, level);
            }
    // Every leaf reached here was created above, because the ranges are the same as in the
    // counting pass.
    for (vtkIdType c = 0; c < numCells; ++c) {
        const std::array<uint8_t, 6>& r = ranges[c];
        for (int k = r[2]; k <= r[5]; ++k)
            for (int j = r[1]; j <= r[4]; ++j)
                for (int i = r[0]; i <= r[3]; ++i)
                    this->Tree[leafStart + i + j * nd + k * nd * nd]->InsertNextId(c);
    }
    this->BuildTime.Modified();
}

namespace {

// Bounds of every cell from the flat cell and point arrays: the values that
// vtkDataSet::GetCellBounds gives, without a virtual call per cell.
template <typename Real>
void FillCellBounds(const zelutil::detail::FlatCells& cells, const Real* xyz, vtkDataSet* data,
                    double (*bounds)[6])
{
    for (vtkIdType c = 0; c < cells.Count(); ++c) {
        const vtkIdType n = cells.Size(c);
        // A cell without points has no first point to start from, so the data set supplies its
        // bounds.
        if (n == 0) {
            data->GetCellBounds(c, bounds[c]);
            continue;
        }
        const vtkIdType* ids = cells.Points(c);
        double* b = bounds[c];
        // Starts from the first point and widens with the rest. Coordinates are interleaved x, y,
        // z per point.
        for (int a = 0; a < 3; ++a)
            b[2 * a] = b[2 * a + 1] = static_cast<double>(xyz[3 * ids[0] + a]);
        for (vtkIdType k = 1; k < n; ++k) {
            for (int a = 0; a < 3; ++a) {
                const double x = static_cast<double>(xyz[3 * ids[k] + a]);
                b[2 * a] = std::min(b[2 * a], x);
                b[2 * a + 1] = std::max(b[2 * a + 1], x);
            }
        }
    }
}

} // namespace

bool vtkZELCellLocator::StorePolyDataCellBounds()
{
    // Returns false for anything but polygonal data with float or double coordinates, which sends
    // the caller to StoreCellBounds.
    auto* mesh = vtkPolyData::SafeDownCast(this->DataSet);
    vtkPoints* points = mesh ? mesh->GetPoints() : nullptr;
    if (!points)
        return false;
    const zelutil::detail::FlatCells cells(mesh);
    if (auto* f = vtkFloatArray::SafeDownCast(points->GetData())) {
        // One row of 6 doubles per cell, holding min and max per axis in GetCellBounds order.
        this->CellBounds = new double[cells.Count()][6];
        FillCellBounds(cells, f->GetPointer(0), mesh, this->CellBounds);
        return true;
    }
    if (auto* d = vtkDoubleArray::SafeDownCast(points->GetData())) {
        this->CellBounds = new double[cells.Count()][6];
        FillCellBounds(cells, d->GetPointer(0), mesh, this->CellBounds);
        return true;
    }
    return false;
}

void vtkZELCellLocator::FindCellsWithinBounds(double* bbox, vtkIdList* cells)
{
    // Runs the same query with no cells skipped.
    this->FindCellsWithinBounds(bbox, 0, cells);
}

void vtkZELCellLocator::FindCellsWithinBounds(const double* bbox, vtkIdType firstCell,
                                              vtkIdList* cells)
{
    // cells is emptied even when there is no tree, so the caller never sees ids from an earlier
    // query.
    cells->Reset();
    if (!this->Tree)
        return;

    const int nd = this->NumberOfDivisions;
    int lo[3];
    int hi[3];
    for (int a = 0; a < 3; ++a) {
        // No margin is used here. A box bound on a leaf border falls in the higher leaf, where the
        // build's margin has also placed cells touching that border. With H 1, a box from 2.0
        // starts at leaf 2, and a cell ending at 2.0 is there too because 2.01 truncates to 2.
        lo[a] = Clamp(static_cast<int>((bbox[2 * a] - this->Bounds[2 * a]) / this->H[a]), 0, nd - 1);
        hi[a] = Clamp(static_cast<int>((bbox[2 * a + 1] - this->Bounds[2 * a]) / this->H[a]), 0,
                      nd - 1);
    }

    // 0 is never a live stamp: on wrap-around every mark is cleared.
    if (this->CellStamps.size() != static_cast<size_t>(this->DataSet->GetNumberOfCells())) {
        // When the cell count has changed, the stamps are resized and all cleared.
        this->CellStamps.assign(static_cast<size_t>(this->DataSet->GetNumberOfCells()), 0);
        this->QueryStamp = 0;
    }
    // Each query takes a new stamp, so earlier marks need no clearing. Only when the counter wraps
    // to 0 are all marks wiped.
    if (++this->QueryStamp == 0) {
        std::fill(this->CellStamps.begin(), this->CellStamps.end(), 0);
        ++this->QueryStamp;
    }
    const uint32_t stamp = this->QueryStamp;
    uint32_t* marks = this->CellStamps.data();
    const bool cached = this->CacheCellBounds && this->CellBounds;

    for (int k = lo[2]; k <= hi[2]; ++k) {
        for (int j = lo[1]; j <= hi[1]; ++j) {
            for (int i = lo[0]; i <= hi[0]; ++i) {
                vtkIdList* leaf = this->Leaf(i, j, k);
                if (!leaf)
                    continue;
                const vtkIdType count = leaf->GetNumberOfIds();
                const vtkIdType* ids = leaf->GetPointer(0);
                for (vtkIdType n = 0; n < count; ++n) {
                    const vtkIdType cellId = ids[n];
                    // A cell listed in several leaves is tested once per query. Cells numbered
                    // below firstCell are skipped before they are marked.
                    if (cellId < firstCell || marks[cellId] == stamp)
                        continue;
                    marks[cellId] = stamp;
                    if (cached) {
                        // The exact bounds test drops cells that share a visited leaf but lie
                        // outside bbox.
                        if (Overlaps(this->CellBounds[cellId], bbox))
                            cells->InsertNextId(cellId);
                    } else {
                        double bounds[6];
                        this->DataSet->GetCellBounds(cellId, bounds);
                        if (Overlaps(bounds, bbox))
                            cells->InsertNextId(cellId);
                    }
                }
            }
        }
    }
}

void vtkZELCellLocator::RemoveCell(vtkIdType cellId)
{
    // With null new bounds, the cell leaves all its old leaves and joins none. Its cached bounds
    // are left as they were.
    this->UpdateCellBuckets(cellId, nullptr);
}

void vtkZELCellLocator::UpdateCellBuckets(vtkIdType cellId, const double* newBounds)
{
    if (!this->Tree)
        return;
    const int nd = this->NumberOfDivisions;
    double margin[3];
    for (int a = 0; a < 3; ++a)
        margin[a] = 0.01 * this->H[a];

    double old[6];
    // This has to run before the cache is overwritten at the end.
    this->GetStoredCellBounds(cellId, old);

    // The margin reaches the leaves that the tree's own build may have given a
    // cell whose bounds sit on a leaf border.
    int oldLo[3];
    int oldHi[3];
    int newLo[3] = { 0, 0, 0 };
    // These defaults form an empty range, used only when newBounds is null; the checks below never
    // read them then.
    int newHi[3] = { -1, -1, -1 };
    for (int a = 0; a < 3; ++a) {
        const double origin = this->Bounds[2 * a];
        oldLo[a] = static_cast<int>((old[2 * a] - origin - margin[a]) / this->H[a]);
        oldHi[a] = static_cast<int>((old[2 * a + 1] - origin + margin[a]) / this->H[a]);
        if (oldLo[a] < 0)
            oldLo[a] = 0;
        if (oldHi[a] > nd - 1)
            oldHi[a] = nd - 1;
        if (newBounds) {
            newLo[a] = static_cast<int>((newBounds[2 * a] - origin - margin[a]) / this->H[a]);
            newHi[a] = static_cast<int>((newBounds[2 * a + 1] - origin + margin[a]) / this->H[a]);
            if (newLo[a] < 0)
                newLo[a] = 0;
            if (newHi[a] > nd - 1)
                newHi[a] = nd - 1;
        }
    }

    auto inside = [](const int ijk[3], const int lo[3], const int hi[3]) {
        for (int a = 0; a < 3; ++a) {
            if (ijk[a] < lo[a] || ijk[a] > hi[a])
                return false;
        }
        return true;
    };

    int ijk[3];
    for (ijk[2] = oldLo[2]; ijk[2] <= oldHi[2]; ++ijk[2]) {
        for (ijk[1] = oldLo[1]; ijk[1] <= oldHi[1]; ++ijk[1]) {
            for (ijk[0] = oldLo[0]; ijk[0] <= oldHi[0]; ++ijk[0]) {
                // A leaf in both ranges keeps the id, so the id is neither removed nor added
                // twice.
                if (newBounds && inside(ijk, newLo, newHi))
                    continue;
                if (vtkIdList* leaf = this->Leaf(ijk[0], ijk[1], ijk[2]))
                    leaf->DeleteId(cellId);
            }
        }
    }

    if (!newBounds)
        return;

    for (ijk[2] = newLo[2]; ijk[2] <= newHi[2]; ++ijk[2]) {
        for (ijk[1] = newLo[1]; ijk[1] <= newHi[1]; ++ijk[1]) {
            for (ijk[0] = newLo[0]; ijk[0] <= newHi[0]; ++ijk[0]) {
                // Only leaves new to the cell receive the id. A missing leaf is created and its
                // parents are flagged.
                if (inside(ijk, oldLo, oldHi))
                    continue;
                this->MarkParents(kNonEmptyParent, ijk[0], ijk[1], ijk[2], nd, this->Level);
                vtkIdList*& leaf = this->LeafSlot(ijk[0], ijk[1], ijk[2]);
                if (!leaf) {
                    leaf = vtkIdList::New();
                    leaf->Allocate(this->NumberOfCellsPerNode, this->NumberOfCellsPerNode / 2);
                }
                leaf->InsertNextId(cellId);
            }
        }
    }

    // The cache takes the new bounds, so the next update starts from the leaves just assigned.
    if (this->CellBounds) {
        for (int a = 0; a < 6; ++a)
            this->CellBounds[cellId][a] = newBounds[a];
    }
}

void vtkZELCellLocator::ReplaceCellPoint(vtkIdType cellId, vtkIdType oldPointId,
                                         vtkIdType newPointId)
{
    double x[3];
    // The cell is copied into GenericCell, and every use of oldPointId is swapped for newPointId
    // at its coordinates. The cell is then rebucketed from these bounds; the data set's own
    // connectivity is not changed here.
    this->DataSet->GetPoint(newPointId, x);
    this->DataSet->GetCell(cellId, this->GenericCell);
    vtkIdList* ids = this->GenericCell->GetPointIds();
    vtkPoints* points = this->GenericCell->GetPoints();
    for (vtkIdType n = 0; n < ids->GetNumberOfIds(); ++n) {
        if (ids->GetId(n) == oldPointId) {
            ids->SetId(n, newPointId);
            points->SetPoint(n, x);
        }
    }
    double bounds[6];
    this->GenericCell->GetBounds(bounds);
    this->UpdateCellBuckets(cellId, bounds);
}

void vtkZELCellLocator::MovePoint(vtkIdType pointId, const double x[3])
{
    // Each cell using pointId is rebucketed with that point at x; the data set's points are not
    // changed here. Without cached bounds, the old leaves are found from the data set's geometry,
    // so the data set must still hold the old position when this runs.
    this->DataSet->GetPointCells(pointId, this->PointCells);
    for (vtkIdType c = 0; c < this->PointCells->GetNumberOfIds(); ++c) {
        const vtkIdType cellId = this->PointCells->GetId(c);
        this->DataSet->GetCell(cellId, this->GenericCell);
        vtkIdList* ids = this->GenericCell->GetPointIds();
        vtkPoints* points = this->GenericCell->GetPoints();
        for (vtkIdType n = 0; n < ids->GetNumberOfIds(); ++n) {
            if (ids->GetId(n) == pointId)
                points->SetPoint(n, x);
        }
        double bounds[6];
        this->GenericCell->GetBounds(bounds);
        this->UpdateCellBuckets(cellId, bounds);
    }
}
