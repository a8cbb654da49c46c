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
#include "platform/tests/RealTestData.h"

namespace {
using namespace meshfixtures;

// A textured sphere with its source normals removed, so the normals filters compute theirs from
// scratch.
vtkSmartPointer<vtkPolyData> Sphere(int resolution)
{
    vtkNew<vtkSphereSource> sphere;
    sphere->SetThetaResolution(resolution);
    sphere->SetPhiResolution(resolution);
    vtkNew<vtkTextureMapToSphere> map;
    map->SetInputConnection(sphere->GetOutputPort());
    map->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy, so the mesh owns its data once the local pipeline objects are released.
    mesh->DeepCopy(map->GetOutput());
    mesh->GetPointData()->SetNormals(nullptr);
    return mesh;
}

// Runs one filter with settings shared by the stock and the fast version: splitting for normals
// filters, point merging for any other filter.
template <class Filter>
vtkSmartPointer<vtkPolyData> Filtered(vtkPolyData* input, bool splitting = true)
{
    auto filter = vtkSmartPointer<Filter>::New();
    // Chosen at compile time: vtkPolyDataNormals and its subclasses take the splitting branch.
    if constexpr (std::is_base_of_v<vtkPolyDataNormals, Filter>)
        filter->SetSplitting(splitting);
    else
        filter->PointMergingOn();
    filter->SetInputData(input);
    filter->Update();
    auto output = vtkSmartPointer<vtkPolyData>::New();
    // A shallow copy keeps the result alive after the filter is released at the end of this
    // function.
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
    // Comparison stops once five array values have disagreed, to keep the failure output short;
    // position mismatches are not counted.
    for (vtkIdType c = 0; c < expected->GetNumberOfCells() && worst < 5; ++c) {
        expected->GetCellPoints(c, ca);
        actual->GetCellPoints(c, cb);
        ASSERT_EQ(ca->GetNumberOfIds(), cb->GetNumberOfIds());
        // Corners are compared in cell order, so the two meshes may number their points
        // differently.
        for (vtkIdType k = 0; k < ca->GetNumberOfIds(); ++k) {
            double p[3], q[3];
            expected->GetPoint(ca->GetId(k), p);
            actual->GetPoint(cb->GetId(k), q);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(p[i], q[i]) << "cell " << c;
            for (int array = 0; array < a->GetNumberOfArrays(); ++array) {
                vtkDataArray* x = a->GetArray(array);
                // The array is looked up by name, since the two filters may store arrays in
                // different orders.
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
    // Same data array object: the filter passed the input points through instead of building new
    // ones, which marks the fast path.
    return input->GetPoints()->GetData() == output->GetPoints()->GetData();
}

// A test mesh with the expected result of each fast-path check.
struct Case {
    const char* Name;
    vtkSmartPointer<vtkPolyData> Mesh;
    bool CleanFast;   // the cleaning fast path applies
    bool NormalsFast; // the normals fast path applies (with splitting)
};

std::vector<Case> MadeCases()
{
    std::vector<Case> cases;
    // A clean, smooth sphere on which both fast paths are expected to apply.
    cases.push_back({ "textured sphere", Sphere(40), true, true });
    {
        std::vector<Point> points;
        std::vector<Cell> cells;
        AddCube(points, cells);
        cases.push_back({ "cube: sharp edges split", MakeMesh(points, cells), true, false });
    }
    {
        auto mesh = Sphere(20);
        // Flips one triangle's winding, so its orientation disagrees with its neighbours; only the
        // normals fast path is expected off.
        mesh->GetPolys()->ReverseCellAtId(7); // one cell against its neighbours
        cases.push_back({ "one reversed cell", mesh, true, false });
    }
    {
        std::vector<Point> points;
        std::vector<Cell> cells;
        // Two loose triangles, each with its own copy of the shared corners (1,0,0) and (0,1,0);
        // cleaning must merge them.
        AddSoup(points, cells, { { { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } } }, { { { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } } } });
        cases.push_back({ "coincident points", MakeMesh(points, cells), false, true });
    }
    {
        // Point 3 is used by no cell, so cleaning must remove it.
        auto mesh = MakeMesh({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 5, 5, 5 } }, { { 0, 1, 2 } });
        cases.push_back({ "unused point", mesh, false, false });
    }
    {
        // Triangle {1,3,3} repeats a point, so cleaning must change it.
        auto mesh = MakeMesh({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 } }, { { 0, 1, 2 }, { 1, 3, 3 } });
        cases.push_back({ "degenerate triangle", mesh, false, false });
    }
    {
        // Two triangles meeting only at one point.
        auto mesh = MakeMesh({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { -1, 0, 0 }, { 0, -1, 0 } },
                             { { 0, 1, 2 }, { 0, 3, 4 } });
        // Expected already clean, yet the normals fast path is not taken for it.
        cases.push_back({ "fans touching at a point", mesh, true, false });
    }
    {
        auto mesh = MakeMesh({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 } },
                             { { 0, 1, 2 }, { 1, 0, 3 }, { 0, 1, 4 } });
        // Edge 0–1 is shared by three triangles.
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
        // A shared points array shows whether the fast path was actually taken.
        EXPECT_EQ(SharesPoints(c.Mesh, fastClean), c.CleanFast) << c.Name;
        // The static check must predict the same outcome.
        EXPECT_EQ(vtkCleanPolyDataD::IsAlreadyClean(c.Mesh), c.CleanFast) << c.Name;
        for (bool splitting : { true, false }) {
            auto normals = Filtered<vtkPolyDataNormals>(c.Mesh, splitting);
            auto fastNormals = Filtered<vtkPolyDataNormalsD>(c.Mesh, splitting);
            ExpectSameMesh(normals, fastNormals, std::string(c.Name) + (splitting ? ": normals" : ": normals unsplit"));
            if (splitting) {
                // The fast-path flag is defined for splitting only, so it is checked only then.
                EXPECT_EQ(SharesPoints(c.Mesh, fastNormals), c.NormalsFast) << c.Name;
            }
        }
    }
}

