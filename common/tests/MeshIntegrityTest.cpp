/*
 * Tests zelutil's mesh checks on small synthetic meshes: boundary-loop counting, non-manifold
 * vertex detection, the vertex-link helpers and the self-intersection search. Each test builds
 * point and cell lists with the meshfixtures helpers, turns them into a vtkPolyData with MakeMesh,
 * and compares the result with an expected count, flag or set of cell ids. Some results are also
 * checked against brute-force fixtures such as NonManifoldByLinks and BruteForcePairs.
 * RecordingProgress logs every progress report and can ask to cancel at a chosen report, so the
 * tests can check when reports come and what survives a cancel.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include <vtkPolyData.h>

#include "Exceptions.h"
#include "MeshFixtures.h"
#include "MeshIntegrity.h"
#include "ProgressCallback.h"

using namespace meshfixtures;

namespace {

// Records every report; asks to cancel at the report numbered cancelAt.
class RecordingProgress : public zelutil::ProgressCallback {
public:
    // A cancelAt of -1 never equals a report index, so the default object never asks to cancel.
    explicit RecordingProgress(int cancelAt = -1) : cancelAt_(cancelAt) {}
    bool Report(double x, bool c) override
    {
        // Every report is kept in arrival order, so its index in the vector is the zero-based
        // report number that is compared with cancelAt_.
        reports.push_back(x);
        cancelable = cancelable && c;
        // Returns true only on the report whose zero-based index equals cancelAt_. For example,
        // cancelAt 4 asks to cancel on the fifth report.
        return static_cast<int>(reports.size()) - 1 == cancelAt_;
    }
    // Restarts go through Report, so they are logged and counted toward cancelAt_ the same way.
    bool Restart(double x, bool c) override { return Report(x, c); }
    std::vector<double> reports;
    bool cancelable = true;

private:
    int cancelAt_;
};

std::set<vtkIdType> Hits(vtkPolyData* mesh, const std::set<vtkIdType>* cellsToTest = nullptr)
{
    RecordingProgress progress;
    // The set starts with a stray id, 999, so the tests also show that FindSelfIntersections
    // clears the output before filling it. A clean mesh must come back empty, not {999}.
    std::set<vtkIdType> hits = { 999 };
    const bool any = zelutil::FindSelfIntersections(mesh, cellsToTest, &hits, &progress);
    // The returned flag must agree with whether any cell was collected.
    EXPECT_EQ(any, !hits.empty());
    return hits;
}

// Two triangles that pierce each other, placed at x offset dx.
void AddCrossingPair(std::vector<Point>& points, std::vector<Cell>& cells, double dx)
{
    // The first triangle lies in the plane y = dx-independent y = 0 and the second in the plane x
    // = dx. They share the segment x = dx, y = 0, z from -1 to 0.5, so each passes through the
    // other. With x offsets 5 apart, pairs cannot touch.
    AddSoup(points, cells,
            { { { { dx - 1, 0, -1 }, { dx + 1, 0, -1 }, { dx, 0, 1 } } },
              { { { dx, -1, 0.5 }, { dx, 1, 0.5 }, { dx, 0, -1.5 } } } });
}

} // namespace

TEST(MeshIntegrity, EmptyMesh)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    // The search on an empty mesh must finish without making a single progress report.
    RecordingProgress progress;
    EXPECT_EQ(zelutil::CountBoundaryLoops(mesh), 0);
    EXPECT_FALSE(zelutil::HasNonManifoldVertices(mesh));
    EXPECT_FALSE(zelutil::FindSelfIntersections(mesh, nullptr, nullptr, &progress));
    EXPECT_TRUE(progress.reports.empty());
}

TEST(MeshIntegrity, BoundaryLoopCounts)
{
    struct Case {
        const char* name;
        std::vector<Point> points;
        std::vector<Cell> cells;
        int loops;
    };
    // All six cases are built first and then checked in one loop, each under its own trace name.
    std::vector<Case> cases(6);
    cases[0].name = "closed cube";
    AddCube(cases[0].points, cases[0].cells);
    cases[0].loops = 0;
    cases[1].name = "disc";
    AddGrid(cases[1].points, cases[1].cells, 6);
    cases[1].loops = 1;
    cases[2].name = "disc with a hole";
    AddGrid(cases[2].points, cases[2].cells, 6, { { 2, 2 } });
    cases[2].loops = 2;
    cases[3].name = "two discs";
    AddGrid(cases[3].points, cases[3].cells, 3);
    AddGrid(cases[3].points, cases[3].cells, 3, {}, 10.0);
    cases[3].loops = 2;
    cases[4].name = "two holes touching at one point";
    // The two holes meet at a single point, yet the expected count is 2, so loops that touch at a
    // point are counted separately.
    AddGrid(cases[4].points, cases[4].cells, 6, { { 1, 1 }, { 2, 2 } });
    cases[4].loops = 2;
    cases[5].name = "disc whose corners do not share point ids";
    // The two triangles repeat corner coordinates under new point ids. The expected single loop
    // means coincident corners must be joined by position; counted by id, each triangle would form
    // its own loop.
    AddSoup(cases[5].points, cases[5].cells,
            { { { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 } } },
              { { { 0, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } } } });
    cases[5].loops = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zelutil::CountBoundaryLoops(MakeMesh(c.points, c.cells)), c.loops);
    }
}

TEST(MeshIntegrity, BoundaryOfPolygonsAndStrips)
{
    // A quad and a strip of two triangles side by side: one outer loop.
    std::vector<Point> points = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 },
                                  { 2, 0, 0 }, { 2, 1, 0 } };
    // The strip's first triangle (1,4,2) shares edge 1–2 with the quad, and its second shares edge
    // 2–4. The remaining edges form one ring: 0,1,4,5,2,3.
    auto mesh = MakeMesh(points, { { 0, 1, 2, 3 } });
    auto strips = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType strip[4] = { 1, 4, 2, 5 };
    strips->InsertNextCell(4, strip);
    mesh->SetStrips(strips);
    EXPECT_EQ(zelutil::CountBoundaryLoops(mesh), 1);
}

TEST(MeshIntegrity, NonManifoldPoints)
{
    struct Case {
        const char* name;
        std::vector<Point> points;
        std::vector<Cell> cells;
        bool nonManifold;
    };
    // The vector value-initialises each Case, so cases that never set nonManifold (0, 1 and 5)
    // expect false.
    std::vector<Case> cases(6);
    cases[0].name = "closed cube";
    AddCube(cases[0].points, cases[0].cells);
    cases[1].name = "cube and a point used by no cell";
    AddCube(cases[1].points, cases[1].cells);
    // A point that no cell uses must not make the mesh non-manifold.
    cases[1].points.push_back({ 5, 5, 5 });
    cases[2].name = "two cones joined at the apex";
    cases[2].points.push_back({ 0, 0, 0 });
    AddCone(cases[2].points, cases[2].cells, 0, 8, 1.0);
    AddCone(cases[2].points, cases[2].cells, 0, 8, -1.0);
    cases[2].nonManifold = true;
    cases[3].name = "three triangles on one edge";
    cases[3].points = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 } };
    // Edge 0–1 is used by all three triangles, which makes it non-manifold.
    cases[3].cells = { { 0, 1, 2 }, { 1, 0, 3 }, { 0, 1, 4 } };
    cases[3].nonManifold = true;
    cases[4].name = "disc with two holes touching at one point";
    AddGrid(cases[4].points, cases[4].cells, 6, { { 1, 1 }, { 2, 2 } });
    cases[4].nonManifold = true;
    cases[5].name = "open disc";
    AddGrid(cases[5].points, cases[5].cells, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = MakeMesh(c.points, c.cells);
        EXPECT_EQ(zelutil::HasNonManifoldVertices(mesh), c.nonManifold);
        // Each case is also run through the link-based fixture, so the two methods must agree.
        EXPECT_EQ(NonManifoldByLinks(mesh), c.nonManifold);
    }
}

TEST(MeshIntegrity, HubPointWithManyCells)
{
    // A cone of 200 triangles is manifold; joined with another, its apex is not.
    std::vector<Point> points = { { 0, 0, 0 } };
    std::vector<Cell> cells;
    // Point 0 is the shared apex of both cones. One 200-triangle cone gives it a single ring of
    // neighbours; adding the second cone gives it two separate rings.
    AddCone(points, cells, 0, 200, 1.0);
    EXPECT_FALSE(zelutil::HasNonManifoldVertices(MakeMesh(points, cells)));
    AddCone(points, cells, 0, 200, -1.0);
    EXPECT_TRUE(zelutil::HasNonManifoldVertices(MakeMesh(points, cells)));
}

TEST(VertexLink, NodeKeepsAtMostTwoNeighbours)
{
    zelutil::VertexLinkNode node;
    // Adding the same neighbour again is accepted and not stored twice, so after 4, 4, 7 the slots
    // hold 4 and 7. A third distinct neighbour is refused with false.
    EXPECT_TRUE(node.AddNeighbor(4));
    EXPECT_TRUE(node.AddNeighbor(4));
    EXPECT_TRUE(node.AddNeighbor(7));
    EXPECT_FALSE(node.AddNeighbor(9));
    EXPECT_EQ(node.neighbors[0], 4);
    EXPECT_EQ(node.neighbors[1], 7);
}

TEST(VertexLink, ComponentsAndSeeds)
{
    std::vector<Point> points = { { 0, 0, 0 } };
    std::vector<Cell> cells;
    AddCone(points, cells, 0, 5, 1.0);  // ring 1..5
    AddCone(points, cells, 0, 4, -1.0); // ring 6..9
    auto mesh = MakeMesh(points, cells);
    zelutil::VertexLink link;
    zelutil::GetVertexLinkState state;
    zelutil::LinkVisitState visit;
    ASSERT_TRUE(zelutil::GetVertexLink(mesh, 0, link, state));
    // The apex's link holds the five points of the first ring and the four of the second.
    EXPECT_EQ(link.size(), 9u);
    std::set<vtkIdType> seeds = { 42 };
    // The seeds set is replaced, and the stray 42 is dropped. It ends with one point from each
    // component, here 1 and 6.
    EXPECT_EQ(zelutil::CountLinkComponents(link, &seeds, visit), 2u);
    EXPECT_EQ(seeds, (std::set<vtkIdType>{ 1, 6 }));
    EXPECT_TRUE(visit.pending.empty());
    // An empty link has no components and leaves the seeds set empty.
    EXPECT_EQ(zelutil::CountLinkComponents(zelutil::VertexLink(), &seeds, visit), 0u);
    EXPECT_TRUE(seeds.empty());
}

TEST(SelfIntersections, CleanMeshesHaveNone)
{
    std::vector<Point> points;
    std::vector<Cell> cells;
    AddCube(points, cells);
    // A closed cube and a separate grid offset by 3.0 touch nowhere, so no cell may be reported.
    AddGrid(points, cells, 5, { { 2, 2 } }, 3.0);
    EXPECT_TRUE(Hits(MakeMesh(points, cells)).empty());
}

TEST(SelfIntersections, CrossingAndDuplicateTriangles)
{
    std::vector<Point> points;
    std::vector<Cell> cells;
    AddCube(points, cells);                   // cells 0..11
    AddCrossingPair(points, cells, 10.0);     // 12, 13
    cells.push_back(cells[4]);                // 14 repeats a cube face (not axis-flat)
    // An exact duplicate of a face counts as an intersection, and both the copy and the face it
    // repeats are reported.
    EXPECT_EQ(Hits(MakeMesh(points, cells)), (std::set<vtkIdType>{ 4, 12, 13, 14 }));
}

TEST(SelfIntersections, DuplicateFlatInAnAxisPlaneIsFound)
{
    // The box of a triangle in the plane z = 0 has no z extent, so the box
    // query never returns its twin; it is an intersection all the same.
    std::vector<Point> points;
    std::vector<Cell> cells;
    AddGrid(points, cells, 3);
    cells.push_back(cells[7]);
    // A twin with reversed winding is still found, so matching must not depend on corner order.
    cells.push_back({ cells[2][0], cells[2][2], cells[2][1] }); // reversed twin
    EXPECT_EQ(Hits(MakeMesh(points, cells)),
              (std::set<vtkIdType>{ 2, 7, static_cast<vtkIdType>(cells.size() - 2),
                                    static_cast<vtkIdType>(cells.size() - 1) }));
    // Twins of a cube face (flat in x = 0) as well.
    points.clear();
    cells.clear();
    AddCube(points, cells);
    cells.push_back(cells[8]);
    EXPECT_EQ(Hits(MakeMesh(points, cells)), (std::set<vtkIdType>{ 8, 12 }));
}

TEST(SelfIntersections, EdgeNeighboursFoldedFlatAreNoHit)
{
    // Both triangles share edge 0–1. Point 3 sits just off the first triangle's plane (z = 0.1·y
    // gives 0.05 at y = 0.5, while the point has 0.1). The fold is nearly flat, yet edge
    // neighbours must not be reported.
    const std::vector<Point> points = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0.1 }, { 0.2, 0.5, 0.1 } };
    EXPECT_TRUE(Hits(MakeMesh(points, { { 0, 1, 2 }, { 0, 1, 3 } })).empty());
}

TEST(SelfIntersections, OnlyListedCellsTakeTheirTurn)
{
    std::vector<Point> points;
    std::vector<Cell> cells;
    AddCrossingPair(points, cells, 0.0);  // 0, 1
    AddCrossingPair(points, cells, 5.0);  // 2, 3
    AddCrossingPair(points, cells, 10.0); // 4, 5
    AddCrossingPair(points, cells, 15.0); // 6, 7
    // After the swap, cell 5 holds the second triangle of the pair at x = 15, so it crosses 6.
    // Cell 7 holds the second triangle of the pair at x = 10, so it crosses 4.
    std::swap(cells[5], cells[7]);        // 5 now crosses 6
    auto mesh = MakeMesh(points, cells);
    const std::set<vtkIdType> five = { 5 };
    // Only cell 5 takes a turn, and its partner 6 is reported with it. The crossing pairs 0–1 and
    // 2–3, and the pair 4–7, are not reported.
    EXPECT_EQ(Hits(mesh, &five), (std::set<vtkIdType>{ 5, 6 }));
    const std::set<vtkIdType> four = { 4 };
    EXPECT_EQ(Hits(mesh, &four), (std::set<vtkIdType>{ 4, 7 }));
}

TEST(SelfIntersections, ProgressReportsAndCancelKeepsHitsSoFar)
{
    std::vector<Point> points;
    std::vector<Cell> cells;
    for (int k = 0; k < 6; ++k)
        AddCrossingPair(points, cells, 5.0 * k);
    auto mesh = MakeMesh(points, cells);

    RecordingProgress all;
    std::set<vtkIdType> every;
    EXPECT_TRUE(zelutil::FindSelfIntersections(mesh, nullptr, &every, &all));
    // There is one report per cell turn: 12 cells give 12 reports. The first is 0 and the last
    // stays below 1, so a report is made before each turn, not after it.
    ASSERT_EQ(all.reports.size(), cells.size());
    EXPECT_EQ(all.reports.front(), 0.0);
    EXPECT_LT(all.reports.back(), 1.0);
    EXPECT_TRUE(all.cancelable);
    // Every cell belongs to a crossing pair, so all 12 are collected.
    EXPECT_EQ(every.size(), cells.size());

    // Without cells to collect, the answer is known at the first pair: cell
    // 0's turn finds it, and no other cell takes its turn.
    RecordingProgress first;
    EXPECT_TRUE(zelutil::FindSelfIntersections(mesh, nullptr, nullptr, &first));
    EXPECT_EQ(first.reports.size(), 1u);

    // Cancel when cell 4 is about to take its turn: pairs (0,1), (2,3) are in.
    RecordingProgress cancelling(4);
    std::set<vtkIdType> hits;
    EXPECT_THROW(zelutil::FindSelfIntersections(mesh, nullptr, &hits, &cancelling),
                 zelutil::CanceledException);
    // The cancel is raised as CanceledException, and the output set keeps the cells collected
    // before the cancel.
    EXPECT_EQ(hits, (std::set<vtkIdType>{ 0, 1, 2, 3 }));
}

TEST(SelfIntersections, ProgressStepsOnLargeWorkLists)
{
    std::vector<Point> points;
    std::vector<Cell> cells;
    // With 5000 cells the reports thin out to 1000, one every 5 turns. So report 1 is at 5/5000 =
    // 0.001.
    AddGrid(points, cells, 50); // 5000 cells: a report every 5
    RecordingProgress progress;
    EXPECT_FALSE(zelutil::FindSelfIntersections(MakeMesh(points, cells), nullptr, nullptr,
                                                &progress));
    ASSERT_EQ(progress.reports.size(), 1000u);
    EXPECT_DOUBLE_EQ(progress.reports[1], 5.0 / 5000.0);
}

// Two wavy sheets that cross each other many times: the locator-driven test
// finds exactly the pairs that testing every pair finds, also for a subset.
TEST(SelfIntersections, AgreesWithTestingEveryPair)
{
    std::vector<Point> points;
    std::vector<Cell> cells;
    AddGrid(points, cells, 16);
    AddGrid(points, cells, 16, {}, 0.3);
    for (size_t i = 0; i < points.size(); ++i) {
        Point& p = points[i];
        // Both grids have the same number of points, so the second half of the points belongs to
        // the second sheet, which gets a different wave.
        const bool second = i >= points.size() / 2;
        p[2] = second ? 0.7 * std::sin(0.9 * p[1]) + 0.05 * p[0]
                      : 0.6 * std::cos(0.7 * p[0] + 0.3 * p[1]);
    }
    auto mesh = MakeMesh(points, cells);
    const auto pairs = BruteForcePairs(mesh);
    // Requiring more than 50 brute-force pairs makes sure the sheets really cross many times
    // before the sets are compared.
    ASSERT_GT(pairs.size(), 50u);
    EXPECT_EQ(Hits(mesh), CellsOf(pairs));

    std::set<vtkIdType> some;
    // Every seventh cell from cell 3 is tested. The expected hits are the cells of every
    // brute-force pair with at least one member in that subset.
    for (vtkIdType c = 3; c < mesh->GetNumberOfCells(); c += 7)
        some.insert(c);
    std::set<std::pair<vtkIdType, vtkIdType>> involving;
    for (const auto& p : pairs) {
        if (some.count(p.first) || some.count(p.second))
            involving.insert(p);
    }
    EXPECT_EQ(Hits(mesh, &some), CellsOf(involving));
}

TEST(SelfIntersections, NonTrianglesAreIgnored)
{
    std::vector<Point> points;
    std::vector<Cell> cells;
    AddCrossingPair(points, cells, 0.0);
    // The degenerate quad (0,1,2,2) covers the first triangle, and the polyline runs through the
    // second. Although the two shapes cross in space, neither is a triangle, so nothing may be
    // reported.
    auto mesh = MakeMesh(points, { { 0, 1, 2, 2 } }); // a quad with a repeated corner
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType polyline[3] = { 3, 4, 5 };        // the other triangle as a polyline
    lines->InsertNextCell(3, polyline);
    mesh->SetLines(lines);
    EXPECT_TRUE(Hits(mesh).empty());
}
