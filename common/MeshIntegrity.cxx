/*
 * Implements three topology tests on a vtkPolyData. CountBoundaryLoops buckets every polygon edge
 * use under its lower point id in a counting-sort table and keeps the edges used exactly once. It
 * then joins their end points, plus boundary points at identical coordinates, in disjoint sets and
 * counts the roots. HasNonManifoldVertices builds a point-to-cell table the same way. For each
 * point it builds the link graph of the edges opposite that point: a flat SmallLink for up to 48
 * cells, the map-based VertexLink above that. A third neighbour on a node or two or more
 * components flags the mesh. FindSelfIntersections queries a cell locator with each triangle's
 * bounding box and decides each candidate pair with TestTrianglePair; duplicate triangles lying
 * flat in an axis plane are paired separately. Both table builders use uint32_t indices when the
 * counts fit.
 */
#include "MeshIntegrity.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include <vtkLine.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "FlatMesh.h"
#include "ProgressCallback.h"
#include "TriangleIntersection.h"
#include "vtkZELCellLocator.h"

namespace zelutil {

using detail::FlatCells;
using detail::FlatPoints;

namespace {

constexpr double kEpsilon = 1e-9;

// Disjoint sets over point ids, for the boundary pieces.
class PointSets {
public:
    // Every slot starts as its own root.
    explicit PointSets(size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }
    vtkIdType Find(vtkIdType x)
    {
        while (parent_[x] != x) {
            // Path halving: each visited node is pointed at its grandparent, which shortens later
            // finds.
            parent_[x] = parent_[parent_[x]];
            x = parent_[x];
        }
        return x;
    }
    void Join(vtkIdType a, vtkIdType b)
    {
        a = Find(a);
        b = Find(b);
        // The lower root always becomes the parent, so each set's root is its smallest slot.
        if (a != b)
            parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<vtkIdType> parent_;
};

// Calls f(a, b) for every edge use of the polygons (strips as their
// triangles), in cell order.
template <typename EdgeUse>
void ForEachPolygonEdge(const FlatCells& cells, EdgeUse&& f)
{
    // Cells before firstPolygon are skipped. Cells from firstStrip on are walked as strips.
    for (vtkIdType c = cells.firstPolygon; c < cells.Count(); ++c) {
        const vtkIdType* p = cells.Points(c);
        const vtkIdType n = cells.Size(c);
        if (c < cells.firstStrip) {
            // A closed ring: the last edge wraps back to p[0]. For the quad 0,1,2,3 this gives
            // 0-1, 1-2, 2-3 and 3-0.
            for (vtkIdType j = 0; j < n; ++j)
                f(p[j], p[(j + 1) % n]);
        } else {
            // A strip of n points gives n-2 triangles with three edges each. For the strip 0,1,2,3
            // the triangles 012 and 123 emit 0-1, 1-2, 2-0, 1-2, 2-3 and 3-1. The inner edge 1-2
            // is used twice, as between two separate triangles.
            for (vtkIdType j = 0; j + 2 < n; ++j) {
                f(p[j], p[j + 1]);
                f(p[j + 1], p[j + 2]);
                f(p[j + 2], p[j]);
            }
        }
    }
}

// Index is the narrowest integer that holds every point id and edge count:
// the temporary tables of a large mesh then take half the memory.
template <typename Index>
int CountBoundaryLoopsWith(vtkPolyData* mesh, const FlatCells& cells, vtkIdType numPoints)
{
    // Bucket every edge use under its lower point id; a bucket holds the
    // higher ids, and an id seen once there is a boundary edge.
    std::vector<std::pair<vtkIdType, vtkIdType>> boundaryEdges;
    {
        std::vector<Index> start(static_cast<size_t>(numPoints) + 1, 0);
        ForEachPolygonEdge(cells, [&](vtkIdType a, vtkIdType b) {
            if (a != b)
                ++start[std::min(a, b) + 1];
        });
        for (vtkIdType i = 0; i < numPoints; ++i)
            start[i + 1] += start[i];
        // The next write position of each bucket; each one ends at start[lo+1] once the second
        // pass is done.
        std::vector<Index> fill(start.begin(), start.end() - 1);
        std::vector<Index> upper(static_cast<size_t>(start[numPoints]));
        ForEachPolygonEdge(cells, [&](vtkIdType a, vtkIdType b) {
            if (a != b)
                upper[fill[std::min(a, b)]++] = static_cast<Index>(std::max(a, b));
        });
        for (vtkIdType lo = 0; lo < numPoints; ++lo) {
            auto first = upper.begin() + start[lo];
            auto last = upper.begin() + start[lo + 1];
            // Sorting puts equal higher ids next to each other. A run of length one is an edge
            // used by exactly one polygon. Example: bucket 2 holding {5,7,5} sorts to {5,5,7}, so
            // 2-5 is interior and 2-7 is a boundary edge. A run of three (an edge shared by three
            // cells) is not a boundary edge.
            std::sort(first, last);
            for (auto it = first; it != last;) {
                auto next = std::find_if(it, last, [&](Index v) { return v != *it; });
                if (next - it == 1)
                    boundaryEdges.emplace_back(lo, *it);
                it = next;
            }
        }
    }
    if (boundaryEdges.empty())
        return 0;

    // The distinct boundary point ids, sorted, so the disjoint sets cover only them. slot maps a
    // point id to its index by binary search.
    std::vector<vtkIdType> boundaryPoints;
    for (const auto& [a, b] : boundaryEdges) {
        boundaryPoints.push_back(a);
        boundaryPoints.push_back(b);
    }
    std::sort(boundaryPoints.begin(), boundaryPoints.end());
    boundaryPoints.erase(std::unique(boundaryPoints.begin(), boundaryPoints.end()),
                         boundaryPoints.end());
    auto slot = [&](vtkIdType id) {
        return std::lower_bound(boundaryPoints.begin(), boundaryPoints.end(), id) -
               boundaryPoints.begin();
    };
    PointSets sets(boundaryPoints.size());
    for (const auto& [a, b] : boundaryEdges)
        sets.Join(slot(a), slot(b));

    // Boundary points at the very same position join as well, as the boundary
    // of an unmerged mesh (one point id per cell corner) still forms one loop.
    std::vector<std::array<double, 3>> xyz(boundaryPoints.size());
    for (size_t i = 0; i < boundaryPoints.size(); ++i)
        mesh->GetPoint(boundaryPoints[i], xyz[i].data());
    std::vector<vtkIdType> byPosition(boundaryPoints.size());
    std::iota(byPosition.begin(), byPosition.end(), 0);
    // A lexicographic sort puts exactly equal positions next to each other. Only exact equality
    // joins two points; there is no tolerance.
    std::sort(byPosition.begin(), byPosition.end(),
              [&](vtkIdType a, vtkIdType b) { return xyz[a] < xyz[b]; });
    for (size_t i = 1; i < byPosition.size(); ++i) {
        if (xyz[byPosition[i - 1]] == xyz[byPosition[i]])
            sets.Join(byPosition[i - 1], byPosition[i]);
    }

    // Each remaining root is one loop. Example: two triangles with no common point give 2, and two
    // that share one corner give 1.
    int loops = 0;
    for (size_t i = 0; i < boundaryPoints.size(); ++i) {
        if (sets.Find(static_cast<vtkIdType>(i)) == static_cast<vtkIdType>(i))
            ++loops;
    }
    return loops;
}

// The largest signed 32-bit value. Counts below it let uint32_t index the temporary tables.
constexpr vtkIdType kNarrowLimit = 0x7fffffff;

} // namespace

int CountBoundaryLoops(vtkPolyData* mesh)
{
    const vtkIdType numPoints = mesh->GetNumberOfPoints();
    // An empty mesh returns before any FlatCells is built.
    if (numPoints == 0 || mesh->GetNumberOfCells() == 0)
        return 0;
    const FlatCells cells(mesh);
    // Strips give up to three edge uses per id.
    if (numPoints < kNarrowLimit && cells.AllIdsEnd() - cells.AllIdsBegin() < kNarrowLimit / 3)
        return CountBoundaryLoopsWith<uint32_t>(mesh, cells, numPoints);
    // The wide fallback, with vtkIdType indices.
    return CountBoundaryLoopsWith<vtkIdType>(mesh, cells, numPoints);
}

// Takes the first empty slot, or the slot that already holds id, so adding the same neighbour
// twice still succeeds. It fails only when two other ids are already stored.
bool VertexLinkNode::AddNeighbor(vtkIdType id)
{
    for (vtkIdType& slot : neighbors) {
        if (slot == -1 || slot == id) {
            slot = id;
            return true;
        }
    }
    return false;
}

GetVertexLinkState::GetVertexLinkState()
    : pointCells(vtkSmartPointer<vtkIdList>::New())
    , cellPoints(vtkSmartPointer<vtkIdList>::New())
{
}

GetVertexLinkState::~GetVertexLinkState() = default;

bool GetVertexLink(vtkPolyData* mesh, vtkIdType pointId, VertexLink& link,
                   GetVertexLinkState& state)
{
    link.clear();
    mesh->GetPointCells(pointId, state.pointCells);
    for (vtkIdType c = 0; c < state.pointCells->GetNumberOfIds(); ++c) {
        mesh->GetCellPoints(state.pointCells->GetId(c), state.cellPoints);
        const vtkIdType n = state.cellPoints->GetNumberOfIds();
        // Every consecutive pair of the cell's points, wrap-around included. For the triangle
        // (P,a,b) only the edge a-b is kept.
        for (vtkIdType j = 0; j < n; ++j) {
            const vtkIdType a = state.cellPoints->GetId(j);
            const vtkIdType b = state.cellPoints->GetId((j + 1) % n);
            if (a == pointId || b == pointId)
                continue;
            // operator[] creates missing nodes. Because of short-circuiting, link[b] is not
            // touched when link[a] refuses.
            if (!link[a].AddNeighbor(b) || !link[b].AddNeighbor(a))
                return false;
        }
    }
    return true;
}

unsigned CountLinkComponents(const VertexLink& link, std::set<vtkIdType>* componentSeeds,
                             LinkVisitState& visit)
{
    // pending needs no clearing: every traversal below runs until it is empty.
    visit.visited.clear();
    if (componentSeeds)
        componentSeeds->clear();
    unsigned count = 0;
    // The map is walked in ascending id, so each seed is the lowest key of its component.
    for (const auto& entry : link) {
        if (visit.visited.count(entry.first))
            continue;
        if (componentSeeds)
            componentSeeds->insert(entry.first);
        ++count;
        visit.pending.push(entry.first);
        while (!visit.pending.empty()) {
            const vtkIdType g = visit.pending.top();
            visit.pending.pop();
            // A node can be pushed more than once; later pops of a visited node are skipped.
            if (!visit.visited.insert(g).second)
                continue;
            const auto node = link.find(g);
            // A neighbour that has no node of its own is marked visited but not expanded.
            if (node == link.end())
                continue;
            for (vtkIdType n : node->second.neighbors) {
                if (n != -1)
                    visit.pending.push(n);
            }
        }
    }
    return count;
}

namespace {

// The link of one point as a few flat nodes: most points have a handful of
// cells around them, where a linear search beats any map.
class SmallLink {
public:
    void Clear() { nodes_.clear(); }

