// The header alone is enough to copy the records it declares.
#include "patientstore/SeriesSave.h"

#include <gtest/gtest.h>

TEST(NewMeshInfoHeader, RecordsCopyWithTheHeaderAlone)
{
    NewMeshMap meshes;
    meshes[Upper].Mesh = vtkSmartPointer<vtkPolyData>::New();
    meshes[Upper].Texture = vtkSmartPointer<vtkImageData>::New();
    meshes[Upper].Mode = 2;
    const NewMeshMap copy = meshes;
    EXPECT_EQ(copy.at(Upper).Mesh, meshes.at(Upper).Mesh);
    EXPECT_EQ(copy.at(Upper).Texture, meshes.at(Upper).Texture);
    EXPECT_EQ(copy.at(Upper).Mode, 2);
}
