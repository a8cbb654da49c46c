#pragma once
// Small meshes made in the tests: closed spheres, open ones, triangle soups,
// touching and overlapping pairs.
#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

// A closed triangulated sphere (a pole point at +z and one at -z).
inline vtkSmartPointer<vtkPolyData> Sphere(double x = 0, double y = 0, double z = 0, double radius = 1)
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetCenter(x, y, z);
    source->SetRadius(radius);
    source->SetThetaResolution(16);
    source->SetPhiResolution(12);
    source->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->ShallowCopy(source->GetOutput());
    return result;
}

// The mesh without the cells that use the point nearest to z = +zSign * infinity
// of each listed pole: one hole per removed pole fan.
inline vtkSmartPointer<vtkPolyData> WithoutPoleFans(vtkPolyData* mesh, bool north, bool south)
{
    double bounds[6];
    mesh->GetBounds(bounds);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        bool drop = false;
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            const double* p = mesh->GetPoint(ids->GetId(k));
            drop = drop || (north && p[2] >= bounds[5] - 1e-9) || (south && p[2] <= bounds[4] + 1e-9);
        }
        if (!drop)
            polys->InsertNextCell(ids);
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(mesh->GetPoints());
    result->SetPolys(polys);
    return result;
}

// Every triangle with points of its own: coincident duplicates everywhere.
inline vtkSmartPointer<vtkPolyData> TriangleSoup(vtkPolyData* mesh)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        polys->InsertNextCell(ids->GetNumberOfIds());
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
            polys->InsertCellPoint(points->InsertNextPoint(mesh->GetPoint(ids->GetId(k))));
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(points);
    result->SetPolys(polys);
    return result;
}

inline vtkSmartPointer<vtkPolyData> Joined(vtkPolyData* a, vtkPolyData* b, vtkPolyData* c = nullptr)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(a);
    append->AddInputData(b);
    if (c)
        append->AddInputData(c);
    append->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->ShallowCopy(append->GetOutput());
    return result;
}

// Two closed spheres, the second standing on the first's north pole: after
// the coincident poles are merged, that point is non-manifold.
inline vtkSmartPointer<vtkPolyData> TouchingSpheres()
{
    return Joined(Sphere(0, 0, 0), Sphere(0, 0, 2));
}

// Two closed spheres that pass through each other.
inline vtkSmartPointer<vtkPolyData> OverlappingSpheres()
{
    return Joined(Sphere(0, 0, 0), Sphere(0.8, 0.1, 0.05));
}