TEST(FastCleanNormalsTest, RealScansMatchTheFullFilters)
{
    // Returns a description of whichever files are absent, and an empty string when all are there.
    if (const std::string missing = realdata::Missing({"iosseg/003_U.ply", "iosseg/003_L.ply",
                                                       "derived/mesh-labeler_Example_01.ply",
                                                       "meshlab/Laurana50k.ply", "meshlab/bunny2.ply"});
        !missing.empty())
        GTEST_SKIP() << missing;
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
            // Both normals filters get the stock-cleaned mesh as input, so any difference comes
            // from the normals filters alone.
            ExpectSameMesh(Filtered<vtkPolyDataNormals>(clean, splitting), Filtered<vtkPolyDataNormalsD>(clean, splitting),
                           std::string(name) + (splitting ? ": normals" : ": normals unsplit"));
        }
    }
}

namespace {

// Each cell's corners as position and texture coordinate.
using TexturedCorner = std::array<double, 5>;
// Lists each cell's corners as x, y, z, u and v, so meshes can be compared regardless of point
// numbering.
std::vector<std::vector<TexturedCorner>> TexturedCells(vtkPolyData* mesh)
{
    std::vector<std::vector<TexturedCorner>> cells;
    vtkDataArray* tcoords = mesh->GetPointData()->GetTCoords();
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        std::vector<TexturedCorner> corners;
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            TexturedCorner corner{};
            mesh->GetPoint(ids->GetId(k), corner.data());
            corner[3] = tcoords->GetComponent(ids->GetId(k), 0);
            corner[4] = tcoords->GetComponent(ids->GetId(k), 1);
            corners.push_back(corner);
        }
        cells.push_back(corners);
    }
    return cells;
}

