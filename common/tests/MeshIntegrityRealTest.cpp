#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <vtkIdList.h>
#include <vtkPLYReader.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkSmartPointer.h>

#include "MeshFixtures.h"
#include "MeshIntegrity.h"
#include "ProgressCallback.h"
#include "platform/tests/RealTestData.h"

namespace {

namespace fs = std::filesystem;

class SilentProgress : public zelutil::ProgressCallback {
public:
    bool Report(double, bool) override { return false; }
    bool Restart(double, bool) override { return false; }
};

struct Findings {
    int loops;
    bool nonManifold;
    std::set<vtkIdType> hits;
};

Findings Check(vtkPolyData* mesh)
{
    SilentProgress progress;
    Findings f{ zelutil::CountBoundaryLoops(mesh), zelutil::HasNonManifoldVertices(mesh), {} };
    zelutil::FindSelfIntersections(mesh, nullptr, &f.hits, &progress);
    return f;
}

fs::path Real(const std::string& relative)
{
    return fs::path(VLD_TESTDATA_REAL) / relative;
}

// OFF: "OFF", counts, points, then faces as "n i0 i1 ...".
vtkSmartPointer<vtkPolyData> ReadOff(const fs::path& path)
{
    std::ifstream in(path);
    std::string magic;
    size_t nv = 0;
    size_t nf = 0;
    size_t ne = 0;
    in >> magic >> nv >> nf >> ne;
    std::vector<meshfixtures::Point> points(nv);
    for (auto& p : points)
        in >> p[0] >> p[1] >> p[2];
    std::vector<meshfixtures::Cell> cells(nf);
    for (auto& c : cells) {
        size_t n = 0;
        in >> n;
        c.resize(n);
        for (auto& id : c)
            in >> id;
    }
    if (!in)
        return nullptr;
    return meshfixtures::MakeMesh(points, cells);
}

template <typename Reader>
vtkSmartPointer<vtkPolyData> ReadWith(const fs::path& path)
{
    auto reader = vtkSmartPointer<Reader>::New();
    reader->SetFileName(path.c_str());
    reader->Update();
    return reader->GetOutput();
}

#define SKIP_WITHOUT_REAL_DATA()                                                                \
    if (!fs::is_directory(VLD_TESTDATA_REAL))                                                   \
    GTEST_SKIP() << realdata::Absent(VLD_TESTDATA_REAL)

} // namespace

// Closed teeth that overlap their neighbours: no border, thousands of
// crossing triangles; case 59 has one point where two fans meet.
TEST(MeshIntegrityReal, DentalArchesOfSeparateTeeth)
{
    SKIP_WITHOUT_REAL_DATA();
    const struct {
        const char* name;
        bool nonManifold;
    } cases[] = { { "case45_upper.stl", false }, { "case59_upper.stl", true },
                  { "case60_lower.stl", false }, { "case78_lower.stl", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = ReadWith<vtkSTLReader>(Real(std::string("sjtu-dental/") + c.name));
        ASSERT_GT(mesh->GetNumberOfCells(), 60000);
        const Findings f = Check(mesh);
        EXPECT_EQ(f.loops, 0);
        EXPECT_EQ(f.nonManifold, c.nonManifold);
        EXPECT_GT(f.hits.size(), 3000u);
    }
}

// Trimmed scans: one border at the gum; each has one non-manifold point and
// the upper one a face stored twice (its only self-intersection).
TEST(MeshIntegrityReal, IntraoralScans)
{
    SKIP_WITHOUT_REAL_DATA();
    const struct {
        const char* name;
        size_t hits;
    } cases[] = { { "003_L.ply", 0 }, { "003_U.ply", 2 }, { "003_L_white.ply", 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = ReadWith<vtkPLYReader>(Real(std::string("iosseg/") + c.name));
        ASSERT_EQ(mesh->GetNumberOfCells(), 16000);
        const Findings f = Check(mesh);
        EXPECT_EQ(f.loops, 1);
        EXPECT_TRUE(f.nonManifold);
        EXPECT_EQ(meshfixtures::NonManifoldByLinks(mesh), f.nonManifold);
        EXPECT_EQ(f.hits.size(), c.hits);
    }
}

TEST(MeshIntegrityReal, CgalReferenceMeshes)
{
    SKIP_WITHOUT_REAL_DATA();
    auto mesh = ReadOff(Real("cgal-pmp/non_manifold_vertex.off"));
    ASSERT_TRUE(mesh);
    Findings f = Check(mesh);
    EXPECT_EQ(f.loops, 1);
    EXPECT_TRUE(f.nonManifold);
    EXPECT_TRUE(f.hits.empty());

    // Two coplanar triangles that overlap across their shared edge: edge
    // neighbours are never an intersection here (CGAL reports this pair).
    mesh = ReadOff(Real("cgal-pmp/overlapping_triangles.off"));
    ASSERT_TRUE(mesh);
    f = Check(mesh);
    EXPECT_EQ(f.loops, 1);
    EXPECT_FALSE(f.nonManifold);
    EXPECT_TRUE(f.hits.empty());

    // Two points pushed through a flat patch: CGAL's reference finds 7 pairs.
    mesh = ReadOff(Real("cgal-pmp/self_intersection.off"));
    ASSERT_TRUE(mesh);
    f = Check(mesh);
    EXPECT_EQ(f.loops, 1);
    EXPECT_FALSE(f.nonManifold);
    const auto pairs = meshfixtures::BruteForcePairs(mesh);
    EXPECT_EQ(pairs.size(), 7u);
    EXPECT_EQ(f.hits, meshfixtures::CellsOf(pairs));
}
