#pragma once
// The models of a small series, as the tests save them: both jaws as spheres,
// the upper one with a texture and settings that tell one save from another.
#include <vtkImageData.h>
#include <vtkSmartPointer.h>

#include "MeshFixtures.h"
#include "patientstore/SeriesSave.h"

// An 8 by 8 colour picture; the seed makes its bytes.
inline vtkSmartPointer<vtkImageData> Picture(int seed)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(8, 8, 1);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    auto* p = static_cast<unsigned char*>(image->GetScalarPointer());
    for (int i = 0; i < 8 * 8 * 3; ++i)
        p[i] = static_cast<unsigned char>(i * seed);
    return image;
}

// Both jaws, the upper one textured, with settings.
inline NewMeshMap Models(double radius, int seed)
{
    NewMeshMap meshes;
    meshes[Upper].Mesh = Sphere(0, 0, 0, radius);
    meshes[Upper].Texture = Picture(seed);
    meshes[Upper].Mode = seed;
    meshes[Lower].Mesh = Sphere(0, 0, -3, radius);
    return meshes;
}

// The same and a bite.
inline NewMeshMap ModelsWithBite(double radius, int seed)
{
    NewMeshMap meshes = Models(radius, seed);
    meshes[WaxBt].Mesh = Sphere(0, 0, -1.5, radius / 2);
    return meshes;
}
