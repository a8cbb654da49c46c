#pragma once
// CGAL's self-intersection test on the benchmark meshes (bench only).

#include <cstdint>
#include <utility>
#include <vector>

#include "BenchMeshes.h"

struct CgalRun {
    bool built = false;      // false when CGAL could not take the mesh
    bool intersects = false;
    double seconds = 0.0;    // does_self_intersect alone
};

// Times CGAL::Polygon_mesh_processing::does_self_intersect on the mesh: the
// best of runs runs.
CgalRun CgalDoesSelfIntersect(const TriangleMesh& mesh, int runs);
// Every intersecting pair of triangles (indices into mesh.triangles).
std::vector<std::pair<int64_t, int64_t>> CgalSelfIntersectingPairs(const TriangleMesh& mesh);
