#pragma once
// Topology tests that decide whether a scan may be saved: boundary loops,
// non-manifold points and self-intersecting triangles. Pure functions of the
// mesh: they read it and report only their result (and progress).

#include <deque>
#include <map>
#include <set>
#include <stack>

#include <vtkIdList.h>
#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkPolyData;

namespace zelutil {

class ProgressCallback;

// Number of connected pieces of the mesh's boundary edges (edges used by
// exactly one polygon); pieces touching at one point count as one.
int CountBoundaryLoops(vtkPolyData* mesh);

// True when some point's neighbourhood is not a single fan of cells.
bool HasNonManifoldVertices(vtkPolyData* mesh);

// True when two triangles of the mesh cut through each other. cellsToTest
// (null: all cells) limits whose turn it is; each is still tested against
// every cell. hitCells (may be null) is cleared and receives both cells of
// every intersecting pair; without it the test ends at the first pair found.
// Reports progress about every 1/1000 of the work and throws
// CanceledException on a cancel; hitCells then keeps the hits so far.
bool FindSelfIntersections(vtkPolyData* mesh, const std::set<vtkIdType>* cellsToTest,
                           std::set<vtkIdType>* hitCells, ProgressCallback* progress);

// One node of a point's link: up to two neighbour point ids, -1 while empty.
struct VertexLinkNode {
    vtkIdType neighbors[2] = { -1, -1 };
    // Records id as a neighbour; false when the node already holds two others.
    bool AddNeighbor(vtkIdType id);
};

// The link of one point P: every edge, of every cell around P, that does not
// touch P, as an undirected graph keyed by point id.
using VertexLink = std::map<vtkIdType, VertexLinkNode>;

// Scratch lists of the link builder, reused for every point of a run.
struct GetVertexLinkState {
    GetVertexLinkState();
    ~GetVertexLinkState();
    vtkSmartPointer<vtkIdList> pointCells;
    vtkSmartPointer<vtkIdList> cellPoints;
};

// Scratch storage of the link component count.
struct LinkVisitState {
    std::set<vtkIdType> visited;
    std::stack<vtkIdType, std::deque<vtkIdType>> pending;
};

// Builds the link of pointId; false as soon as a node would get a third
// neighbour (the link is then left partly built).
bool GetVertexLink(vtkPolyData* mesh, vtkIdType pointId, VertexLink& link,
                   GetVertexLinkState& state);

// Number of connected components of the link; componentSeeds (may be null) is
// cleared and receives the first point id of each component.
unsigned CountLinkComponents(const VertexLink& link, std::set<vtkIdType>* componentSeeds,
                             LinkVisitState& visit);

// The decision for one pair of triangles given how many point ids they share:
// 2 never intersect (edge neighbours), 3 always (the same triangle twice),
// 0 or 1 by geometry, where touching at a point or along edges is no hit.
bool TestTrianglePair(const double a1[3], const double b1[3], const double c1[3],
                      const double a2[3], const double b2[3], const double c2[3],
                      unsigned sharedPointCount);

} // namespace zelutil