    bool AddEdge(vtkIdType a, vtkIdType b) { return Node(a).AddNeighbor(b) && Node(b).AddNeighbor(a); }

    unsigned CountComponents()
    {
        const size_t n = nodes_.size();
        // seen_ and stack_ are members so that their storage is reused from point to point.
        seen_.assign(n, 0);
        unsigned count = 0;
        for (size_t s = 0; s < n; ++s) {
            if (seen_[s])
                continue;
            ++count;
            stack_.clear();
            stack_.push_back(s);
            while (!stack_.empty()) {
                const size_t g = stack_.back();
                stack_.pop_back();
                if (seen_[g])
                    continue;
                seen_[g] = 1;
                for (vtkIdType id : nodes_[g].link.neighbors) {
                    if (id != -1)
                        stack_.push_back(Index(id));
                }
            }
        }
        return count;
    }

private:
    struct Entry {
        vtkIdType id;
        VertexLinkNode link;
    };

    // A linear search; it returns nodes_.size() when the id is absent.
    size_t Index(vtkIdType id) const
    {
        for (size_t i = 0; i < nodes_.size(); ++i) {
            if (nodes_[i].id == id)
                return i;
        }
        return nodes_.size();
    }

    VertexLinkNode& Node(vtkIdType id)
    {
        const size_t i = Index(id);
        if (i < nodes_.size())
            return nodes_[i].link;
        // push_back can move the entries. AddEdge uses each returned reference before its next
        // Node call.
        nodes_.push_back(Entry{ id, VertexLinkNode() });
        return nodes_.back().link;
    }

