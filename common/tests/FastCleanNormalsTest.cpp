// The fast paths of the cleaning and normals filters give what the full VTK
// filters give (the same triangles with the same corner positions, arrays and
// normals), and are taken only where that holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSphereSource.h>
#include <vtkTextureMapToSphere.h>

#include "MeshFixtures.h"
#include "vtkCleanPolyDataD.h"
#include "vtkPLYReaderD.h"
#include "vtkPolyDataNormalsD.h"

namespace {
using namespace meshfixtures;

vtkSmartPointer<vtkPolyData> Sphere(int resolution)
{
    vtkNew<vtkSphereSource> sphere;
    sphere->SetThetaResolution(resolution);
    sphere->SetPhiResolution(resolution);
    vtkNew<vtkTextureMapToSphere> map;
    map->SetInputConnection(sphere->GetOutputPort());
    map->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(map->GetOutput());
    mesh->GetPointData()->SetNormals(nullptr);
    return mesh;
}

template <class Filter>
vtkSmartPointer<vtkPolyData> Filtered(vtkPolyData* input, bool splitting = true)
{
    auto filter = vtkSmartPointer<Filter>::New();
    if constexpr (std::is_base_of_v<vtkPolyDataNormals, Filter>)
        filter->SetSplitting(splitting);
    else
        filter->PointMergingOn();
    filter->SetInputData(input);
    filter->Update();
    auto output = vtkSmartPointer<vtkPolyData>::New();
    output->ShallowCopy(filter->GetOutput());
    return output;
}

// Same cells, each corner at the same position with the same point values.
void ExpectSameMesh(vtkPolyData* expected, vtkPolyData* actual, const std::string& what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(expected->GetNumberOfPoints(), actual->GetNumberOfPoints());
    ASSERT_EQ(expected->GetNumberOfCells(), actual->GetNumberOfCells());
    ASSERT_EQ(expected->GetNumberOfPolys(), actual->GetNumberOfPolys());
    vtkPointData* a = expected->GetPointData();
    vtkPointData* b = actual->GetPointData();
    ASSERT_EQ(a->GetNumberOfArrays(), b->GetNumberOfArrays());
    ASSERT_EQ(a->GetNormals() != nullptr, b->GetNormals() != nullptr);
    ASSERT_EQ(a->GetTCoords() != nullptr, b->GetTCoords() != nullptr);
    vtkNew<vtkIdList> ca, cb;
    int worst = 0;
    for (vtkIdType c = 0; c < expected->GetNumberOfCells() && worst < 5; ++c) {
        expected->GetCellPoints(c, ca);
        actual->GetCellPoints(c, cb);
        ASSERT_EQ(ca->GetNumberOfIds(), cb->GetNumberOfIds());
        for (vtkIdType k = 0; k < ca->GetNumberOfIds(); ++k) {
            double p[3], q[3];
            expected->GetPoint(ca->GetId(k), p);
            actual->GetPoint(cb->GetId(k), q);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(p[i], q[i]) << "cell " << c;
            for (int array = 0; array < a->GetNumberOfArrays(); ++array) {
                vtkDataArray* x = a->GetArray(array);
                vtkDataArray* y = b->GetArray(x->GetName());
                ASSERT_NE(y, nullptr) << x->GetName();
                for (int i = 0; i < x->GetNumberOfComponents(); ++i) {
                    const double u = x->GetComponent(ca->GetId(k), i), v = y->GetComponent(cb->GetId(k), i);
                    if (std::abs(u - v) > 1e-6) {
                        ADD_FAILURE() << x->GetName() << " cell " << c << " corner " << k << ": " << u << " vs " << v;
                        ++worst;
                    }
                }
            }
        }
    }
}

bool SharesPoints(vtkPolyData* input, vtkPolyData* output)
{
    return input->GetPoints()->GetData() == output->GetPoints()->GetData();
}

struct Case {
    const char* Name;
    vtkSmartPointer<vtkPolyData> Mesh;
    bool CleanFast;   // the cleaning fast path applies
    bool NormalsFast; // the normals fast path applies (with splitting)
};

std::vector<Case> MadeCases()
{
    std::vector<Case> cases;
    cases.push_back({ "textured sphere", Sphere(40), true, true });
    {
        std::vector<Point> points;
        std::vector<Cell> cells;
        AddCube(points, cells);
        cases.push_back({ "cube: sharp edges split", MakeMesh(points, cells), true, false });
    }
    {
        auto mesh = Sphere(20);
        mesh->GetPolys()->ReverseCellAtId(7); // one cell against its neighbours
        cases.push_back({ "one reversed cell", mesh, true, false });
    }
    {
        std::vector<Point> points;
        std::vector<Cell> cells;
        AddSoup(points, cells, { { { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } } }, { { { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } } } });
        cases.push_back({ "coincident points", MakeMesh(points, cells), false, true });
    }
    {
        auto mesh = MakeMesh({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 5, 5, 5 } }, { { 0, 1, 2 } });
        cases.push_back({ "unused point", mesh, false, false });
    }
    {
        auto mesh = MakeMesh({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 } }, { { 0, 1, 2 }, { 1, 3, 3 } });
        cases.push_back({ "degenerate triangle", mesh, false, false });
    }
    {
        // Two triangles meeting only at one point.
        auto mesh = MakeMesh({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { -1, 0, 0 }, { 0, -1, 0 } },
                             { { 0, 1, 2 }, { 0, 3, 4 } });
        cases.push_back({ "fans touching at a point", mesh, true, false });
    }
    {
        auto mesh = MakeMesh({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 } },
                             { { 0, 1, 2 }, { 1, 0, 3 }, { 0, 1, 4 } });
        cases.push_back({ "non-manifold edge", mesh, true, false });
    }
    return cases;
}
} // namespace

