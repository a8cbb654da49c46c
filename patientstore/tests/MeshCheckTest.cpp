/*
 * Tests the mesh integrity check by the text it throws. Each case runs CheckMeshIntegrity or
 * CheckMeshFileIntegrity inside ThrownText and compares the result with "none" where the mesh
 * passes, or with the full finding. The text builders below rebuild each finding from the model's
 * display name, so any change of wording in the check must be copied here. Meshes come from
 * MeshFixtures.h, are written to PLY files where the file check is tested, and come from real
 * scans when that test data is present.
 */
#include <gtest/gtest.h>

#include <vtkSTLReader.h>

#include "MeshFixtures.h"
#include "StoreTestSupport.h"
#include "common/MeshIntegrity.h"
#include "common/vtkPLYReaderD.h"
#include "common/vtkPLYWriterD.h"
#include "patientstore/MeshCheck.h"
#include "platform/tests/RealTestData.h"

namespace {

// Runs the in-memory check with no progress callback and returns what it threw. The mode defaults
// to MeshCheckTest, the mode the cases expect findings from.
std::string Check(vtkPolyData* mesh, ModelType type, MeshCheckMode mode = MeshCheckTest)
{
    return ThrownText([&] { CheckMeshIntegrity(mesh, type, mode, nullptr); });
}

std::string NonManifoldText(const std::string& n)
{
    // n is the display name as the check spells it, such as "lower model" or "full smile face
    // scan". It appears twice: once in the test sentence and once in the description meant for the
    // vendor.
    return "vcl:The " + n + " has been tested to see if the topology is manifold.  Please contact the vendor who "
           "provided the patient data with this description:  The " + n +
           " contains non-manifold vertices and/or non-manifold edges.";
}

std::string VoidsText(const std::string& n)
{
    return "vcl:The " + n + " has been tested to see if it is watertight.  There are unacceptable voids in the mesh "
           "topology.  Please contact the vendor who provided the patient data with this description:  The " + n +
           " contains voids.";
}

std::string SelfIntersectionText(const std::string& n)
{
    return "vcl:The " + n + " has been tested to see if it is self-intersecting - that is, whether some triangles "
           "intersect / pass through other triangles.  Please contact the vendor who provided the patient data "
           "with this description:  The " + n + " mesh is self-intersecting.";
}

// Gives CheckMeshFileIntegrity a real file, written by the suite's PLY writer.
void WritePly(vtkPolyData* mesh, const std::string& path)
{
    auto writer = vtkSmartPointer<vtkPLYWriterD>::New();
    writer->SetFileName(path.c_str());
    writer->SetInputData(mesh);
    writer->Write();
}

} // namespace

TEST(MeshCheck, FindingsNameTheModelAndStopAtTheFirst)
{
    const auto closed = Sphere();
    // One removed pole fan leaves a single hole, which passes on an arch as its open base. Two
    // removed fans leave a second hole, which counts as a void.
    const auto oneHole = WithoutPoleFans(closed, true, false);
    const auto twoHoles = WithoutPoleFans(closed, true, true);
    const auto touching = TouchingSpheres();
    const auto overlapping = OverlappingSpheres();
    // Non-manifold and self-intersecting at once: only the first finding counts.
    const auto both = Joined(Sphere(0, 0, 0), Sphere(0, 0, 2), Sphere(0.8, 0.1, 0.05));

    // Per the cases, voids are reported only for the upper and lower arches: a face scan or a bite
    // with holes passes. Non-manifold and self-intersection findings are expected for the face
    // scan, arch and co models shown.
    const struct {
        const char* what;
        vtkPolyData* mesh;
        ModelType type;
        std::string expected;
    } cases[] = {
        { "closed arch", closed, Upper, "none" },
        { "arch with its open base", oneHole, Upper, "none" },
        { "upper arch with a second hole", twoHoles, Upper, VoidsText("upper model") },
        { "lower arch with a second hole", twoHoles, Lower, VoidsText("lower model") },
        { "face scan with holes", twoHoles, FaceRL, "none" },
        { "bite with holes", twoHoles, WaxBt, "none" },
        { "touching spheres", touching, FaceBS, NonManifoldText("full smile face scan") },
        { "overlapping spheres", overlapping, Upper, SelfIntersectionText("upper model") },
        { "overlapping bite", overlapping, COModels, SelfIntersectionText("models in co") },
        { "both faults", both, Lower, NonManifoldText("lower model") },
    };
    // The case label follows a failure, so the row that broke is named.
    for (const auto& c : cases)
        EXPECT_EQ(Check(c.mesh, c.type), c.expected) << c.what;
}

