/*
 * Tests vtkZELCellLocator through LocatorProbe, which reads the protected tree: the leaves are the
 * last NumberOfDivisions cubed entries of Tree, and CellBounds holds six cached bounds per cell.
 * Build turns on bound caching and builds over a mesh, and Query runs a box search and sorts the
 * ids. The tests check strict box overlap, a search from a first cell, results without duplicates,
 * wrapping of the query stamp, the inherited searches, and edits that move cells between leaves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "MeshFixtures.h"
#include "vtkZELCellLocator.h"

using namespace meshfixtures;

namespace {

// Opens the tree for inspection.
class LocatorProbe : public vtkZELCellLocator {
public:
    static LocatorProbe* New()
    {
        auto* probe = new LocatorProbe;
        probe->InitializeObjectBase();
        return probe;
    }

    // Leaf index -> how often cellId is listed there.
    std::map<int, int> LeavesOf(vtkIdType cellId) const
    {
        std::map<int, int> leaves;
        const int nd = this->NumberOfDivisions;
        // The leaves follow every coarser level in Tree. For example, with nd = 4 the 64 leaves
        // start at NumberOfOctants - 64.
        const int leafStart = this->NumberOfOctants - nd * nd * nd;
        for (int i = 0; i < nd * nd * nd; ++i) {
            vtkIdList* leaf = this->Tree[leafStart + i];
            for (vtkIdType n = 0; leaf && n < leaf->GetNumberOfIds(); ++n) {
                // Counting rather than marking lets a cell listed twice in one leaf show as a
                // value above 1.
                if (leaf->GetId(n) == cellId)
                    ++leaves[i];
            }
        }
        return leaves;
    }

    // Every leaf's contents, for before/after comparisons.
    std::vector<std::vector<vtkIdType>> Snapshot() const
    {
        const int nd = this->NumberOfDivisions;
        const int leafStart = this->NumberOfOctants - nd * nd * nd;
        std::vector<std::vector<vtkIdType>> all(nd * nd * nd);
        for (int i = 0; i < nd * nd * nd; ++i) {
            if (vtkIdList* leaf = this->Tree[leafStart + i])
                all[i].assign(leaf->GetPointer(0), leaf->GetPointer(0) + leaf->GetNumberOfIds());
        }
        return all;
    }

    // The leaves that a box covers, widened by 1% of a leaf on each side.
    std::map<int, int> LeavesOfBox(const double b[6]) const
    {
        const int nd = this->NumberOfDivisions;
        int lo[3];
        int hi[3];
        for (int a = 0; a < 3; ++a) {
            const double m = 0.01 * this->H[a];
            // The cast truncates, and the max clamps boxes that reach below the locator to leaf 0.
            // With H = 1 and a lower bound of 0, a box from 2.5 to 2.9 gives lo = int(2.49) = 2
            // and hi = int(2.91) = 2.
            lo[a] = std::max(0, static_cast<int>((b[2 * a] - this->Bounds[2 * a] - m) / this->H[a]));
            hi[a] = std::min(nd - 1,
                             static_cast<int>((b[2 * a + 1] - this->Bounds[2 * a] + m) / this->H[a]));
        }
        std::map<int, int> leaves;
        for (int k = lo[2]; k <= hi[2]; ++k)
            for (int j = lo[1]; j <= hi[1]; ++j)
                for (int i = lo[0]; i <= hi[0]; ++i)
                    leaves[i + j * nd + k * nd * nd] = 1;
        return leaves;
    }

    int Divisions() const { return this->NumberOfDivisions; }
    uint32_t Stamp() const { return this->QueryStamp; }
    void SetStamp(uint32_t stamp) { this->QueryStamp = stamp; }
    std::vector<double> StoredBounds(vtkIdType c) const
    {
        // Reads six consecutive values from the cell's offset. Build switches the cache on before
        // the tree is built.
        return { this->CellBounds[c], this->CellBounds[c] + 6 };
    }
};

vtkSmartPointer<LocatorProbe> Build(vtkPolyData* mesh)
{
    auto locator = vtkSmartPointer<LocatorProbe>::Take(LocatorProbe::New());
    locator->CacheCellBoundsOn();
    // A small target per node splits the grids below into many divisions; the sliver test expects
    // 32 for a grid of 100.
    locator->SetNumberOfCellsPerNode(5);
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    return locator;
}

std::vector<vtkIdType> Query(vtkZELCellLocator* locator, std::vector<double> box)
{
    auto cells = vtkSmartPointer<vtkIdList>::New();
    cells->InsertNextId(12345); // replaced, not appended to
    locator->FindCellsWithinBounds(box.data(), cells);
    std::vector<vtkIdType> ids(cells->GetPointer(0), cells->GetPointer(0) + cells->GetNumberOfIds());
    // Sorting makes the comparisons independent of the order in which the tree yields cells.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A grid of 2 x 20 x 20 triangles in z = 0 plus three test cells:
// 800 spans [0,1]^3, 801 lies flat in z = 2, 802 touches 800's face x = 1.
vtkSmartPointer<vtkPolyData> TestMesh()
{
    std::vector<Point> points;
    std::vector<Cell> cells;
    // Grid cells take ids 0 to 799 and the soup takes 800 to 802. The tests below treat the grid
    // plane as z = -5.
    AddGrid(points, cells, 20, {}, -10.0, -5.0);
    AddSoup(points, cells,
            { { { { 0, 0, 0 }, { 1, 0, 1 }, { 0, 1, 0.5 } } },
              { { { 0, 0, 2 }, { 1, 0, 2 }, { 0, 1, 2 } } },
              { { { 1, 0, 0 }, { 2, 0, 1 }, { 1, 1, 0.5 } } } });
    return MakeMesh(points, cells);
}

} // namespace

TEST(CellLocator, NewGivesTheClass)
{
    auto locator = vtkSmartPointer<vtkZELCellLocator>::Take(vtkZELCellLocator::New());
    EXPECT_STREQ(locator->GetClassName(), "vtkZELCellLocator");
    EXPECT_TRUE(locator->IsA("vtkCellLocator"));
}

TEST(CellLocator, BoxQueryIsStrict)
{
    auto mesh = TestMesh();
    auto locator = Build(mesh);
    // More than one division makes the search walk several leaves.
    ASSERT_GT(locator->Divisions(), 1);
    struct Case {
        const char* name;
        std::vector<double> box;
        std::vector<vtkIdType> cells;
    };
    // Strict means overlap with positive volume. 801 has no z extent, so a box with z from 2 to 2
    // misses it. A box whose lowest face lies on the grid plane finds no grid cell. 800 and 802
    // share only the face x = 1, and the box from 0.5 to 1.5 crosses it with positive width.
    const Case cases[] = {
        { "box of a cell with positive extent", { 0, 1, 0, 1, 0, 1 }, { 800 } },
        { "box of a cell flat in z = 2", { 0, 1, 0, 1, 2, 2 }, {} },
        { "box across both touching cells", { 0.5, 1.5, 0, 1, 0, 1 }, { 800, 802 } },
        { "box touching the grid plane from above", { -10, 10, -1, 1, -5, -4 }, {} },
        { "box outside the locator", { 50, 60, 50, 60, 50, 60 }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Query(locator, c.box), c.cells);
    }
}

TEST(CellLocator, QueryFromAFirstCell)
{
    auto locator = Build(TestMesh());
    const double box[6] = { -10, 10, -10, 10, -6, 3 };
    auto cells = vtkSmartPointer<vtkIdList>::New();
    // With 801 given as first cell, the result holds 801 and 802 but neither 800 nor any grid
    // cell.
    locator->FindCellsWithinBounds(box, 801, cells);
    std::vector<vtkIdType> ids(cells->GetPointer(0), cells->GetPointer(0) + cells->GetNumberOfIds());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<vtkIdType>{ 801, 802 }));
    // 400 grid cells (rows y < 10) and the three test cells without a first cell.
    EXPECT_EQ(Query(locator, { -10, 10, -10, 10, -6, 3 }).size(), 403u);
}

// Long slivers across the whole box would fill every leaf of a deep tree:
// the build steps back to a shallower one and still finds them.
TEST(CellLocator, SliversAcrossTheBoxKeepTheTreeSmall)
{
    std::vector<Point> points;
    std::vector<Cell> cells;
    AddGrid(points, cells, 100);
    const auto grid = static_cast<vtkIdType>(cells.size());
    // Each sliver runs from x = 0 to 100 and from z = -50 to 50, so its bounds cover nearly the
    // whole box.
    for (int s = 0; s < 12; ++s) {
        const double y = 0.5 * s;
        AddSoup(points, cells, { { { { 0, y, -50 }, { 100, 100 - y, 50 }, { 0, y + 1, -50 } } } });
    }
    auto plain = MakeMesh(points, std::vector<Cell>(cells.begin(), cells.begin() + grid));
    // The grid alone, with the same points, builds 32 divisions; the slivers must make the build
    // settle on fewer.
    EXPECT_EQ(Build(plain)->Divisions(), 32);
    auto locator = Build(MakeMesh(points, cells));
    EXPECT_LT(locator->Divisions(), 32);
    const std::vector<vtkIdType> found = Query(locator, { 50.2, 50.4, 50.1, 50.3, -1, 1 });
    EXPECT_EQ(found.size(), 14u); // two grid triangles and the twelve slivers
    // The slivers are appended after the grid, so the last sorted id is the twelfth sliver, grid +
    // 11.
    EXPECT_EQ(found.back(), grid + 11);
}

TEST(CellLocator, CellInSeveralLeavesListedOnce)
{
    std::vector<Point> points;
    std::vector<Cell> cells;
    AddGrid(points, cells, 20);
    AddSoup(points, cells, { { { { 0, 0, -1 }, { 20, 0, 1 }, { 0, 20, 0.5 } } } }); // cell 800
    auto locator = Build(MakeMesh(points, cells));
    // Cell 800 spans the whole 20 by 20 grid, so its bounds reach more than four leaves.
    EXPECT_GT(locator->LeavesOf(800).size(), 4u);
    const std::vector<vtkIdType> found = Query(locator, { 1, 19, 1, 19, -0.5, 0.5 });
    // On sorted ids, adjacent_find detects any id returned twice.
    EXPECT_TRUE(std::adjacent_find(found.begin(), found.end()) == found.end());
    EXPECT_TRUE(std::binary_search(found.begin(), found.end(), 800));
}

TEST(CellLocator, QueryStampWrapsWithoutLosingCells)
{
    auto locator = Build(TestMesh());
    const std::vector<double> box = { 0.5, 1.5, 0, 1, 0, 1 };
    const std::vector<vtkIdType> expected = { 800, 802 };
    // Marks of stamps 1 and 2, which come round again after the wrap.
    ASSERT_EQ(Query(locator, box), expected);
    ASSERT_EQ(Query(locator, box), expected);
    // 0xFFFFFFFE is two below the 32-bit limit, so the stamp wraps within the next two queries.
    // The test requires the stamp to be 1 after query 2, skipping 0, while cells still carry marks
    // 1 and 2 from the earlier queries.
    locator->SetStamp(0xFFFFFFFEu);
    for (int q = 1; q <= 5; ++q) {
        ASSERT_EQ(Query(locator, box), expected) << "query " << q;
        ASSERT_NE(locator->Stamp(), 0u);
        if (q == 2) {
            EXPECT_EQ(locator->Stamp(), 1u);
        }
    }
}

// The inherited queries walk the same tree.
TEST(CellLocator, InheritedQueriesWork)
{
    auto mesh = TestMesh();
    auto locator = Build(mesh);
    const double x[3] = { -3.2, 4.7, -4.0 };
    double closest[3];
    vtkIdType cellId = -1;
    int subId = 0;
    double dist2 = 0;
    // x lies one unit above the grid plane at z = -5 and inside the grid's extent, so dist2 is 1
    // and the closest point has z = -5.
    locator->FindClosestPoint(x, closest, cellId, subId, dist2);
    EXPECT_NEAR(dist2, 1.0, 1e-12);
    EXPECT_NEAR(closest[2], -5.0, 1e-12);
    EXPECT_GE(cellId, 0);
    EXPECT_LT(cellId, 800);

    const double a[3] = { 0.2, 0.2, 3 };
    const double b[3] = { 0.2, 0.2, -6 };
    double t = 0;
    double hit[3];
    double pcoords[3];
    // The segment at (0.2, 0.2) from z = 3 to z = -6 crosses 801, 800 and the grid, with zero
    // tolerance.
    EXPECT_TRUE(locator->IntersectWithLine(a, b, 0.0, t, hit, pcoords, subId));
    EXPECT_NEAR(hit[2], 2.0, 1e-9); // the flat cell 801 comes first
}

TEST(CellLocator, UpdateCellBucketsMovesBetweenLeaves)
{
    auto mesh = TestMesh();
    auto locator = Build(mesh);
    const auto before = locator->Snapshot();
    const std::vector<double> stored = locator->StoredBounds(800);
    // The built tree lists 800 in exactly the leaves its stored bounds cover, within the 1% margin
    // of LeavesOfBox.
    EXPECT_EQ(locator->LeavesOf(800), locator->LeavesOfBox(stored.data()));
    locator->UpdateCellBuckets(800, stored.data());
    // Updating to the same bounds leaves every leaf unchanged: no second entry is added and
    // nothing is reordered.
    EXPECT_EQ(locator->Snapshot(), before);

    // From the built tree straight to bounds that share part of its range.
    const double grown[6] = { 0, 3, 0.5, 1, 0, 1 };
    locator->UpdateCellBuckets(800, grown);
    EXPECT_EQ(locator->LeavesOf(800), locator->LeavesOfBox(grown));
    // This box lies only in the grown part, beyond 800's old x range of 0 to 1 and 802's range of
    // 1 to 2.
    EXPECT_EQ(Query(locator, { 2.5, 2.9, 0.6, 0.9, 0.2, 0.3 }), (std::vector<vtkIdType>{ 800 }));

    const double far[6] = { 4, 6, 4, 6, -4, -2 };
    locator->UpdateCellBuckets(800, far);
    EXPECT_EQ(locator->LeavesOf(800), locator->LeavesOfBox(far));
    // The cached bounds follow the update as well as the leaves.
    EXPECT_EQ(locator->StoredBounds(800), std::vector<double>(far, far + 6));
    EXPECT_EQ(Query(locator, { 4.5, 5, 4.5, 5, -3, -2.5 }), (std::vector<vtkIdType>{ 800 }));

    const double shifted[6] = { 5, 8, 3, 5, -4, -2 }; // overlaps the old range in part
    locator->UpdateCellBuckets(800, shifted);
    EXPECT_EQ(locator->LeavesOf(800), locator->LeavesOfBox(shifted));

    locator->RemoveCell(800);
    EXPECT_TRUE(locator->LeavesOf(800).empty());
    // RemoveCell clears the leaves but keeps the cell's last cached bounds.
    EXPECT_EQ(locator->StoredBounds(800), std::vector<double>(shifted, shifted + 6));
}

TEST(CellLocator, EditsFollowMovedAndReplacedPoints)
{
    auto mesh = TestMesh();
    auto locator = Build(mesh);
    const vtkIdType corner = mesh->GetCell(800)->GetPointId(1); // (1, 0, 1)
    const double moved[3] = { 8, 8, 1 };
    // The locator is given the new position before the mesh changes. 800's corners become (0, 0,
    // 0), (8, 8, 1) and (0, 1, 0.5), so its bounds grow to x 0 to 8 and y 0 to 8.
    locator->MovePoint(corner, moved);
    mesh->GetPoints()->SetPoint(corner, moved);
    EXPECT_EQ(Query(locator, { 7, 7.9, 7, 7.9, 0.6, 0.9 }), (std::vector<vtkIdType>{ 800 }));

    // Cell 802 takes the far corner in place of its own (2, 0, 1).
    const vtkIdType own = mesh->GetCell(802)->GetPointId(1);
    locator->ReplaceCellPoint(802, own, corner);
    // 802 now has the corners (1, 0, 0), (8, 8, 1) and (1, 1, 0.5), which give x 1 to 8, y 0 to 8
    // and z 0 to 1.
    EXPECT_EQ(locator->StoredBounds(802), (std::vector<double>{ 1, 8, 0, 8, 0, 1 }));
    EXPECT_EQ(Query(locator, { 7, 7.9, 7, 7.9, 0.6, 0.9 }), (std::vector<vtkIdType>{ 800, 802 }));
}

// The bounds cache holds what the data set itself gives for every kind of
// cell, with float and with double points.
TEST(CellLocator, CachedBoundsMatchTheDataSet)
{
    for (int type : { VTK_FLOAT, VTK_DOUBLE }) {
        SCOPED_TRACE(type);
        std::vector<Point> points;
        std::vector<Cell> cells;
        AddCube(points, cells, 0.3);
        AddGrid(points, cells, 2, {}, 0.1, 0.7);
        cells.push_back({ 0, 3, 5, 6 });
        auto mesh = MakeMesh(points, cells);
        auto converted = vtkSmartPointer<vtkPoints>::New();
        converted->SetDataType(type);
        converted->DeepCopy(mesh->GetPoints());
        mesh->SetPoints(converted);
        // A vertex and a three-point line add cell kinds beyond the polygons.
        auto verts = vtkSmartPointer<vtkCellArray>::New();
        const vtkIdType vert[1] = { 4 };
        verts->InsertNextCell(1, vert);
        mesh->SetVerts(verts);
        auto lines = vtkSmartPointer<vtkCellArray>::New();
        const vtkIdType line[3] = { 1, 9, 12 };
        lines->InsertNextCell(3, line);
        mesh->SetLines(lines);

        auto locator = Build(mesh);
        for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
            double expected[6];
            mesh->GetCellBounds(c, expected);
            // Compared exactly, so with float points the cached values must equal what
            // GetCellBounds gives.
            EXPECT_EQ(locator->StoredBounds(c), std::vector<double>(expected, expected + 6)) << c;
        }
    }
}