    std::vector<Entry> nodes_;
    std::vector<char> seen_;
    std::vector<size_t> stack_;
};

// Above this many cells around a point the map-based link is used.
constexpr vtkIdType kSmallLinkCells = 48;

} // namespace

namespace {

// Hands add every edge of the cells around[first, last) that does not touch
// point (the point's link edges); false as soon as add refuses one.
template <typename Index, typename AddEdge>
bool AddLinkEdges(const FlatCells& cells, const std::vector<Index>& around, vtkIdType first,
                  vtkIdType last, vtkIdType point, AddEdge&& add)
{
    // around[first .. last) are the ids of the cells around point.
    for (vtkIdType k = first; k < last; ++k) {
        const vtkIdType* p = cells.Points(around[k]);
        const vtkIdType n = cells.Size(around[k]);
        for (vtkIdType j = 0; j < n; ++j) {
            const vtkIdType a = p[j];
            const vtkIdType b = p[(j + 1) % n];
            if (a != point && b != point && !add(a, b))
                return false;
        }
    }
    return true;
}

template <typename Index>
bool HasNonManifoldVerticesWith(const FlatCells& cells, vtkIdType numPoints)
{
    // Cells around each point, in ascending cell id, as one flat table.
    std::vector<Index> start(static_cast<size_t>(numPoints) + 1, 0);
    // Every occurrence is counted, repeats within one cell included, so a bucket can be larger
    // than needed. fill then marks where the entries really end.
    for (const vtkIdType* id = cells.AllIdsBegin(); id != cells.AllIdsEnd(); ++id)
        ++start[*id + 1];
    for (vtkIdType i = 0; i < numPoints; ++i)
        start[i + 1] += start[i];
    std::vector<Index> fill(start.begin(), start.end() - 1);
    std::vector<Index> around(static_cast<size_t>(start[numPoints]));
    for (vtkIdType c = 0; c < cells.Count(); ++c) {
        const vtkIdType* p = cells.Points(c);
        for (vtkIdType j = 0, n = cells.Size(c); j < n; ++j) {
            // A point listed twice in one cell still has that cell once.
            if (std::find(p, p + j, p[j]) == p + j)
                around[fill[p[j]]++] = static_cast<Index>(c);
        }
    }

    SmallLink small;
    VertexLink link;
    LinkVisitState visit;
    for (vtkIdType point = 0; point < numPoints; ++point) {
        const vtkIdType first = start[point];
        // fill, not start[point + 1], because a repeated point leaves unused slots at the end of
        // its bucket.
        const vtkIdType last = fill[point];
        // Example: a point in 6 triangles takes the flat path; one in 60 takes the map.
        if (last - first <= kSmallLinkCells) {
            small.Clear();
            if (!AddLinkEdges(cells, around, first, last, point,
                              [&](vtkIdType a, vtkIdType b) { return small.AddEdge(a, b); }))
                return true;
            // A closed fan gives one cycle and an open fan one path. Two or more components are
            // fans joined only at this point. A point with no link edges has 0 components and is
            // not flagged.
            if (small.CountComponents() >= 2)
                return true;
        } else {
            link.clear();
            if (!AddLinkEdges(cells, around, first, last, point, [&](vtkIdType a, vtkIdType b) {
                    return link[a].AddNeighbor(b) && link[b].AddNeighbor(a);
                }))
                return true;
            if (CountLinkComponents(link, nullptr, visit) >= 2)
                return true;
        }
    }
    return false;
}

} // namespace

bool HasNonManifoldVertices(vtkPolyData* mesh)
{
    const vtkIdType numPoints = mesh->GetNumberOfPoints();
    if (numPoints == 0 || mesh->GetNumberOfCells() == 0)
        return false;
    const FlatCells cells(mesh);
    // Here the condition is on the cell count, because around stores cell ids, and on the total id
    // count.
    if (cells.Count() < kNarrowLimit && cells.AllIdsEnd() - cells.AllIdsBegin() < kNarrowLimit)
        return HasNonManifoldVerticesWith<uint32_t>(cells, numPoints);
    return HasNonManifoldVerticesWith<vtkIdType>(cells, numPoints);
}

bool TestTrianglePair(const double a1[3], const double b1[3], const double c1[3],
                      const double a2[3], const double b2[3], const double c2[3],
                      unsigned sharedPointCount)
{
    // The same three point ids twice counts as a hit.
    if (sharedPointCount == 3)
        return true;
    // Two shared ids means edge neighbours, which are never a hit.
    if (sharedPointCount > 1)
        return false;

    int coplanar = 0;
    double s0[3];
    double s1[3];
    // Coplanar pairs are never counted as hits.
    if (!IntersectTrianglePair(a1, b1, c1, a2, b2, c2, coplanar, s0, s1) || coplanar)
        return false;
    // A segment of (nearly) no length: the triangles only touch at a point.
    if (!(vtkMath::Distance2BetweenPoints(s0, s1) > kEpsilon))
        return false;

    // Both ends of the segment are tested against the three edges of each triangle.
    const double* const corners[2][3] = { { a1, b1, c1 }, { a2, b2, c2 } };
    bool alongEdge[2] = { false, false };
    bool s0OnEdge = false;
    bool s1OnEdge = false;
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            double param = 0.0;
            double closest[3];
            const double d0 = vtkLine::DistanceToLine(s0, corners[t][k], corners[t][(k + 1) % 3],
                                                      param, closest);
            const double d1 = vtkLine::DistanceToLine(s1, corners[t][k], corners[t][(k + 1) % 3],
                                                      param, closest);
            const bool on0 = d0 < kEpsilon;
            const bool on1 = d1 < kEpsilon;
            // Both ends close to the same edge means the segment lies along that edge.
            if (on0 && on1)
                alongEdge[t] = true;
            s0OnEdge = s0OnEdge || on0;
            s1OnEdge = s1OnEdge || on1;
        }
    }
    // Along an edge of each: the triangles touch edge to edge.
    if (alongEdge[0] && alongEdge[1])
        return false;
    // A hit only when each end of the segment lies on some edge of either triangle.
    return s0OnEdge && s1OnEdge;
}

