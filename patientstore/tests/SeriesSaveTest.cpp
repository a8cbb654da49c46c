/*
 * Tests SaveNewSeries, which writes a dated series of meshes into a patient directory, along with
 * ReorientNewMeshes and TransformNewMesh. Local helpers build meshes and textures, wrap them in
 * NewMeshInfo entries of a NewMeshMap, and save them for a fixed day. The checks then read back
 * the folder listing, the PLY and ini files and the series records. Each fixture test starts from
 * its own "Patient 1234" folder. Several tests snapshot the folder before a failing or cancelled
 * save and require the same snapshot afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkJPEGReader.h>
#include <vtkPointData.h>
#include <vtkSTLReader.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include "MeshFixtures.h"
#include "StoreTestSupport.h"
#include "common/ModelTexture.h"
#include "common/vtkOBJReaderD.h"
#include "common/vtkPLYReaderD.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/SeriesSave.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/tests/RealTestData.h"

namespace {

// Every file name written for this day carries 210524000000, as the expected names below show.
const platform::TDateTime kDay = platform::EncodeDate(2021, 5, 24);

// A set makes comparisons ignore listing order.
std::set<std::string> Names(const std::string& folder)
{
    const std::vector<std::string> names = FolderEntryNames(folder);
    return std::set<std::string>(names.begin(), names.end());
}

vtkSmartPointer<vtkPolyData> ReadPly(const std::string& path)
{
    auto reader = vtkSmartPointer<vtkPLYReaderD>::New();
    reader->SetFileName(path.c_str());
    reader->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy keeps the points and cells once the reader that produced them is released at
    // return.
    mesh->DeepCopy(reader->GetOutput());
    return mesh;
}

// Fills byte i with i*7 cut to eight bits, so the pixels are not uniform. For example, byte 37
// gives 259, which wraps to 3. An 8x8 RGB image holds 192 bytes.
vtkSmartPointer<vtkImageData> Image(int width, int height, int components)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(width, height, 1);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, components);
    auto* p = static_cast<unsigned char*>(image->GetScalarPointer());
    for (int i = 0; i < width * height * components; ++i)
        p[i] = static_cast<unsigned char>(i * 7);
    return image;
}

// Segments stay empty; mode 0 and no texture unless given.
NewMeshInfo Info(vtkPolyData* mesh, int mode = 0, vtkImageData* texture = nullptr)
{
    NewMeshInfo info;
    info.Mesh = mesh;
    info.Texture = texture;
    info.Mode = mode;
    return info;
}

// The map and mode are local copies, so SaveNewSeries only ever gets pointers to these copies and
// never to the caller's map object.
void Save(const std::string& dir, NewMeshMap meshes, MeshCheckMode mode = MeshCheckTest,
          const std::string& name = "First", zelutil::ProgressCallback* progress = nullptr)
{
    SaveNewSeries(dir, SeriesInfo{ name, kDay }, &meshes, &mode, progress);
}

// A face-like height field whose upper part (large y) has features to match.
vtkSmartPointer<vtkPolyData> FaceLike()
{
    // A 50x60 grid spans x from -50 to 50 and y from -60 to 60, with a step of about 2.04 in both
    // directions.
    const int nx = 50, ny = 60;
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const double x = -50 + 100.0 * i / (nx - 1), y = -60 + 120.0 * j / (ny - 1);
            // Height is a broad bump near (0,5), plus a gentle wave, plus two smaller bumps at
            // (18,38) and (-20,45) in the upper part.
            const double z = 20 * std::exp(-(x * x + (y - 5) * (y - 5)) / 300) + 6 * std::sin(x / 9) * std::cos(y / 13) +
                             8 * std::exp(-((x - 18) * (x - 18) + (y - 38) * (y - 38)) / 60) +
                             5 * std::exp(-((x + 20) * (x + 20) + (y - 45) * (y - 45)) / 90);
            points->InsertNextPoint(x, y, z);
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int j = 0; j + 1 < ny; ++j) {
        for (int i = 0; i + 1 < nx; ++i) {
            // Row-major indices: a is (i,j), b its right neighbour, c the one above and d the
            // diagonal. For i=2 and j=1, a is 52 and d is 103. Each quad is split along a-d,
            // giving 49*59*2 = 5782 triangles.
            const vtkIdType a = j * nx + i, b = a + 1, c = a + nx, d = c + 1;
            const vtkIdType t1[3] = { a, b, d }, t2[3] = { a, d, c };
            polys->InsertNextCell(3, t1);
            polys->InsertNextCell(3, t2);
        }
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

// Pairs points by index, so b needs at least as many points as a. An a with no points yields 0/0.
double MeanDistance(vtkPolyData* a, vtkPolyData* b)
{
    double sum = 0;
    for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
        const double* p = a->GetPoint(i);
        const double* q = b->GetPoint(i);
        sum += std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
    }
    return sum / double(a->GetNumberOfPoints());
}

class SeriesSave : public ::testing::Test {
protected:
    // The folder name contains a space, so saves must handle such paths.
    void SetUp() override { dir = temp.Folder("Patient 1234"); }
    PrivateTemp temp;
    std::string dir;
};

} // namespace

TEST_F(SeriesSave, RealScansGiveExactlyTheFileSetAndReadBack)
{
    const std::string real = VLD_TESTDATA_REAL;
    // Skips rather than fails when any real scan is absent; the returned text names the missing
    // files.
    if (const std::string missing =
            realdata::Missing({"sjtu-dental/case45_upper.stl", "iosseg/003_L.ply", "trimesh/fuze.obj"});
        !missing.empty())
        GTEST_SKIP() << missing;

    auto stl = vtkSmartPointer<vtkSTLReader>::New();
    stl->SetFileName((real + "/sjtu-dental/case45_upper.stl").c_str());
    stl->Update();
    vtkSmartPointer<vtkPolyData> upper = stl->GetOutput();
    vtkSmartPointer<vtkPolyData> lower = ReadPly(real + "/iosseg/003_L.ply");
    auto obj = vtkSmartPointer<vtkOBJReaderD>::New();
    obj->SetFileName((real + "/trimesh/fuze.obj").c_str());
    obj->Update();
    vtkSmartPointer<vtkPolyData> face = obj->GetOutput();
    ASSERT_GE(obj->GetNumberOfTextures(), 1);
    auto jpeg = vtkSmartPointer<vtkJPEGReader>::New();
    // The OBJ names its texture relative to its own folder.
    jpeg->SetFileName((real + "/trimesh/" + obj->GetTextureFileName(0)).c_str());
    jpeg->Update();
    vtkSmartPointer<vtkImageData> texture = jpeg->GetOutput();

    NewMeshMap meshes;
    // Upper uses mode 3 with four segments. The test later expects exactly three tooth files, so
    // the soft-tissue segment gets no file of its own.
    meshes[Upper] = Info(upper, 3);
    meshes[Upper].Segments = { { ModelSegmentType(0), Sphere(1, 0, 0, 0.5) },
                               { ModelSegmentType(7), Sphere(2, 0, 0, 0.5) },
                               { ModelSegmentType(8), Sphere(3, 0, 0, 0.5) },
                               { DentalSoftTissue, Sphere(4, 0, 0, 0.5) } };
    // Lower uses mode -1, and no Lower .ini appears in the expected names below, unlike Upper
    // (mode 3) and FaceRL (mode 0).
    meshes[Lower] = Info(lower, -1);
    meshes[FaceRL] = Info(face, 0, texture);
    // The real scans carry overlapping teeth and a non-manifold point: the user chose to ignore that.
    TestProgress progress;
    Save(dir, meshes, MeshCheckSkip, "Final", &progress);
    EXPECT_DOUBLE_EQ(progress.last, 1.0);

    std::set<std::string> names = Names(dir);
    // A tooth file is named Upper + 12-digit day + "-" + 2-digit code + 12 more digits. The code
    // therefore starts at 5 + 12 + 1 = 18.
    const std::regex tooth("Upper210524000000-(08|01|11)[0-9]{12}\\.ply");
    std::set<std::string> teeth;
    // erase hands back the next iterator. Removing the tooth names lets the rest be compared
    // exactly, since their trailing digits are not fixed.
    for (auto it = names.begin(); it != names.end();) {
        if (std::regex_match(*it, tooth)) {
            teeth.insert(it->substr(18, 2));
            it = names.erase(it);
        } else {
            ++it;
        }
    }
    EXPECT_EQ(teeth, (std::set<std::string>{ "01", "08", "11" }));
    EXPECT_EQ(names, (std::set<std::string>{ "Upper210524000000-00.ply", "Upper210524000000-00.ini",
                                             "Lower210524000000-00.ply", "FaceRL210524000000-00.ply",
                                             "FaceRL210524000000-00.jpg", "FaceRL210524000000-00.ini",
                                             "ModelSeriesInfo.ini" }));

    // The point and cell counts match, so the stored meshes are not thinned.
    EXPECT_EQ(ReadPly(dir + "/Upper210524000000-00.ply")->GetNumberOfPoints(), upper->GetNumberOfPoints());
    EXPECT_EQ(ReadPly(dir + "/Upper210524000000-00.ply")->GetNumberOfCells(), upper->GetNumberOfCells());
    EXPECT_EQ(ReadPly(dir + "/Lower210524000000-00.ply")->GetNumberOfCells(), lower->GetNumberOfCells());
    // The default -9 makes a missing key fail the check instead of matching.
    EXPECT_EQ(platform::IniFile(dir + "/Upper210524000000-00.ini").ReadInteger("Main", "Mode", -9), 3);
    EXPECT_EQ(platform::IniFile(dir + "/FaceRL210524000000-00.ini").ReadInteger("Main", "Mode", -9), 0);

    // The textured scan names its JPEG and loads with it.
    EXPECT_EQ(GetModelTextureFileName((dir + "/FaceRL210524000000-00.ply").c_str()), "FaceRL210524000000-00.jpg");
    auto faceBack = vtkSmartPointer<vtkPolyData>::New();
    auto textureBack = vtkSmartPointer<vtkImageData>::New();
    ASSERT_EQ(LoadPlyWithTexture((dir + "/FaceRL210524000000-00.ply").c_str(), faceBack, textureBack, nullptr),
              kModelLoaded);
    EXPECT_EQ(faceBack->GetNumberOfPoints(), face->GetNumberOfPoints());
    EXPECT_NE(faceBack->GetPointData()->GetTCoords(), nullptr);
    int dims[3], backDims[3];
    texture->GetDimensions(dims);
    textureBack->GetDimensions(backDims);
    // Only width and height are compared; the depth is 1 for a 2D image.
    EXPECT_EQ(std::vector<int>(backDims, backDims + 2), std::vector<int>(dims, dims + 2));

    // The whole save must show up as a single series with the given name and day.
    const std::set<SeriesInfo> series = GetPatientDirectorySeries(dir);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series.begin()->Name, "Final");
    EXPECT_EQ(series.begin()->Date, kDay);
}

TEST_F(SeriesSave, FailedSavesLeaveThePreviousSeriesIntact)
{
    NewMeshMap first;
    // The first save has a textured upper with one tooth segment and a lower, and it must leave
    // seven entries.
    first[Upper] = Info(Sphere(), 1, Image(8, 8, 3));
    first[Upper].Segments = { { ModelSegmentType(3), Sphere(3, 0, 0, 0.5) } };
    first[Lower] = Info(WithoutPoleFans(Sphere(), false, true));
    Save(dir, first);
    const auto before = FolderSnapshot(dir);
    ASSERT_EQ(before.size(), 7u);

    auto emptyMesh = vtkSmartPointer<vtkPolyData>::New();
    auto floatTexture = vtkSmartPointer<vtkImageData>::New();
    floatTexture->SetDimensions(4, 4, 1);
    // Double-valued scalars; the case using this texture expects a "Cannot create file" error.
    floatTexture->AllocateScalars(VTK_DOUBLE, 3);

    NewMeshMap failsTest;
    failsTest[Upper] = Info(Sphere(0, 0, 0, 2));
    // The overlapping spheres make the integrity test refuse the lower model.
    failsTest[Lower] = Info(OverlappingSpheres());
    NewMeshMap badTexture; // the upper model is written first, then the lower one's texture fails
    badTexture[Upper] = Info(Sphere(0, 0, 0, 2));
    badTexture[Lower] = Info(Sphere(0, 0, 0, 2), 0, floatTexture);
    NewMeshMap noData;
    noData[Upper] = Info(Sphere(0, 0, 0, 2));
    // A mesh with no points for FaceBS.
    noData[FaceBS] = Info(emptyMesh);

    const struct {
        const char* what;
        NewMeshMap* meshes;
        MeshCheckMode mode;
        int cancelAfter;
        std::string expectedStart;
    } cases[] = {
        { "integrity failure", &failsTest, MeshCheckTest, -1, "vcl:The lower model has been tested to see if it is self" },
        { "cancel during the tests", &failsTest, MeshCheckTestCancelable, 2, "canceled" },
        { "texture that cannot be written", &badTexture, MeshCheckSkip, -1, "vcl:Cannot create file" },
        { "mesh without data", &noData, MeshCheckSkip, -1, "vcl:Cannot create file" },
    };
    for (const auto& c : cases) {
        TestProgress progress(c.cancelAfter);
        const std::string thrown = ThrownText([&] { Save(dir, *c.meshes, c.mode, "Second", &progress); });
        // Only the start of the message is fixed; the full text is printed on failure.
        EXPECT_EQ(thrown.substr(0, c.expectedStart.size()), c.expectedStart) << c.what << ": " << thrown;
        // The folder must match the first save after every case. This includes the bad-texture
        // case, where the upper model was already written.
        EXPECT_EQ(FolderSnapshot(dir), before) << c.what;
    }

    const std::string missing = ThrownText([&] { Save(dir + "/missing", badTexture, MeshCheckSkip); });
    // rfind(x, 0) == 0 tests that the text starts with x.
    EXPECT_EQ(missing.rfind("vcl:Cannot write to the patient directory", 0), 0u) << missing;

    if (::geteuid() != 0) { // root writes into read-only folders
        ::chmod(dir.c_str(), 0500);
        EXPECT_NE(ThrownText([&] { Save(dir, failsTest, MeshCheckSkip); }), "none");
        ::chmod(dir.c_str(), 0700);
        EXPECT_EQ(FolderSnapshot(dir), before);
    }
}

// Reports as the progress window answers them: from the moment the user asks
// to cancel, every cancellable report says so.
class CancelAskedAt : public zelutil::ProgressCallback {
public:
    explicit CancelAskedAt(double fraction) : fraction_(fraction) {}
    // Logs every report. Once x reaches the fraction, the request sticks, but only cancellable
    // reports answer true. With fraction 0.3: (0.2,true) gives false; (0.35,false) gives false but
    // records the request; (0.5,true) gives true.
    bool Report(double x, bool c) override
    {
        reports.emplace_back(x, c);
        asked = asked || x >= fraction_;
        return asked && c;
    }
    // Restarts are answered exactly like reports.
    bool Restart(double x, bool c) override { return Report(x, c); }
    std::vector<std::pair<double, bool>> reports;

private:
    double fraction_;
    bool asked = false;
};

// The tests of a first save cannot be cancelled; any cancel the save takes
// leaves the directory as it was, up to the moment the files are put in place.
TEST_F(SeriesSave, ACancelItTakesLeavesThePreviousSeriesIntact)
{
    NewMeshMap first;
    first[Upper] = Info(Sphere());
    first[Lower] = Info(Sphere(0, 0, 3));
    Save(dir, first);
    const auto before = FolderSnapshot(dir);

    NewMeshMap second;
    second[Upper] = Info(Sphere(0, 0, 0, 2));
    second[Lower] = Info(Sphere(0, 0, 5, 2));
    const struct {
        const char* what;
        MeshCheckMode mode;
        double askedAt;
    } cases[] = {
        {"asked before the tests", MeshCheckTest, 0.0},
        {"asked during the tests that cannot stop", MeshCheckTest, 0.3},
        {"asked during the tests that can stop", MeshCheckTestCancelable, 0.3},
        {"asked while the first kind is written", MeshCheckTest, 0.86},
        {"asked as the last kind is written", MeshCheckSkip, 1.0},
    };
    for (const auto& c : cases) {
        CancelAskedAt progress(c.askedAt);
        // Every case must end in "canceled" with the folder untouched, whatever point the request
        // came at.
        EXPECT_EQ(ThrownText([&] { Save(dir, second, c.mode, "Second", &progress); }), "canceled") << c.what;
        EXPECT_EQ(FolderSnapshot(dir), before) << c.what;
        if (c.mode == MeshCheckTest) {
            // Between the start and the writing nothing can stop the work.
            for (const auto& [x, cancelable] : progress.reports)
                EXPECT_TRUE(!cancelable || x == 0.0 || x >= 0.85) << c.what << " at " << x;
        }
    }

    // Without a cancel the last report that could stop the save comes after
    // every file is written.
    CancelAskedAt never(2.0);
    Save(dir, second, MeshCheckTest, "Second", &never);
    ASSERT_FALSE(never.reports.empty());
    // The final report, (1.0, true), still offers a cancel after everything is written.
    EXPECT_EQ(never.reports.back(), std::make_pair(1.0, true));
    EXPECT_NE(FolderSnapshot(dir), before);
}

TEST_F(SeriesSave, BiteObjectsNeedAModelOfThatDay)
{
    const std::string message =
        "vcl:Please save a model or impression before saving other objects such as bite registrations.";
    NewMeshMap bite;
    bite[WaxBt] = Info(Sphere());
    // A bite registration alone is refused and nothing is written.
    EXPECT_EQ(ThrownText([&] { Save(dir, bite); }), message);
    NewMeshMap biteWithEmptyUpper = bite; // an entry without a mesh is no model
    // A default entry has no mesh, so it does not count as the day's model.
    biteWithEmptyUpper[Upper] = NewMeshInfo();
    EXPECT_EQ(ThrownText([&] { Save(dir, biteWithEmptyUpper); }), message);
    EXPECT_TRUE(Names(dir).empty());

    // A face scan alone is no bite object.
    NewMeshMap face;
    face[FaceRL] = Info(Sphere());
    EXPECT_EQ(ThrownText([&] { Save(dir, face); }), "none");

    NewMeshMap upper;
    upper[Upper] = Info(Sphere(), -1);
    // Adding 1 moves to the next day; the file names then carry 210525.
    const platform::TDateTime otherDay = kDay + 1;
    MeshCheckMode mode = MeshCheckTest;
    SaveNewSeries(dir, SeriesInfo{ "", otherDay }, &upper, &mode, nullptr);
    const std::string upperBytes = ReadTextFile(dir + "/Upper210525000000-00.ply");
    // Later that day (the time of day plays no role).
    EXPECT_EQ(ThrownText([&] { SaveNewSeries(dir, SeriesInfo{ "", otherDay + 0.6 }, &bite, &mode, nullptr); }),
              "none");
    EXPECT_EQ(ReadTextFile(dir + "/Upper210525000000-00.ply"), upperBytes);
    EXPECT_TRUE(Exists(dir + "/WaxBt210525000000-00.ply"));
}

TEST_F(SeriesSave, ReplacesOnlyTheSavedKindOfThatDay)
{
    // Every name here is an Upper file of 24 May in some form: another extension, a time and code,
    // a trailing stamp, or an "r" code. All of them must go.
    const std::vector<std::string> oldUpper = { "Upper210524000000-00.ply", "Upper210524000000-00.jpg",
                                                "Upper210524103000-96.ply", "Upper210524000000-00210601120000.ply",
                                                "Upper210524000000-11210601120000.ply", "Upper210524000000-r11.ply" };
    // These differ in day or kind, or do not follow the naming pattern, so they must survive with
    // their content.
    const std::vector<std::string> kept = { "Upper210525000000-00.ply", "Lower210524000000-00.ply",
                                            "UpperNotes.txt", "210524 plan.tpl" };
    for (const auto& n : oldUpper)
        WriteTextFile(dir + "/" + n, "old");
    for (const auto& n : kept)
        WriteTextFile(dir + "/" + n, "other");

    NewMeshMap upper;
    upper[Upper] = Info(Sphere());
    Save(dir, upper);
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert({ "Upper210524000000-00.ply", "Upper210524000000-00.ini", "ModelSeriesInfo.ini" });
    EXPECT_EQ(Names(dir), expected);
    for (const auto& n : kept)
        EXPECT_EQ(ReadTextFile(dir + "/" + n), "other") << n;
    EXPECT_GT(ReadPly(dir + "/Upper210524000000-00.ply")->GetNumberOfPoints(), 0);
    // The series name is stored under the day key "210524"; the default "?" makes a missing key
    // fail the check.
    EXPECT_EQ(platform::IniFile(dir + "/ModelSeriesInfo.ini").ReadString("SeriesNames", "210524", "?"), "First");
}

TEST_F(SeriesSave, ReusesTheSpellingOnDisk)
{
    WriteTextFile(dir + "/upper210524000000-00.PLY", "old");
    NewMeshMap upper;
    upper[Upper] = Info(Sphere(), -1);
    EXPECT_EQ(ThrownText([&] { Save(dir, upper); }), "none");
    // The existing lower-case name and ".PLY" extension are kept. Mode -1 writes no ini.
    EXPECT_EQ(Names(dir), (std::set<std::string>{ "upper210524000000-00.PLY", "ModelSeriesInfo.ini" }));
    EXPECT_NE(ReadTextFile(dir + "/upper210524000000-00.PLY"), "old");
}

TEST_F(SeriesSave, EmptyMapRecordsOnlyTheName)
{
    // With no meshes, only the series name record is written.
    Save(dir, NewMeshMap(), MeshCheckTest, "Consultation");
    EXPECT_EQ(Names(dir), (std::set<std::string>{ "ModelSeriesInfo.ini" }));
    EXPECT_EQ(platform::IniFile(dir + "/ModelSeriesInfo.ini").ReadString("SeriesNames", "210524", "?"),
              "Consultation");
}

TEST_F(SeriesSave, SecondaryFaceScansAreBroughtOntoTheRelaxedLipScan)
{
    const auto reference = FaceLike();
    auto move = vtkSmartPointer<vtkTransform>::New();
    // A small shift and a 2-degree turn about Z, so the fit has a known gap to close.
    move->Translate(1.5, -1.0, 2.0);
    move->RotateZ(2);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(reference);
    filter->SetTransform(move);
    filter->Update();
    vtkSmartPointer<vtkPolyData> moved = filter->GetOutput();
    const double before = MeanDistance(moved, reference);

    NewMeshMap faces;
    // FaceRL is the reference; FaceBS is the displaced copy that the save must fit onto it.
    faces[FaceRL] = Info(reference);
    faces[FaceBS] = Info(moved);
    Save(dir, faces, MeshCheckSkip);
    const double after = MeanDistance(ReadPly(dir + "/FaceBS210524000000-00.ply"), reference);
    // Twenty iterations of the fit close most of the gap; fitting the other way round doubles it.
    EXPECT_LT(after, before / 3) << "before " << before << ", after " << after;
    // The reference scan itself is stored unmoved.
    EXPECT_LT(MeanDistance(ReadPly(dir + "/FaceRL210524000000-00.ply"), reference), 1e-4);

    // Alone, a full-smile scan is written as it is.
    NewMeshMap alone;
    alone[FaceBS] = Info(moved);
    Save(dir, alone, MeshCheckSkip);
    EXPECT_LT(MeanDistance(ReadPly(dir + "/FaceBS210524000000-00.ply"), moved), 1e-4);
    // The FaceRL file from the earlier save stays, since only the FaceBS kind was replaced.
    EXPECT_TRUE(Exists(dir + "/FaceRL210524000000-00.ply"));
}

TEST(Reorientation, TurnsTheArchesOnlyAndOnlyForTheVelderSystem)
{
    // A single point with no cells is enough to see the coordinate mapping.
    auto point = [](double x, double y, double z) {
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->InsertNextPoint(x, y, z);
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->SetPoints(points);
        return mesh;
    };
    NewMeshMap meshes;
    meshes[Upper] = Info(point(1, 2, 3));
    meshes[Lower] = Info(point(-4, 5, 6));
    meshes[WaxBt] = Info(point(1, 2, 3));
    meshes[FaceRL] = Info(point(1, 2, 3));
    vtkPolyData* originalUpper = meshes[Upper].Mesh;

    NewMeshMap unchanged = meshes;
    TestProgress none;
    // CalyxaCoordinates leaves the very same mesh object in place, yet still reports progress up
    // to 1.
    ReorientNewMeshes(CalyxaCoordinates, unchanged, &none);
    EXPECT_EQ(unchanged[Upper].Mesh.GetPointer(), originalUpper);
    EXPECT_DOUBLE_EQ(none.last, 1.0);

    TestProgress progress;
    ReorientNewMeshes(VelderCoordinates, meshes, &progress);
    EXPECT_DOUBLE_EQ(progress.last, 1.0);
    const double* u = meshes[Upper].Mesh->GetPoint(0);
    const double* l = meshes[Lower].Mesh->GetPoint(0);
    // In Velder coordinates x flips sign while y and z swap: (1,2,3) becomes (-1,3,2) and (-4,5,6)
    // becomes (4,6,5).
    EXPECT_NEAR(u[0], -1, 1e-9);
    EXPECT_NEAR(u[1], 3, 1e-9);
    EXPECT_NEAR(u[2], 2, 1e-9);
    EXPECT_NEAR(l[0], 4, 1e-9);
    EXPECT_NEAR(l[1], 6, 1e-9);
    EXPECT_NEAR(l[2], 5, 1e-9);
    // Bite and face meshes keep their coordinates.
    EXPECT_EQ(meshes[WaxBt].Mesh->GetPoint(0)[1], 2);
    EXPECT_EQ(meshes[FaceRL].Mesh->GetPoint(0)[2], 3);
    // The caller's mesh object is replaced, not changed.
    EXPECT_EQ(originalUpper->GetPoint(0)[0], 1);

    // The map holds no COModels entry, and the call is expected to report false.
    EXPECT_FALSE(TransformNewMesh(meshes, COModels, vtkSmartPointer<vtkTransform>::New()));
}

TEST_F(SeriesSave, ADayTheFileNamesCannotHoldWritesNothing)
{
    // The series of 5 March 2024, whose files a day a century off would name.
    NewMeshMap upper;
    upper[Upper] = Info(Sphere(), 3);
    MeshCheckMode mode = MeshCheckSkip;
    const platform::TDateTime day = platform::EncodeDate(2024, 3, 5);
    SaveNewSeries(dir, SeriesInfo{ "Initial records", day }, &upper, &mode, nullptr);
    const std::map<std::string, std::string> before = FolderSnapshot(dir);

    const SeriesDateYears years = SeriesDateRange();
    // Two dates exactly a century off either way, and one day past each end of the supported year
    // range.
    for (const platform::TDateTime refused :
         { platform::EncodeDate(2124, 3, 5), platform::EncodeDate(1924, 3, 5), platform::EncodeDate(years.First - 1, 12, 31),
           platform::EncodeDate(years.Last + 1, 1, 1) }) {
        // Labels each failure with the refused date.
        SCOPED_TRACE(platform::FormatShortDate(refused));
        NewMeshMap other;
        other[Upper] = Info(Sphere(5), 3);
        EXPECT_EQ(ThrownText([&] { SaveNewSeries(dir, SeriesInfo{ "Scan A", refused }, &other, &mode, nullptr); }),
                  "vcl:" + SeriesDateRangeText());
        EXPECT_EQ(FolderSnapshot(dir), before);
    }
    // The earlier series keeps its name after the refused saves.
    EXPECT_EQ(GetSeriesInfo(dir, day).Name, "Initial records");
}
