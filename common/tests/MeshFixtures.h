#pragma once
// Small meshes made in the tests.
#include <initializer_list>
#include <array>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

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
