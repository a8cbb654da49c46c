// Loading a series into its pipelines: which file each slot reads, the colour
// marks, the materials, textures and the failures that leave the rest usable.
#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkImageData.h>
#include <vtkIntArray.h>
#include <vtkLookupTable.h>
#include <vtkPolyDataAlgorithm.h>
#include <vtkRenderer.h>
#include <vtkLODActor.h>
#include <vtkPointData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTexture.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/tests/EventPump.h"
#include "Child3D1.h"
#include "SeriesData.h"
#include "common/vtkPolyDataFilterSet.h"
#include "SessionTestSupport.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/SeriesSave.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"

namespace {

// The one series day that every model of these tests is written under and loaded for.
const platform::TDateTime kDay = platform::EncodeDate(2021, 5, 24);

// A sphere whose points are coloured white, mid grey and red in turn.
vtkSmartPointer<vtkPolyData> ColouredSphere(double radius)
{
    vtkSmartPointer<vtkPolyData> mesh = MakeSphere(radius, 0, 0, 0, 8);
    auto rgb = vtkSmartPointer<vtkUnsignedCharArray>::New();
    rgb->SetName("RGB");
    rgb->SetNumberOfComponents(3);
    // Cycled by point index i % 3, so points 0, 1 and 2 get white, grey and red, which a jaw model
    // turns into marks 0, 1 and 2.
    const unsigned char colours[3][3] = { { 255, 255, 255 }, { 128, 128, 128 }, { 255, 0, 0 } };
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        rgb->InsertNextTypedTuple(colours[i % 3]);
    mesh->GetPointData()->AddArray(rgb);
    return mesh;
}

// A sphere as loose triangles, each with corners of its own. With a texture
// atlas every triangle takes its picture from a tile of its own, as scans
// textured from photographs do: every point of the sphere lies on a seam.
vtkSmartPointer<vtkPolyData> LooseTriangles(bool atlas)
{
    vtkSmartPointer<vtkPolyData> sphere = MakeSphere(20, 0, 0, 0, 12);
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto tcoords = vtkSmartPointer<vtkFloatArray>::New();
    tcoords->SetName("TCoords");
    tcoords->SetNumberOfComponents(2);
    const vtkIdType count = sphere->GetNumberOfCells();
    // Tiles per row of a square atlas with at least one tile per triangle: 200 triangles would
    // give side 15 and 225 tiles.
    const int side = static_cast<int>(std::ceil(std::sqrt(double(count))));
    // Each corner sits 0.1 inside its tile, so no two triangles share a texture coordinate.
    const double corners[3][2] = { { 0.1, 0.1 }, { 0.9, 0.1 }, { 0.1, 0.9 } };
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < count; ++c) {
        sphere->GetCellPoints(c, ids);
        vtkIdType triangle[3];
        for (int k = 0; k < 3; ++k) {
            // A new point for every corner, so neighbouring triangles have separate points at the
            // same position.
            triangle[k] = points->InsertNextPoint(sphere->GetPoint(ids->GetId(k)));
            // Triangle c takes column c % side and row c / side: with side 15, triangle 17 is in
            // column 2, row 1, and its first corner gets (2.1 / 15, 1.1 / 15).
            tcoords->InsertNextTuple2((c % side + corners[k][0]) / side, (c / side + corners[k][1]) / side);
        }
        polys->InsertNextCell(3, triangle);
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    // Without the atlas the mesh has no texture coordinates, so cleaning may merge the duplicate
    // points freely.
    if (atlas)
        mesh->GetPointData()->SetTCoords(tcoords);
    return mesh;
}

// Each triangle's corners (position and texture coordinate), in a fixed order.
std::vector<std::array<std::array<double, 5>, 3>> TexturedTriangles(vtkPolyData* mesh)
{
    std::vector<std::array<std::array<double, 5>, 3>> triangles;
    vtkDataArray* tcoords = mesh->GetPointData()->GetTCoords();
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        std::array<std::array<double, 5>, 3> corners{};
        // Corners beyond a cell's ids stay zero.
        for (int k = 0; k < 3 && k < ids->GetNumberOfIds(); ++k) {
            mesh->GetPoint(ids->GetId(k), corners[k].data());
            // -1 stands in for texture coordinates on a mesh without them, so such meshes still
            // compare.
            corners[k][3] = tcoords ? tcoords->GetComponent(ids->GetId(k), 0) : -1;
            corners[k][4] = tcoords ? tcoords->GetComponent(ids->GetId(k), 1) : -1;
        }
        // Sorting the corners makes the comparison blind to which corner a cell lists first.
        std::sort(corners.begin(), corners.end());
        triangles.push_back(corners);
    }
    return triangles;
}

class SessionLoadTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureQtApplication(); }
    std::string Dir() const { return folder_.Root() + "/"; }
    // Loads the models of the series without making any view.
    std::unique_ptr<TPatData> Load()
    {
        auto session = std::make_unique<TPatData>(nullptr, folder_.Root(), kDay);
        session->LoadSeriesModels(session->CurrentSeries(), nullptr);
        return session;
    }
    // Each test gets a folder of its own.
    TempFolder folder_ { "/tmp", "vld-session-load-" };
};

TEST_F(SessionLoadTest, ReadsTheFinalModelAndRecordsThePlainName)
{
    // The number-0 and number-96 upper models differ in size, so the bounds show which one was
    // read.
    WriteModel(Dir(), Upper, kDay, 0, MakeSphere(10, 0, 0, 0));
    WriteModel(Dir(), Upper, kDay, 96, MakeSphere(30, 0, 0, 0));
    WriteModel(Dir(), Lower, kDay, 0, MakeSphere(5, 0, 0, 0), "210524101500");
    auto session = Load();
    TSeriesData* s = session->CurrentSeries();
    ASSERT_NE(s->ModelActors[UpperSlot], nullptr);
    EXPECT_NEAR(s->ModelActors[UpperSlot]->GetBounds()[1], 30, 0.5); // the number-96 model
    EXPECT_EQ(s->PlainFileNames[UpperSlot], Dir() + MakeModelFileName(Upper, kDay, 0));
    EXPECT_EQ(s->StampedFileNames[UpperSlot], Dir() + MakeModelFileName(Upper, kDay, 0));
    EXPECT_EQ(s->StampedFileNames[LowerSlot], Dir() + MakeModelFileName(Lower, kDay, 0, "210524101500"));
    // With only a stamped lower model, the plain name is the bare folder.
    EXPECT_EQ(s->PlainFileNames[LowerSlot], Dir());
    EXPECT_EQ(s->ModelActors[RelaxedLipSlot], nullptr);
    EXPECT_TRUE(s->StampedFileNames[RelaxedLipSlot].empty());
    // Model scale from the upper model: a 60 mm cube of bounds.
    EXPECT_NEAR(session->ModelScale(), 180.0 / 450.0, 0.01);
    // The series keeps the scale the session computed: (60 + 60 + 60) / 450 for the radius-30
    // sphere.
    EXPECT_EQ(s->ModelScale, session->ModelScale());
    // The pipeline: cleaning, an empty chain, normals, a mapper with two colours.
    EXPECT_TRUE(s->CleaningFilters[UpperSlot]->IsA("vtkCleanPolyData"));
    EXPECT_TRUE(s->NormalsFilters[UpperSlot]->IsA("vtkPolyDataNormals"));
    EXPECT_EQ(s->FilterChains[UpperSlot]->GetNumberOfFilters(), 0u);
    auto* mapper = vtkPolyDataMapper::SafeDownCast(s->ModelActors[UpperSlot]->GetMapper());
    ASSERT_NE(mapper, nullptr);
    double entry[4];
    vtkLookupTable::SafeDownCast(mapper->GetLookupTable())->GetTableValue(1, entry);
    EXPECT_NEAR(entry[0], 210.0 / 255.0, 1e-9);
    vtkProperty* p = s->ModelActors[UpperSlot]->GetProperty();
    EXPECT_DOUBLE_EQ(p->GetDiffuse(), 0.7);
    EXPECT_DOUBLE_EQ(p->GetAmbient(), 0.3);
    EXPECT_DOUBLE_EQ(p->GetOpacity(), 1.0);
    EXPECT_EQ(p->GetInterpolation(), VTK_PHONG);
    EXPECT_EQ(s->ModelActors[UpperSlot]->GetNumberOfCloudPoints(), 40000);
    EXPECT_TRUE(s->ModelActors[UpperSlot]->GetVisibility());
    EXPECT_TRUE(session->ModelFileExists(Upper));
    EXPECT_FALSE(session->ModelFileExists(Lower)); // stamped only
    EXPECT_FALSE(session->HasOnlyFaceScans());
    EXPECT_TRUE(session->LoadErrors().empty());
}