TEST(MeshCheck, TestsACleanedCopy)
{
    // Every triangle with its own points: open everywhere until duplicates merge.
    const auto soup = TriangleSoup(Sphere());
    const vtkIdType points = soup->GetNumberOfPoints();
    // Three points per triangle: nothing is shared, so the sphere only looks closed once
    // coincident points are merged.
    ASSERT_EQ(points, 3 * soup->GetNumberOfCells());
    EXPECT_EQ(Check(soup, Upper), "none");
    // The merging is done on a copy, so the caller's point count stays as it was.
    EXPECT_EQ(soup->GetNumberOfPoints(), points); // the caller's mesh is untouched
}

TEST(MeshCheck, SkipModeNullAndEmptyMeshesPass)
{
    // The skip mode passes even a self-intersecting mesh. A null mesh and a mesh with no points
    // pass in the testing mode too.
    EXPECT_EQ(Check(OverlappingSpheres(), Upper, MeshCheckSkip), "none");
    EXPECT_EQ(Check(nullptr, Upper), "none");
    EXPECT_EQ(Check(vtkSmartPointer<vtkPolyData>::New(), Upper), "none");
}

TEST(MeshCheck, ReportsProgressAndHonoursCancel)
{
    // A full run must report progress at least three times and never past 1.0. The same sphere in
    // the cancelable mode, with TestProgress(0), must end with "canceled".
    TestProgress progress;
    CheckMeshIntegrity(Sphere(), Upper, MeshCheckTest, &progress);
    EXPECT_GE(progress.reports, 3);
    EXPECT_LE(progress.last, 1.0);

    TestProgress cancel(0);
    EXPECT_EQ(ThrownText([&] { CheckMeshIntegrity(Sphere(), Upper, MeshCheckTestCancelable, &cancel); }),
              "canceled");
}

TEST(MeshCheck, FileCheckReadsTheModelOrNamesTheFile)
{
    PrivateTemp temp;
    // The names follow the model file grammar. The finding quotes only the file's name, not its
    // folder, as the unreadable builder shows.
    const std::string good = temp.Path("Upper210524000000-00.ply");
    const std::string holes = temp.Path("Lower210524000000-00.ply");
    WritePly(Sphere(), good);
    WritePly(WithoutPoleFans(Sphere(), true, true), holes);
    WriteTextFile(temp.Path("text.ply"), "this is no PLY file\n");
    // The first 300 bytes of a good PLY: the file starts right but is cut short. It must be
    // reported like a text file or a missing one.
    WriteTextFile(temp.Path("cut.ply"), ReadTextFile(good).substr(0, 300));

    MeshCheckMode test = MeshCheckTest;
    MeshCheckMode skip = MeshCheckSkip;
    const auto unreadable = [](const std::string& name, const std::string& n) {
        return "vcl:The " + n + " could not be read from the file \"" + name +
               "\".  Please contact the vendor who provided the patient data with this description:  The file "
               "of the " + n + " is missing, is not a PLY file or is damaged.";
    };
    // The mode goes in by pointer. In the skip mode even a missing file or a mesh with voids
    // passes.
    const struct {
        std::string path;
        ModelType type;
        MeshCheckMode* mode;
        std::string expected;
    } cases[] = {
        { good, Upper, &test, "none" },
        { holes, Lower, &test, VoidsText("lower model") },
        { holes, Lower, &skip, "none" },
        { temp.Path("missing.ply"), Upper, &test, unreadable("missing.ply", "upper model") },
        { temp.Path("text.ply"), FaceRL, &test, unreadable("text.ply", "relaxed lip face scan") },
        { temp.Path("cut.ply"), Lower, &test, unreadable("cut.ply", "lower model") },
        { temp.Path("missing.ply"), Upper, &skip, "none" },
    };
    for (const auto& c : cases) {
        TestProgress progress;
        EXPECT_EQ(ThrownText([&] { CheckMeshFileIntegrity(c.path, c.type, c.mode, &progress); }), c.expected)
            << c.path;
    }
}

TEST(MeshCheck, RealScans)
{
    // Skipped, with the missing names given, when the real scan files are not on this machine.
    const std::string real = VLD_TESTDATA_REAL;
    if (const std::string missing = realdata::Missing({"iosseg/003_L.ply", "sjtu-dental/case60_lower.stl"});
        !missing.empty())
        GTEST_SKIP() << missing;

    // An intraoral scan with one non-manifold point.
    MeshCheckMode mode = MeshCheckTest;
    // A single non-manifold point in a real intraoral scan is enough for the finding.
    EXPECT_EQ(ThrownText([&] { CheckMeshFileIntegrity(real + "/iosseg/003_L.ply", Lower, &mode, nullptr); }),
              NonManifoldText("lower model"));

    // Whole-arch tooth models whose neighbouring teeth overlap.
    auto stl = vtkSmartPointer<vtkSTLReader>::New();
    // The STL is read here and checked in memory, since the file check shown reads PLY files.
    stl->SetFileName((real + "/sjtu-dental/case60_lower.stl").c_str());
    stl->Update();
    EXPECT_EQ(Check(stl->GetOutput(), Lower), SelfIntersectionText("lower model"));
}
