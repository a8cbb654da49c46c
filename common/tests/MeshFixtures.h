#pragma once
// Small meshes made in the tests: a few triangles, grids with holes, cones.

#include <array>
#include <initializer_list>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "MeshIntegrity.h"

namespace meshfixtures {

using Point = std::array<double, 3>;
using Cell = std::vector<vtkIdType>;

inline vtkSmartPointer<vtkPolyData> MakeMesh(const std::vector<Point>& points,
                                             const std::vector<Cell>& polys)
{
    auto pts = vtkSmartPointer<vtkPoints>::New();
    pts->SetDataTypeToDouble();
    for (const Point& p : points)
        pts->InsertNextPoint(p.data());
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (const Cell& c : polys)
        cells->InsertNextCell(static_cast<vtkIdType>(c.size()), c.data());
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(pts);
    mesh->SetPolys(cells);
    return mesh;
}

// Adds triangles (each as three corners) to points/cells without sharing points.
inline void AddSoup(std::vector<Point>& points, std::vector<Cell>& cells,
                    const std::vector<std::array<Point, 3>>& triangles)
{
    for (const auto& t : triangles) {
        const auto base = static_cast<vtkIdType>(points.size());
        points.insert(points.end(), t.begin(), t.end());
        cells.push_back({ base, base + 1, base + 2 });
    }
}

// A closed cube of 12 triangles, outward facing.
inline void AddCube(std::vector<Point>& points, std::vector<Cell>& cells, double size = 1.0)
{
    const auto b = static_cast<vtkIdType>(points.size());
    for (int i = 0; i < 8; ++i)
        points.push_back({ (i & 1) * size, ((i >> 1) & 1) * size, ((i >> 2) & 1) * size });
    const int quads[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 },
                              { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
    for (const auto& q : quads) {
        cells.push_back({ b + q[0], b + q[1], b + q[2] });
        cells.push_back({ b + q[0], b + q[2], b + q[3] });
    }
}

// An n x n grid of unit squares in the plane z, split into triangles, with
// the squares listed in holes (as (i, j)) left out. Unused grid points stay.
inline void AddGrid(std::vector<Point>& points, std::vector<Cell>& cells, int n,
                    const std::set<std::pair<int, int>>& holes = {}, double x0 = 0.0,
                    double z = 0.0)
{
    const auto b = static_cast<vtkIdType>(points.size());
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            points.push_back({ x0 + i, static_cast<double>(j), z });
    auto id = [&](int i, int j) { return b + j * (n + 1) + i; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            if (holes.count({ i, j }))
                continue;
            cells.push_back({ id(i, j), id(i + 1, j), id(i + 1, j + 1) });
            cells.push_back({ id(i, j), id(i + 1, j + 1), id(i, j + 1) });
        }
}

// A cone: a fan of k triangles around apex over a ring at height h.
inline void AddCone(std::vector<Point>& points, std::vector<Cell>& cells, vtkIdType apex, int k,
                    double h)
{
    const auto b = static_cast<vtkIdType>(points.size());
    for (int i = 0; i < k; ++i) {
        const double a = 6.283185307179586 * i / k;
        points.push_back({ std::cos(a), std::sin(a), h });
    }
    for (int i = 0; i < k; ++i)
        cells.push_back({ apex, b + i, b + (i + 1) % k });
}

// Every pair of triangles through the pair decision, without a locator: the
// pairs that the locator-driven test must find.
inline std::set<std::pair<vtkIdType, vtkIdType>> BruteForcePairs(vtkPolyData* mesh)
{
    std::set<std::pair<vtkIdType, vtkIdType>> pairs;
    const vtkIdType n = mesh->GetNumberOfCells();
    auto a = vtkSmartPointer<vtkIdList>::New();
    auto b = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < n; ++c) {
        mesh->GetCellPoints(c, a);
        if (a->GetNumberOfIds() != 3)
            continue;
        double t1[3][3];
        for (int i = 0; i < 3; ++i)
            mesh->GetPoint(a->GetId(i), t1[i]);
        for (vtkIdType d = c + 1; d < n; ++d) {
            mesh->GetCellPoints(d, b);
            if (b->GetNumberOfIds() != 3)
                continue;
            double t2[3][3];
            unsigned shared = 0;
            for (int i = 0; i < 3; ++i) {
                mesh->GetPoint(b->GetId(i), t2[i]);
                shared += a->IsId(b->GetId(i)) >= 0 ? 1u : 0u;
            }
            if (zelutil::TestTrianglePair(t1[0], t1[1], t1[2], t2[0], t2[1], t2[2], shared))
                pairs.insert({ c, d });
        }
    }
    return pairs;
}

inline std::set<vtkIdType> CellsOf(const std::set<std::pair<vtkIdType, vtkIdType>>& pairs)
{
    std::set<vtkIdType> cells;
    for (const auto& p : pairs) {
        cells.insert(p.first);
        cells.insert(p.second);
    }
    return cells;
}

// The map-based link building blocks on every point.
inline bool NonManifoldByLinks(vtkPolyData* mesh)
{
    zelutil::VertexLink link;
    zelutil::GetVertexLinkState state;
    zelutil::LinkVisitState visit;
    for (vtkIdType p = 0; p < mesh->GetNumberOfPoints(); ++p) {
        if (!zelutil::GetVertexLink(mesh, p, link, state) ||
            zelutil::CountLinkComponents(link, nullptr, visit) >= 2)
            return true;
    }
    return false;
}

} // namespace meshfixtures

// Helpers of the caching, clip and picker tests (global namespace).
using Point3 = std::array<double, 3>;

// Triangles over the given points; each triangle lists three point indices.
inline vtkSmartPointer<vtkPolyData> MakeTriangles(
    std::initializer_list<Point3> points, std::initializer_list<std::array<vtkIdType, 3>> triangles)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto pts = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : points) {
        pts->InsertNextPoint(p.data());
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& t : triangles) {
        polys->InsertNextCell(3, t.data());
    }
    mesh->SetPoints(pts);
    mesh->SetPolys(polys);
    return mesh;
}

// A square [x0, x0 + 1] x [0, 1] in the plane z = 0 made of two triangles.
inline vtkSmartPointer<vtkPolyData> MakeSquare(double x0)
{
    return MakeTriangles({ { x0, 0, 0 }, { x0 + 1, 0, 0 }, { x0 + 1, 1, 0 }, { x0, 1, 0 } },
        { { 0, 1, 2 }, { 0, 2, 3 } });
}