TEST_F(SessionLoadTest, OnlyALowerModelAndAFinalModelKnownByItsIniFile)
{
    WriteModel(Dir(), Upper, kDay, 0, MakeSphere(10, 0, 0, 0));
    // Only the number-96 .ini file is written, with no .ply beside it.
    Touch(Dir() + ChangeFileExtension(MakeModelFileName(Upper, kDay, 96), ".ini"));
    WriteModel(Dir(), Lower, kDay, 0, MakeSphere(10, 0, 0, 0));
    auto session = Load();
    TSeriesData* s = session->CurrentSeries();
    EXPECT_EQ(s->ModelActors[UpperSlot], nullptr); // the 96 model is named but absent
    EXPECT_TRUE(s->StampedFileNames[UpperSlot].empty());
    ASSERT_NE(s->ModelActors[LowerSlot], nullptr);
    // No upper model loaded, so the scale stays at its default of 0.3; the loaded lower model does
    // not supply it.
    EXPECT_DOUBLE_EQ(session->ModelScale(), 0.3);
}

TEST_F(SessionLoadTest, ColourMarksOnJawsFaceScansKeepTheirColours)
{
    WriteModel(Dir(), Upper, kDay, 0, ColouredSphere(10));
    WriteModel(Dir(), FaceRL, kDay, 0, ColouredSphere(80));
    auto session = Load();
    TSeriesData* s = session->CurrentSeries();
    vtkPointData* upper = s->LoadedMeshes[UpperSlot]->GetPointData();
    // On a jaw model the RGB array is replaced by VertMarks.
    EXPECT_EQ(upper->GetAbstractArray("RGB"), nullptr);
    auto* marks = vtkIntArray::SafeDownCast(upper->GetAbstractArray("VertMarks"));
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks->GetValue(0), 0);
    EXPECT_EQ(marks->GetValue(1), 1);
    EXPECT_EQ(marks->GetValue(2), 2);
    // The copy shares the loaded mesh's arrays, so it carries VertMarks too.
    EXPECT_NE(s->MeshCopies[UpperSlot]->GetPointData()->GetAbstractArray("VertMarks"), nullptr);
    // A face scan keeps its RGB array.
    EXPECT_NE(s->LoadedMeshes[RelaxedLipSlot]->GetPointData()->GetAbstractArray("RGB"), nullptr);

    vtkLODActor* face = s->ModelActors[RelaxedLipSlot];
    ASSERT_NE(face, nullptr);
    // Face scans load hidden, lit fully by ambient light, with backfaces culled and scalar
    // colouring off.
    EXPECT_FALSE(face->GetVisibility());
    EXPECT_DOUBLE_EQ(face->GetProperty()->GetAmbient(), 1.0);
    EXPECT_DOUBLE_EQ(face->GetProperty()->GetAmbientColor()[1], 1.0);
    EXPECT_TRUE(face->GetProperty()->GetBackfaceCulling());
    EXPECT_FALSE(face->GetMapper()->GetScalarVisibility());
    // A face scan goes through the pass-through filter instead of cleaning.
    EXPECT_STREQ(s->CleaningFilters[RelaxedLipSlot]->GetClassName(), "vtkPolyDataPassThroughFilter");
    session->SetFaceScanOpacity(RelaxedLipSlot, 0.25);
    EXPECT_DOUBLE_EQ(face->GetProperty()->GetOpacity(), 0.25);
}