bool FindSelfIntersections(vtkPolyData* mesh, const std::set<vtkIdType>* cellsToTest,
                           std::set<vtkIdType>* hitCells, ProgressCallback* progress)
{
    if (hitCells)
        hitCells->clear();
    const vtkIdType numCells = mesh->GetNumberOfCells();
    // n is the number of turns: the given cells, or every cell id.
    const size_t n = cellsToTest ? cellsToTest->size() : static_cast<size_t>(numCells);
    // The locator refuses an empty mesh; there is nothing to test either.
    if (numCells == 0 || n == 0)
        return false;

    const FlatCells cells(mesh);
    const std::vector<double> xyz = FlatPoints(mesh);
    // Only polygon-section cells with three ids count; strips and larger polygons are never
    // tested.
    auto isTriangle = [&](vtkIdType c) { return c >= cells.firstPolygon && cells.Size(c) == 3; };

    // Take adopts the reference that New returns, so the smart pointer alone owns the locator.
    auto locator = vtkSmartPointer<vtkZELCellLocator>::Take(vtkZELCellLocator::New());
    locator->CacheCellBoundsOn();
    locator->SetNumberOfCellsPerNode(5);
    locator->SetDataSet(mesh);
    locator->BuildLocator();

    // A triangle flat in an axis plane has a box of zero extent on that axis,
    // which the strict box query never returns; its stored duplicates (the
    // same three point ids) are paired up here instead.
    std::vector<vtkIdType> twinStart;
    std::vector<vtkIdType> twins;
    std::vector<int64_t> twinGroup;
    {
        std::vector<std::pair<std::array<vtkIdType, 3>, vtkIdType>> flat;
        for (vtkIdType c = cells.firstPolygon; c < cells.Count(); ++c) {
            if (!isTriangle(c))
                continue;
            const vtkIdType* p = cells.Points(c);
            for (int a = 0; a < 3; ++a) {
                // Checks whether all three corners share this exact coordinate on axis a.
                const double x = xyz[3 * p[0] + a];
                if (xyz[3 * p[1] + a] == x && xyz[3 * p[2] + a] == x) {
                    std::array<vtkIdType, 3> key = { p[0], p[1], p[2] };
                    // Sorting the ids lets duplicates stored in a different corner order match.
                    std::sort(key.begin(), key.end());
                    flat.emplace_back(key, c);
                    break;
                }
            }
        }
        std::sort(flat.begin(), flat.end());
        for (size_t i = 0; i < flat.size();) {
            size_t j = i + 1;
            // Finds the end of the run of equal keys.
            while (j < flat.size() && flat[j].first == flat[i].first)
                ++j;
            if (j - i > 1) {
                if (twinGroup.empty())
                    twinGroup.assign(static_cast<size_t>(numCells), -1);
                const int64_t group = static_cast<int64_t>(twinStart.size());
                twinStart.push_back(static_cast<vtkIdType>(twins.size()));
                for (size_t k = i; k < j; ++k) {
                    twins.push_back(flat[k].second);
                    twinGroup[flat[k].second] = group;
                }
            }
            i = j;
        }
        // A closing sentinel, so twinStart[g + 1] ends group g. Example: one group of cells 4 and
        // 9 gives twins {4,9} and twinStart {0,2}.
        twinStart.push_back(static_cast<vtkIdType>(twins.size()));
    }

    std::vector<vtkIdType> work;
    if (cellsToTest)
        work.assign(cellsToTest->begin(), cellsToTest->end());
    // Example: n = 2500 gives a report every 2 turns; n below 2000 reports every turn.
    const size_t step = std::max<size_t>(1, n / 1000);
    // Marks cells whose turn is over, so no pair is tested from both sides.
    std::vector<char> done(static_cast<size_t>(numCells), 0);
    auto candidates = vtkSmartPointer<vtkIdList>::New();
    bool found = false;

    auto test = [&](vtkIdType c, vtkIdType d) {
        const vtkIdType* pc = cells.Points(c);
        const vtkIdType* pd = cells.Points(d);
        // Counts how many of d's corners appear among c's.
        unsigned shared = 0;
        for (int i = 0; i < 3; ++i)
            shared += (pd[i] == pc[0] || pd[i] == pc[1] || pd[i] == pc[2]) ? 1u : 0u;
        if (TestTrianglePair(&xyz[3 * pc[0]], &xyz[3 * pc[1]], &xyz[3 * pc[2]], &xyz[3 * pd[0]],
                             &xyz[3 * pd[1]], &xyz[3 * pd[2]], shared)) {
            found = true;
            if (hitCells) {
                hitCells->insert(c);
                hitCells->insert(d);
            }
        }
    };

    for (size_t j = 0; j < n; ++j) {
        // progress is dereferenced here, so a null progress fails on the first turn.
        if (j % step == 0)
            LoopProgressCallback::ThrowIfCanceled(
                progress->Report(static_cast<double>(j) / static_cast<double>(n), true));
        // Taken from a std::set, so the given cells come in ascending id.
        const vtkIdType c = cellsToTest ? work[j] : static_cast<vtkIdType>(j);
        if (!isTriangle(c))
            continue;

        const vtkIdType* p = cells.Points(c);
        double bbox[6];
        for (int a = 0; a < 3; ++a) {
            const double x0 = xyz[3 * p[0] + a];
            const double x1 = xyz[3 * p[1] + a];
            const double x2 = xyz[3 * p[2] + a];
            bbox[2 * a] = std::min(x0, std::min(x1, x2));
            bbox[2 * a + 1] = std::max(x0, std::max(x1, x2));
        }
        // Over the whole mesh every lower id has had its turn (or is no
        // triangle), so only higher ids can still be candidates.
        locator->FindCellsWithinBounds(bbox, cellsToTest ? 0 : c + 1, candidates);
        // Raw access to the locator's answer, valid until the next query refills candidates.
        const vtkIdType* candidateIds = candidates->GetPointer(0);
        for (vtkIdType k = 0, count = candidates->GetNumberOfIds(); k < count; ++k) {
            const vtkIdType d = candidateIds[k];
            // Skips cells whose turn is over, the cell itself and non-triangles.
            if (done[d] || d == c || !isTriangle(d))
                continue;
            test(c, d);
            // Without cells to collect the answer is known at the first pair.
            if (found && !hitCells)
                return true;
        }
        if (!twinGroup.empty() && twinGroup[c] >= 0) {
            const int64_t g = twinGroup[c];
            // Twins are tested even when the locator also returned them. hitCells is a set, so a
            // repeated hit adds nothing.
            for (vtkIdType k = twinStart[g]; k < twinStart[g + 1]; ++k) {
                const vtkIdType d = twins[k];
                if (!done[d] && d != c)
                    test(c, d);
                if (found && !hitCells)
                    return true;
            }
        }
        // From now on c is skipped as a candidate in later turns.
        done[c] = 1;
    }
    return found;
}

} // namespace zelutil