TEST(FastCleanNormalsTest, MadeMeshesMatchTheFullFilters)
{
    for (const Case& c : MadeCases()) {
        auto clean = Filtered<vtkCleanPolyData>(c.Mesh);
        auto fastClean = Filtered<vtkCleanPolyDataD>(c.Mesh);
        ExpectSameMesh(clean, fastClean, std::string(c.Name) + ": clean");
        EXPECT_EQ(SharesPoints(c.Mesh, fastClean), c.CleanFast) << c.Name;
        EXPECT_EQ(vtkCleanPolyDataD::IsAlreadyClean(c.Mesh), c.CleanFast) << c.Name;
        for (bool splitting : { true, false }) {
            auto normals = Filtered<vtkPolyDataNormals>(c.Mesh, splitting);
            auto fastNormals = Filtered<vtkPolyDataNormalsD>(c.Mesh, splitting);
            ExpectSameMesh(normals, fastNormals, std::string(c.Name) + (splitting ? ": normals" : ": normals unsplit"));
            if (splitting) {
                EXPECT_EQ(SharesPoints(c.Mesh, fastNormals), c.NormalsFast) << c.Name;
            }
        }
    }
}

TEST(FastCleanNormalsTest, RealScansMatchTheFullFilters)
{
    if (!std::filesystem::is_directory(VLD_TESTDATA_REAL))
        GTEST_SKIP() << "no real test data";
    for (const char* name : { "iosseg/003_U.ply", "iosseg/003_L.ply", "derived/mesh-labeler_Example_01.ply",
                              "meshlab/Laurana50k.ply", "meshlab/bunny2.ply" }) {
        const std::string path = std::string(VLD_TESTDATA_REAL) + "/" + name;
        vtkNew<vtkPLYReaderD> reader;
        reader->SetFileName(path.c_str());
        reader->Update();
        vtkPolyData* mesh = reader->GetOutput();
        ASSERT_GT(mesh->GetNumberOfPolys(), 0) << name;
        auto clean = Filtered<vtkCleanPolyData>(mesh);
        ExpectSameMesh(clean, Filtered<vtkCleanPolyDataD>(mesh), std::string(name) + ": clean");
        for (bool splitting : { true, false }) {
            ExpectSameMesh(Filtered<vtkPolyDataNormals>(clean, splitting), Filtered<vtkPolyDataNormalsD>(clean, splitting),
                           std::string(name) + (splitting ? ": normals" : ": normals unsplit"));
        }
    }
}