TEST_F(SessionLoadTest, TextureAndBrokenFilesLeaveTheRestUsable)
{
    WriteModel(Dir(), Upper, kDay, 0, MakeSphere(10, 0, 0, 0), std::string(), MakeImage(8, 8, 200, 40, 40));
    // A lower model that is no PLY at all, and a face scan whose texture is gone.
    WriteWholeFile(Dir() + MakeModelFileName(Lower, kDay, 0), "ply\nformat nonsense\n");
    WriteModel(Dir(), FaceBS, kDay, 0, MakeSphere(50, 0, 0, 0), std::string(), MakeImage(8, 8, 1, 2, 3));
    ::remove((Dir() + MakeModelFileName(FaceBS, kDay, 0) + ".jpg").c_str());
    auto session = Load();
    TSeriesData* s = session->CurrentSeries();
    ASSERT_NE(s->ModelActors[UpperSlot], nullptr);
    ASSERT_NE(s->ModelActors[UpperSlot]->GetTexture(), nullptr);
    EXPECT_EQ(s->ModelActors[LowerSlot], nullptr);
    EXPECT_EQ(s->PlainFileNames[LowerSlot], Dir() + MakeModelFileName(Lower, kDay, 0)); // names kept
    ASSERT_NE(s->ModelActors[FullSmileSlot], nullptr);
    EXPECT_EQ(s->ModelActors[FullSmileSlot]->GetTexture(), nullptr);
    const std::string errors = session->LoadErrors();
    // LoadErrors names the broken file and not the good textured one.
    EXPECT_NE(errors.find(MakeModelFileName(Lower, kDay, 0)), std::string::npos) << errors;
    EXPECT_EQ(errors.find(MakeModelFileName(Upper, kDay, 0)), std::string::npos) << errors;
}

TEST_F(SessionLoadTest, ATexturedModelIsDrawnWithTheTextureCoordinatesOfItsFile)
{
    WriteModel(Dir(), Upper, kDay, 0, LooseTriangles(true), std::string(), MakeImage(8, 8, 200, 40, 40));
    WriteModel(Dir(), Lower, kDay, 0, LooseTriangles(false));
    auto session = Load();
    TSeriesData* s = session->CurrentSeries();
    ASSERT_NE(s->ModelActors[UpperSlot], nullptr);
    ASSERT_NE(s->ModelActors[UpperSlot]->GetTexture(), nullptr);

    // What the upper model's mapper draws: the file's triangles, every corner
    // with the texture coordinate the file gives it.
    vtkPolyData* drawn = vtkPolyData::SafeDownCast(s->ModelActors[UpperSlot]->GetMapper()->GetInput());
    ASSERT_NE(drawn, nullptr);
    // The loaded mesh is what the file gave; drawn is what leaves the pipeline after cleaning, the
    // chain and normals.
    const auto file = TexturedTriangles(s->LoadedMeshes[UpperSlot]);
    const auto shown = TexturedTriangles(drawn);
    // The triangle counts must match first, so the indices line up.
    ASSERT_EQ(shown.size(), file.size());
    int wrong = 0;
    // At most five failures are reported, so one bad merge does not flood the output.
    for (size_t t = 0; t < file.size() && wrong < 5; ++t)
        if (shown[t] != file[t]) {
            ++wrong;
            ADD_FAILURE() << "triangle " << t << " is drawn with other corners than its file gives it";
        }

    // An untextured model is still joined where its triangles meet.
    EXPECT_EQ(s->CleaningFilters[LowerSlot]->GetOutput()->GetNumberOfPoints(),
              MakeSphere(20, 0, 0, 0, 12)->GetNumberOfPoints());
}

