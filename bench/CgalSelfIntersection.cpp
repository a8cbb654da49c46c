/*
 * Runs CGAL's self-intersection test on a TriangleMesh after turning it into a Surface_mesh
 * through Build. CgalDoesSelfIntersect times only does_self_intersect, not the build, and keeps
 * the fastest of its runs; CgalSelfIntersectingPairs lists the intersecting face pairs as triangle
 * indices. Both return their default result when Build fails.
 */
#include "CgalSelfIntersection.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using Mesh = CGAL::Surface_mesh<Point>;
namespace PMP = CGAL::Polygon_mesh_processing;

// Through a polygon soup, so that a non-orientable surface (the Boy
// surface) is cut open where needed; face i stays triangle i.
bool Build(const TriangleMesh& in, Mesh& out)
{
    std::vector<Point> points;
    points.reserve(in.xyz.size() / 3);
    for (size_t i = 0; i < in.xyz.size(); i += 3)
        points.emplace_back(in.xyz[i], in.xyz[i + 1], in.xyz[i + 2]);
    std::vector<std::vector<std::size_t>> polygons;
    polygons.reserve(in.triangles.size());
    for (const auto& t : in.triangles)
        polygons.push_back({ static_cast<std::size_t>(t[0]), static_cast<std::size_t>(t[1]),
                             static_cast<std::size_t>(t[2]) });
    // Orienting may reverse a polygon's corners; a changed polygon count would break the match of
    // polygons to triangles, so the build is refused.
    PMP::orient_polygon_soup(points, polygons);
    if (polygons.size() != in.triangles.size())
        return false;
    PMP::polygon_soup_to_polygon_mesh(points, polygons, out);
    // The mesh must hold one face per input triangle for face indices to be triangle indices.
    return out.number_of_faces() == in.triangles.size();
}

} // namespace

CgalRun CgalDoesSelfIntersect(const TriangleMesh& mesh, int runs)
{
    CgalRun run;
    Mesh m;
    if (!Build(mesh, m))
        return run;
    run.built = true;
    // With runs of zero or less the result is built, not intersecting and 0 seconds.
    for (int n = 0; n < runs; ++n) {
        const auto start = std::chrono::steady_clock::now();
        run.intersects = PMP::does_self_intersect<CGAL::Sequential_tag>(m);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The first run sets seconds and later ones keep the minimum.
        run.seconds = n == 0 ? seconds : std::min(run.seconds, seconds);
    }
    return run;
}

std::vector<std::pair<int64_t, int64_t>> CgalSelfIntersectingPairs(const TriangleMesh& mesh)
{
    std::vector<std::pair<int64_t, int64_t>> pairs;
    Mesh m;
    if (!Build(mesh, m))
        return pairs;
    std::vector<std::pair<Mesh::Face_index, Mesh::Face_index>> faces;
    PMP::self_intersections<CGAL::Sequential_tag>(m, std::back_inserter(faces));
    for (const auto& [a, b] : faces) {
        const int64_t i = static_cast<int64_t>(a.idx());
        const int64_t j = static_cast<int64_t>(b.idx());
        // Each pair is ordered smaller index first; pairs keep CGAL's reporting order.
        pairs.emplace_back(std::min(i, j), std::max(i, j));
    }
    return pairs;
}