// Two unit squares side by side as loose triangles. Inside a square the
// corners that meet agree in texture coordinate; along x = 1 the two squares
// take theirs from different parts of the texture (a seam). A last triangle
// repeats one corner exactly (collapses when merged).
vtkSmartPointer<vtkPolyData> SquaresWithASeam()
{
    std::vector<Point> points;
    std::vector<Cell> cells;
    std::vector<std::array<double, 2>> uv;
    // Appends one point and its texture coordinate; v always equals y.
    const auto corner = [&](double x, double y, double u) {
        points.push_back({ x, y, 0 });
        uv.push_back({ u, y });
    };
    for (int square = 0; square < 2; ++square) {
        // The second square starts at x = 1 with u0 = 0.6. At x = 1 the first square's corners
        // have u = 0.4 and the second's have u = 0.6: the seam.
        const double x0 = square, u0 = square ? 0.6 : 0.0;
        // Three (dx, dy) pairs per triangle: (0,0), (1,0), (1,1) and (0,0), (1,1), (0,1), which
        // share the diagonal.
        for (const auto& t : { std::array<int, 6>{ 0, 0, 1, 0, 1, 1 }, std::array<int, 6>{ 0, 0, 1, 1, 0, 1 } }) {
            const auto base = static_cast<vtkIdType>(points.size());
            for (int k = 0; k < 3; ++k)
                corner(x0 + t[2 * k], t[2 * k + 1], u0 + 0.4 * t[2 * k]);
            cells.push_back({ base, base + 1, base + 2 });
        }
    }
    const auto base = static_cast<vtkIdType>(points.size());
    // The first two corners agree in both position and texture, so merging collapses the triangle.
    corner(5, 5, 0.9);
    corner(5, 5, 0.9);
    corner(6, 5, 0.95);
    cells.push_back({ base, base + 1, base + 2 });
    auto mesh = MakeMesh(points, cells);
    auto tcoords = vtkSmartPointer<vtkFloatArray>::New();
    tcoords->SetNumberOfComponents(2);
    for (const auto& t : uv)
        tcoords->InsertNextTuple2(t[0], t[1]);
    mesh->GetPointData()->SetTCoords(tcoords);
    return mesh;
}

} // namespace

TEST(FastCleanNormalsTest, KeepingTextureSeamsMergesOnlyCornersThatAgreeInTextureToo)
{
    vtkSmartPointer<vtkPolyData> mesh = SquaresWithASeam();
    vtkNew<vtkCleanPolyDataD> clean;
    clean->PointMergingOn();
    clean->KeepTextureSeamsOn();
    clean->SetInputData(mesh);
    clean->Update();
    vtkPolyData* out = clean->GetOutput();

    // Each square is joined along its diagonal; the seam stays open: 4 + 4
    // points for the squares (plain merging by position gives 6), 2 for the line.
    EXPECT_EQ(Filtered<vtkCleanPolyData>(mesh)->GetNumberOfPoints(), 6 + 2);
    // Keeping the seam leaves x = 1 doubled: 4 points per square, plus the same 2.
    EXPECT_EQ(out->GetNumberOfPoints(), 8 + 2);
    // Every triangle keeps its corners as they were; the collapsed one
    // becomes a line, as the plain merge makes it.
    ASSERT_EQ(out->GetNumberOfPolys(), 4);
    EXPECT_EQ(out->GetNumberOfLines(), 1);
    const auto before = TexturedCells(mesh);
    const auto after = TexturedCells(out);
    ASSERT_EQ(after.size(), before.size());
    for (size_t c = 0; c < 4; ++c)
        EXPECT_EQ(after[c + 1], before[c]) << "triangle " << c; // the line comes first

    // Without texture coordinates the merge is the plain one.
    mesh->GetPointData()->SetTCoords(nullptr);
    clean->SetInputData(mesh);
    clean->Update();
    ExpectSameMesh(Filtered<vtkCleanPolyData>(mesh), clean->GetOutput(), "untextured");
}