TEST_F(SessionLoadTest, FaceScansOnlyShowOneViewOverTheWholeArea)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    WriteModel(Dir(), FaceRL, kDay, 0, MakeSphere(50, 0, 0, 0));
    TestMainWindow window(900, 600);
    window.show();
    window.Session = new TPatData(nullptr, folder_.Root(), kDay);
    window.Session->LoadCurrentSeries(nullptr);
    TPatData* s = window.Session;
    EXPECT_TRUE(s->HasOnlyFaceScans());
    ASSERT_NE(s->View(View3D), nullptr);
    // With only face scans there is no half-height column, so the 3D view fills the 900 by 600
    // window.
    EXPECT_EQ(s->View(View3D)->geometry(), QRect(0, 0, 900, 600));
    EXPECT_EQ(s->View(UpperOcclusalView), nullptr);
    EXPECT_EQ(s->View(LowerOcclusalView), nullptr);
    EXPECT_TRUE(s->View(View3D)->HoldsSessionProp(s->CurrentSeries()->ModelActors[RelaxedLipSlot]));
    // Layout 4 puts the face scans into the right view; layout 3 takes them out again.
    s->SetViewLayout(TwoViews);
    ASSERT_NE(s->View(RightView), nullptr);
    EXPECT_TRUE(s->View(RightView)->HoldsSessionProp(s->CurrentSeries()->ModelActors[RelaxedLipSlot]));
    s->SetViewLayout(DefaultViews);
    EXPECT_FALSE(s->View(RightView)->HoldsSessionProp(s->CurrentSeries()->ModelActors[RelaxedLipSlot]));
    EXPECT_FALSE(s->View(RightView)->isVisible());
    // An empty view keeps its camera instead of fitting nothing.
    s->SetModelVisibility(RelaxedLipSlot, false);
    vtkCamera* camera = s->View(RightView)->Renderer()->GetActiveCamera();
    const double scale = camera->GetParallelScale();
    s->View(RightView)->ResetCameraToBounds();
    EXPECT_DOUBLE_EQ(camera->GetParallelScale(), scale);
}

// The colour at the centre of a view as drawn.
QRgb CentrePixel(TChild3D1* view)
{
    // Rendering first makes the framebuffer hold the current scene.
    view->RenderNow();
    const QImage image = view->vtkWindow1()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    return image.pixel(image.width() / 2, image.height() / 2);
}

bool IsGreen(QRgb c)
{
    // Green must beat red and blue by more than 60 each: (40, 150, 60) counts, (100, 150, 100)
    // does not.
    return qGreen(c) > qRed(c) + 60 && qGreen(c) > qBlue(c) + 60;
}

TEST_F(SessionLoadTest, TexturedModelShowsItsTextureInTheViews)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    // A model with a strongly green texture, saved as the store saves a series.
    NewMeshMap meshes;
    meshes[Upper].Mesh = MakeSphere(20, 0, 0, 0);
    meshes[Upper].Texture = MakeImage(16, 16, 30, 220, 30);
    // Skips the store's mesh check while saving.
    MeshCheckMode mode = MeshCheckSkip;
    SaveNewSeries(folder_.Root(), SeriesInfo { "", kDay }, &meshes, &mode, nullptr);
    TestMainWindow window(900, 600);
    window.show();
    window.Session = new TPatData(nullptr, folder_.Root(), kDay);
    window.Session->LoadCurrentSeries(nullptr);
    // Lets queued events run so the views are laid out and drawn.
    testpump::PumpEventsFor(100);
    const std::vector<TChild3D1*> views = { window.Session->View(View3D), window.Session->View(UpperOcclusalView) };
    for (TChild3D1* view : views) {
        ASSERT_NE(view, nullptr);
        const QRgb centre = CentrePixel(view); // lit and shaded, but plainly green
        EXPECT_TRUE(IsGreen(centre)) << view->windowTitle().toStdString() << " " << std::hex << centre;
    }
    // Without its texture the model is grey again in every view.
    window.Session->CurrentSeries()->ModelActors[UpperSlot]->SetTexture(nullptr);
    for (TChild3D1* view : views) {
        const QRgb centre = CentrePixel(view);
        EXPECT_FALSE(IsGreen(centre)) << view->windowTitle().toStdString() << " " << std::hex << centre;
        // The model is still lit grey, not dark.
        EXPECT_GT(qGreen(centre), 40);
    }
}

} // namespace
