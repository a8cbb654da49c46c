// The pure rules of the session: series choice, file choice, colour marks,
// model scale, view rectangles, grid geometry, camera arithmetic, the
// calibrated coordinate and the name tables.
#include <gtest/gtest.h>

#include <sstream>

#include <vtkCamera.h>
#include <vtkCellData.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkIntArray.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>

#include "CameraRules.h"
#include "GridOverlays.h"
#include "NameTables.h"
#include "PatData.h"
#include "SeriesData.h"
#include "SeriesFiles.h"
#include "SessionTestSupport.h"
#include "ViewArrangement.h"
#include "platform/tests/TempFolder.h"
#include "vtkCoordinateCalibratedGrid2D.h"

namespace {

const platform::TDateTime kDay1 = platform::EncodeDate(2014, 3, 2);
const platform::TDateTime kDay2 = platform::EncodeDate(2015, 7, 9);

std::string Dir(const TempFolder& folder)
{
    // Folder paths end with a slash, matching PatientDirectory.
    return folder.Root() + "/";
}

TEST(SeriesChoiceTest, ResolveSeriesDate)
{
    TempFolder folder("/tmp", "vld-session-");
    Touch(Dir(folder) + MakeModelFileName(Upper, kDay1, 0));
    Touch(Dir(folder) + MakeModelFileName(Lower, kDay2, 0));
    struct Case {
        platform::TDateTime wanted, expected;
    };
    // 1.0 and a day with no models both resolve to kDay2; each day that has models resolves to
    // itself; 0.0 stays 0.0.
    for (const Case& c : { Case { 1.0, kDay2 }, Case { kDay1, kDay1 }, Case { kDay2, kDay2 },
                           Case { platform::EncodeDate(2016, 1, 1), kDay2 }, Case { 0.0, 0.0 } })
        EXPECT_EQ(ResolveSeriesDate(Dir(folder), c.wanted), c.expected) << c.wanted;

    TempFolder empty("/tmp", "vld-session-");
    // With no models both requests give 0.0.
    EXPECT_EQ(ResolveSeriesDate(Dir(empty), 1.0), 0.0);
    EXPECT_EQ(ResolveSeriesDate(Dir(empty), kDay1), 0.0);
}

TEST(SeriesChoiceTest, SessionHoldsOneShownSeries)
{
    TempFolder folder("/tmp", "vld-session-");
    Touch(Dir(folder) + MakeModelFileName(Upper, kDay1, 0));
    Touch(Dir(folder) + MakeModelFileName(Upper, kDay2, 0));
    EnsureQtApplication();
    {
        TPatData session(nullptr, folder.Root(), 1.0);
        EXPECT_EQ(session.PatientDirectory(), Dir(folder));
        // Only the resolved series is entered in the map, though two days have models.
        ASSERT_EQ(session.SeriesMap().size(), 1u);
        EXPECT_EQ(session.SeriesMap().begin()->first, kDay2);
        EXPECT_EQ(session.SeriesMap().begin()->second, session.CurrentSeries());
        EXPECT_EQ(session.CurrentSeries()->GetDate(), kDay2);
        EXPECT_TRUE(session.CurrentSeries()->IsShown());
        EXPECT_EQ(session.SeriesDate(), kDay2);
        EXPECT_EQ(session.GetViewLayout(), DefaultViews);
        EXPECT_EQ(session.CurrentGrid(), NoGrid);
        // Defaults of a fresh session before any view exists.
        EXPECT_EQ(session.LightSource, 2);
        EXPECT_DOUBLE_EQ(session.EyeAngle, 2.0);
        EXPECT_EQ(session.View(View3D), nullptr);
        EXPECT_FALSE(session.HasOnlyFaceScans()); // an empty series
    } // destroying a session whose views were never made
    // A zero date stays zero and the session is still made.
    TPatData zero(nullptr, folder.Root(), 0.0);
    EXPECT_EQ(zero.SeriesDate(), 0.0);
}

TEST(SeriesChoiceTest, FileChoicePerSlot)
{
    TempFolder folder("/tmp", "vld-session-");
    const std::string d = Dir(folder);
    const std::string plain = MakeModelFileName(Upper, kDay1, 0);
    const std::string stamped = MakeModelFileName(Upper, kDay1, 0, "140302101500");
    const std::string final96 = MakeModelFileName(Upper, kDay1, 96);
    const std::string lowerStamped = MakeModelFileName(Lower, kDay1, 0, "140302101500");
    const std::string face = MakeModelFileName(FaceRL, kDay1, 0);
    Touch(d + plain);
    Touch(d + lowerStamped);
    Touch(d + face);
    // Only the plain upper model: all three names are that file.
    SlotFiles f = ChooseSlotFiles(d, UpperSlot, kDay1);
    EXPECT_EQ(f.Plain, d + plain);
    EXPECT_EQ(f.Stamped, d + plain);
    EXPECT_EQ(f.Read, d + plain);
    // A stamped one is newer: it is read and recorded, the plain one recorded apart.
    Touch(d + stamped);
    f = ChooseSlotFiles(d, UpperSlot, kDay1);
    EXPECT_EQ(f.Plain, d + plain);
    EXPECT_EQ(f.Stamped, d + stamped);
    EXPECT_EQ(f.Read, d + stamped);
    // A number-96 model is read before both.
    Touch(d + final96);
    f = ChooseSlotFiles(d, UpperSlot, kDay1);
    EXPECT_EQ(f.Read, d + final96);
    EXPECT_EQ(f.Plain, d + plain);
    // Only a stamped lower model: no plain name.
    f = ChooseSlotFiles(d, LowerSlot, kDay1);
    // The plain name is the bare folder when no plain file exists.
    EXPECT_EQ(f.Plain, d);
    EXPECT_EQ(f.Stamped, d + lowerStamped);
    EXPECT_EQ(f.Read, d + lowerStamped);
    // Slot 2 is the relaxed-lip face scan; slot 3 has no file.
    EXPECT_EQ(ChooseSlotFiles(d, RelaxedLipSlot, kDay1).Read, d + face);
    // With no file, Read is the bare folder, like an empty plain name.
    EXPECT_EQ(ChooseSlotFiles(d, FullSmileSlot, kDay1).Read, d);
    EXPECT_EQ(SlotModelType(2), FaceRL);
    EXPECT_EQ(SlotModelType(3), FaceBS);
    // A number-96 ".ini" alone still names the ".ply" that is not there.
    Touch(d + ChangeFileExtension(MakeModelFileName(Lower, kDay1, 96), ".ini"));
    EXPECT_EQ(ChooseSlotFiles(d, LowerSlot, kDay1).Read, d + MakeModelFileName(Lower, kDay1, 96));
}

TEST(SeriesChoiceTest, VertMarksAndModelScale)
{
    vtkNew<vtkPolyData> mesh;
    vtkNew<vtkPoints> points;
    vtkNew<vtkUnsignedCharArray> rgb;
    rgb->SetName("RGB");
    rgb->SetNumberOfComponents(3);
    // The fourth colour is one step off grey and becomes mark 2, not 1.
    const unsigned char colours[4][3] = { { 255, 255, 255 }, { 128, 128, 128 }, { 255, 0, 0 }, { 128, 128, 129 } };
    for (const auto& c : colours) {
        points->InsertNextPoint(0, 0, 0);
        rgb->InsertNextTypedTuple(c);
    }
    mesh->SetPoints(points);
    mesh->GetPointData()->AddArray(rgb);
    // An unrelated active scalars array checks that the conversion leaves it active.
    vtkNew<vtkIntArray> active;
    active->SetName("Other");
    active->SetNumberOfValues(4);
    mesh->GetPointData()->SetScalars(active);

    ASSERT_TRUE(ConvertRgbToVertMarks(mesh));
    EXPECT_EQ(mesh->GetPointData()->GetAbstractArray("RGB"), nullptr);
    auto* marks = vtkIntArray::SafeDownCast(mesh->GetPointData()->GetAbstractArray("VertMarks"));
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks->GetValue(0), 0);
    EXPECT_EQ(marks->GetValue(1), 1);
    EXPECT_EQ(marks->GetValue(2), 2);
    EXPECT_EQ(marks->GetValue(3), 2);
    EXPECT_EQ(mesh->GetPointData()->GetScalars(), active.Get()); // the active scalars stay
    EXPECT_FALSE(ConvertRgbToVertMarks(mesh));                    // no "RGB" any more
    EXPECT_FALSE(ConvertRgbToVertMarks(nullptr));

    const double bounds[6] = { -30, 30, 0, 50, 5, 35 };
    // Extents 60, 50 and 30 sum to 140, giving 140 / 450.
    EXPECT_DOUBLE_EQ(ModelScaleFromBounds(bounds), 140.0 / 450.0);
    // Without bounds the scale falls back to 0.3.
    EXPECT_DOUBLE_EQ(ModelScaleFromBounds(nullptr), 0.3);
}

TEST(SeriesChoiceTest, SeriesRecordDefaults)
{
    TSeriesData series(kDay1);
    EXPECT_EQ(series.GetDate(), kDay1);
    EXPECT_FALSE(series.IsShown());
    series.SetShown(true);
    EXPECT_TRUE(series.IsShown());
    // A bare series record starts at 5.0, unlike the session's 0.3 default.
    EXPECT_DOUBLE_EQ(series.ModelScale, 5.0);
    ASSERT_NE(series.DataConfig, nullptr);
    EXPECT_FALSE(series.DataConfig->Flags[0]);
    EXPECT_FALSE(series.DataConfig->Flags[1]);
    EXPECT_TRUE(series.DataConfig->Flags[2]);
    for (const auto& row : series.DataConfig->Matrices)
        for (const auto& m : row)
            EXPECT_EQ(m, nullptr);
    for (const auto& actor : series.ModelActors)
        EXPECT_EQ(actor, nullptr);
}

void ExpectBounds(const ViewBounds& b, int left, int top, int width, int height, const char* what)
{
    // Each check is tagged with what, so a failure names the window.
    EXPECT_TRUE(b.Set) << what;
    EXPECT_EQ(b.Left, left) << what;
    EXPECT_EQ(b.Top, top) << what;
    EXPECT_EQ(b.Width, width) << what;
    EXPECT_EQ(b.Height, height) << what;
}

TEST(ViewArrangementTest, LayoutRectangles)
{
    // 900 by 600 gives halves of 450 by 300 and thirds 300 wide.
    ViewBoundsTable t = ComputeViewBounds(FiveViewsOcclusalTop, false, false, 0, 0, 900, 600);
    ExpectBounds(t[UpperOcclusalView], 0, 0, 450, 300, "0 upper");
    ExpectBounds(t[LowerOcclusalView], 450, 0, 450, 300, "0 lower");
    ExpectBounds(t[RightView], 0, 300, 300, 300, "0 right");
    ExpectBounds(t[View3D], 300, 300, 300, 300, "0 3D");
    ExpectBounds(t[LeftView], 600, 300, 300, 300, "0 left");
    ExpectBounds(t[RelaxedLipView], 900, 600, 900, 600, "0 face outside");

    t = ComputeViewBounds(FiveViewsOcclusalBottom, false, false, 0, 0, 900, 600);
    ExpectBounds(t[UpperOcclusalView], 0, 300, 450, 300, "1 upper");
    ExpectBounds(t[LowerOcclusalView], 450, 300, 450, 300, "1 lower");
    ExpectBounds(t[RightView], 0, 0, 300, 300, "1 right");
    ExpectBounds(t[View3D], 300, 0, 300, 300, "1 3D");
    ExpectBounds(t[LeftView], 600, 0, 300, 300, "1 left");

    t = ComputeViewBounds(DefaultViews, false, false, 0, 0, 900, 600);
    ExpectBounds(t[View3D], 300, 0, 600, 600, "3 3D");
    ExpectBounds(t[UpperOcclusalView], 0, 0, 300, 300, "3 upper");
    ExpectBounds(t[LowerOcclusalView], 0, 300, 300, 300, "3 lower");
    EXPECT_FALSE(t[RightView].Set);

    t = ComputeViewBounds(TwoViews, false, false, 0, 0, 900, 600);
    ExpectBounds(t[View3D], 450, 0, 450, 600, "4 3D");
    ExpectBounds(t[RightView], 0, 0, 450, 600, "4 right");
    EXPECT_FALSE(t[UpperOcclusalView].Set);

    // Odd sizes divide toward zero; the bottom row keeps the top row's height.
    t = ComputeViewBounds(FiveViewsOcclusalTop, false, false, 0, 0, 901, 601);
    ExpectBounds(t[LowerOcclusalView], 450, 0, 450, 300, "odd lower");
    ExpectBounds(t[LeftView], 600, 300, 300, 300, "odd left");
    t = ComputeViewBounds(TwoViews, false, false, 0, 0, 901, 601);
    // w - hw = 901 - 450 = 451 with the full 601 height, so the 3D view takes the odd pixel.
    ExpectBounds(t[View3D], 450, 0, 451, 601, "odd 4 3D");

    // Face scans only: the 3D view fills the area.
    t = ComputeViewBounds(DefaultViews, false, true, 0, 0, 900, 600);
    ExpectBounds(t[View3D], 0, 0, 900, 600, "faces 3D");
    EXPECT_FALSE(t[UpperOcclusalView].Set);
    t = ComputeViewBounds(FiveViewsOcclusalTop, false, true, 0, 0, 900, 600);
    // With hh zero the five-view layouts give zero heights.
    ExpectBounds(t[View3D], 300, 0, 300, 0, "faces five 3D");

    // Layout 2 moves only the face-scan windows (out of the way).
    t = ComputeViewBounds(SixViews, false, false, 0, 0, 900, 600);
    for (int i = View3D; i <= LeftView; ++i)
        EXPECT_FALSE(t[i].Set) << i;
    EXPECT_TRUE(t[FullSmileView].Set);

    // The face-scan view flag: the two face views share the area.
    t = ComputeViewBounds(DefaultViews, true, false, 0, 0, 900, 600);
    ExpectBounds(t[RelaxedLipView], 0, 0, 450, 600, "flag relaxed");
    ExpectBounds(t[FullSmileView], 450, 0, 450, 600, "flag smile");
    // Every other window goes outside, here at (900, 600) with the full size.
    ExpectBounds(t[View3D], 900, 600, 900, 600, "flag 3D outside");

    // An area narrower than half its height gives a negative width.
    t = ComputeViewBounds(DefaultViews, false, false, 0, 0, 200, 600);
    // hh = 300, so the 3D view is 200 - 300 = -100 wide.
    EXPECT_EQ(t[View3D].Width, -100);
}

TEST(GridGeometryTest, MillimetreGrids)
{
    for (int type : { BlackGrid, WhiteGrid }) {
        vtkSmartPointer<vtkPolyData> grid = BuildMillimetreGrid(type);
        // 601 horizontal lines and 60 ticks make 661 cells, and the vertical set adds another 661:
        // 1322 lines of two points each.
        ASSERT_EQ(grid->GetNumberOfLines(), 1322) << type;
        EXPECT_EQ(grid->GetNumberOfPoints(), 2644);
        auto* colours = vtkUnsignedCharArray::SafeDownCast(grid->GetCellData()->GetScalars());
        ASSERT_NE(colours, nullptr);
        EXPECT_EQ(colours->GetNumberOfComponents(), 3);
        const GridColors expected = MillimetreGridColors(type);
        // Cell 0: y = -300, major; cell 1: y = -299, minor; the tick follows y = -295 (i = 5).
        EXPECT_EQ(colours->GetValue(0), expected.Major[0]);
        // Three components per cell, so value 3 is cell 1's first.
        EXPECT_EQ(colours->GetValue(3), expected.Minor[0]);
        double p[3];
        grid->GetPoint(0, p);
        EXPECT_DOUBLE_EQ(p[0], -300);
        EXPECT_DOUBLE_EQ(p[1], -300);
        EXPECT_DOUBLE_EQ(p[2], 0);
        // Cells 0..5 are lines y = -300..-295, then the tick at y = -295.
        grid->GetPoint(2 * 6, p);
        EXPECT_DOUBLE_EQ(p[0], -0.5);
        EXPECT_DOUBLE_EQ(p[1], -295);
        EXPECT_EQ(colours->GetValue(3 * 6), expected.Tick[0]);
        // The vertical lines start after 601 + 60 horizontal cells.
        grid->GetPoint(2 * 661, p);
        EXPECT_DOUBLE_EQ(p[0], -300);
        EXPECT_DOUBLE_EQ(p[1], -300);
        grid->GetPoint(2 * 661 + 1, p);
        EXPECT_DOUBLE_EQ(p[0], -300);
        EXPECT_DOUBLE_EQ(p[1], 300);
    }
    EXPECT_EQ(MillimetreGridColors(BlackGrid).Major[1], 20);
    EXPECT_EQ(MillimetreGridColors(BlackGrid).Minor[1], 100);
    EXPECT_EQ(MillimetreGridColors(WhiteGrid).Major[2], 255);
    EXPECT_EQ(MillimetreGridColors(WhiteGrid).Minor[2], 128);
}

TEST(GridGeometryTest, FacialSymmetryGrid)
{
    const std::vector<GridSegment>& s = FacialSymmetrySegments();
    // Eighteen segments; the first, two middle ones and the last are checked by value.
    ASSERT_EQ(s.size(), 18u);
    EXPECT_EQ(s[0], (GridSegment { -80, 100, 80, 100 }));
    EXPECT_EQ(s[8], (GridSegment { -35, -55, 35, -55 }));
    EXPECT_EQ(s[11], (GridSegment { 0, -100, 0, 40 }));
    EXPECT_EQ(s[17], (GridSegment { 55, 20, 55, 40 }));
    EXPECT_NEAR(FacialGridScale(400), 1.9, 1e-12);
}

TEST(CameraRulesTest, KeepRuleAndFit)
{
    const double focal[3] = { 10, 20, 30 };
    const double preset[3] = { 0, 0, 10000 };
    struct Case {
        double reset[3];
        double expected[3];
    };
    // Exactly 100 away takes the focal coordinate; more than 100 stays.
    for (const Case& c : { Case { { 110, 20, 500 }, { 10, 20, 500 } }, Case { { 110.5, -200, 30 }, { 110.5, -200, 30 } },
                           Case { { 10, 20, 1030 }, { 10, 20, 1030 } } }) {
        double result[3];
        KeepRulePosition(c.reset, focal, preset, 50.0, result);
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(result[i], c.expected[i]) << c.reset[0] << " " << i;
    }
    // A small scene: every coordinate would become the focal point's.
    const double near[3] = { 15, 25, 90 };
    double result[3];
    // The offsets of 5 in x and y become the focal values, while z keeps 90, which is 60 from the
    // focal z along the preset's axis.
    KeepRulePosition(near, focal, preset, 60.0, result);
    EXPECT_DOUBLE_EQ(result[0], 10);
    EXPECT_DOUBLE_EQ(result[1], 20);
    EXPECT_DOUBLE_EQ(result[2], 90);
    const double sideways[3] = { -10000, 0, 0 };
    KeepRulePosition(near, focal, sideways, 60.0, result);
    // With the preset along -x, x becomes 10 - 60 = -50, 60 from the focal x on the preset's side.
    EXPECT_DOUBLE_EQ(result[0], -50);

    EXPECT_DOUBLE_EQ(FitParallelScale(100, 50, 1.0), 60.0);
    EXPECT_DOUBLE_EQ(FitParallelScale(100, 50, 2.0), 30.0);
    EXPECT_DOUBLE_EQ(FitParallelScale(10, 50, 0.5), 30.0);

    const double identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    const double box[6] = { -50, 50, -25, 25, 0, 10 };
    double dx, dy;
    // With the identity the extents are the box's x span of 100 and y span of 50.
    ViewExtents(box, identity, dx, dy);
    EXPECT_DOUBLE_EQ(dx, 100);
    EXPECT_DOUBLE_EQ(dy, 50);
    // Seen from the side (x and z exchanged) the depth becomes the width.
    const double side[16] = { 0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1 };
    ViewExtents(box, side, dx, dy);
    // dx is now the box's z span, 0 to 10.
    EXPECT_DOUBLE_EQ(dx, 10);
}

// A renderer of 200 x 100 pixels with a parallel camera on the z axis.
struct GridViewport {
    GridViewport()
    {
        window->SetSize(200, 100);
        window->AddRenderer(renderer);
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->ParallelProjectionOn();
        camera->SetPosition(0, 0, 500);
        camera->SetFocalPoint(0, 0, 0);
        camera->SetViewUp(0, 1, 0);
        camera->SetParallelScale(50);
        camera->SetClippingRange(1, 1000);
    }
    vtkNew<vtkGenericOpenGLRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
};

std::array<double, 2> Display(vtkCoordinateCalibratedGrid2D* c, vtkRenderer* r, double x, double y)
{
    c->SetValue(x, y, 0);
    // The computed value is read back as display x and y.
    const double* v = c->GetComputedUserDefinedValue(r);
    return { v[0], v[1] };
}

TEST(CalibratedGridTest, PrintsItsVectors)
{
    vtkNew<vtkCoordinateCalibratedGrid2D> c;
    EXPECT_STREQ(c->GetClassName(), "vtkCoordinateCalibratedGrid2D");
    EXPECT_TRUE(c->IsA("vtkCoordinate"));
    EXPECT_EQ(c->GetCoordinateSystem(), VTK_USERDEFINED);
    std::ostringstream out;
    c->PrintSelf(out, vtkIndent());
    const std::string text = out.str();
    EXPECT_NE(text.find("View Plane Normal: 0,0,1\n"), std::string::npos);
    EXPECT_NE(text.find("View Up: 0,1,0\n"), std::string::npos);
    EXPECT_LT(text.find("View Plane Normal: "), text.find("View Up: "));
    std::ostringstream revisions;
    c->CollectRevisions(revisions);
    EXPECT_NE(revisions.str().find("vtkCoordinateCalibratedGrid2D $Revision: 1.4 $\n"), std::string::npos);
    // Without a viewport the value comes back as it is.
    c->SetValue(3, 4, 5);
    // With a null viewport the value comes back unchanged, z included.
    const double* v = c->GetComputedUserDefinedValue(nullptr);
    EXPECT_DOUBLE_EQ(v[0], 3);
    EXPECT_DOUBLE_EQ(v[2], 5);
    // NewInstance hands back a new reference, so Take adopts it without adding another.
    auto copy = vtkSmartPointer<vtkCoordinateCalibratedGrid2D>::Take(c->NewInstance());
    EXPECT_STREQ(copy->GetClassName(), "vtkCoordinateCalibratedGrid2D");
}

TEST(CalibratedGridTest, FollowsZoomAndPanButNotRotation)
{
    GridViewport view;
    vtkCamera* camera = view.renderer->GetActiveCamera();
    vtkNew<vtkCoordinateCalibratedGrid2D> c;
    // The world origin sits in the middle; 50 units are half the height.
    auto origin = Display(c, view.renderer, 0, 0);
    EXPECT_NEAR(origin[0], 100, 1e-6);
    EXPECT_NEAR(origin[1], 50, 1e-6);
    auto p = Display(c, view.renderer, 25, 25);
    EXPECT_NEAR(p[0], 125, 1e-6);
    EXPECT_NEAR(p[1], 75, 1e-6);

    // Zooming in twice doubles the distances about the origin's position.
    camera->SetParallelScale(25);
    p = Display(c, view.renderer, 25, 25);
    EXPECT_NEAR(p[0], 150, 1e-6);
    EXPECT_NEAR(p[1], 100, 1e-6);
    camera->SetParallelScale(50);

    // Panning moves the grid with the world.
    camera->SetPosition(10, 0, 500);
    camera->SetFocalPoint(10, 0, 0);
    p = Display(c, view.renderer, 0, 0);
    EXPECT_NEAR(p[0], 90, 1e-6);
    EXPECT_NEAR(p[1], 50, 1e-6);
    camera->SetPosition(0, 0, 500);
    camera->SetFocalPoint(0, 0, 0);

    // Turning the real camera about its axis does not turn the grid.
    camera->Roll(90);
    // Even rolled 90 degrees, 25 units along x still land 25 pixels right of centre.
    p = Display(c, view.renderer, 25, 0);
    EXPECT_NEAR(p[0], 125, 1e-6);
    EXPECT_NEAR(p[1], 50, 1e-6);
    camera->Roll(-90);

    // A reference coordinate's world value is added first.
    vtkNew<vtkCoordinate> reference;
    reference->SetCoordinateSystemToWorld();
    reference->SetValue(10, 0, 0);
    c->SetReferenceCoordinate(reference);
    // The reference's 10 units add 10 pixels, giving 110.
    p = Display(c, view.renderer, 0, 0);
    EXPECT_NEAR(p[0], 110, 1e-6);
}

TEST(CalibratedGridTest, NormalCountsOnlyBeforeTheFirstValue)
{
    GridViewport view;
    vtkNew<vtkCoordinateCalibratedGrid2D> turned;
    turned->SetViewPlaneNormal(1, 0, 0); // looking along -x: world z runs across the screen
    // World y still runs up the screen: 25 units give 75.
    auto p = Display(turned, view.renderer, 0, 25);
    EXPECT_NEAR(p[1], 75, 1e-6);
    turned->SetValue(0, 0, 25);
    const double* v = turned->GetComputedUserDefinedValue(view.renderer);
    // World z 25 lands 25 pixels to one side of centre; the test leaves the side open.
    EXPECT_NEAR(std::abs(v[0] - 100), 25, 1e-6);

    vtkNew<vtkCoordinateCalibratedGrid2D> late;
    Display(late, view.renderer, 0, 0);
    // Set after the first computed value, this normal is not used.
    late->SetViewPlaneNormal(1, 0, 0);
    late->SetValue(0, 0, 25);
    v = late->GetComputedUserDefinedValue(view.renderer);
    EXPECT_NEAR(v[0], 100, 1e-6); // still the first camera: z points at the viewer
}

TEST(NameTablesTest, TablesAndConfiguration)
{
    EXPECT_EQ(LandmarkNames[0], "Antegonial Notch Point");
    EXPECT_EQ(LandmarkNames[LandmarkNameCount - 1], "Symphysis Segment Point C(2)");
    EXPECT_EQ(LandmarkNames[9], "Condyle Neck Center");
    EXPECT_EQ(LandmarkNames[10], "Condyle center");
    EXPECT_EQ(LandmarkNames[21], "Gonion Posterior");
    EXPECT_EQ(LandmarkNames[22], "Gonion Inferior");
    EXPECT_EQ(LandmarkNames[65], "Reserve 6");
    EXPECT_EQ(LandmarkNames[76], "Reserve 17");
    EXPECT_EQ(LandmarkNames[77], "ST Point 1");
    EXPECT_EQ(LandmarkNames[128], "ST Point 52");
    for (int i : { 161, 163, 164, 165, 166, 168 })
        EXPECT_EQ(LandmarkNames[i].substr(LandmarkNames[i].size() - 3), "(2)") << i;
    // 169 landmark names in all.
    EXPECT_EQ(sizeof(LandmarkNames) / sizeof(LandmarkNames[0]), 169u);

    EXPECT_TRUE(MeasurementTypeNamesInitialized());
    EXPECT_EQ(MeasurementTypeNames[0], "Curve Length");
    EXPECT_EQ(MeasurementTypeNames[10], "Plane to Plane Angle");
    EXPECT_EQ(MeasurementTypeNames[19], "Ratio of Lengths");
    // A second InitializeMeasurementTypeNames keeps an edited entry, so the names are built only
    // once.
    MeasurementTypeNames[1] = "changed";
    InitializeMeasurementTypeNames(); // a second initialisation builds nothing again
    EXPECT_EQ(MeasurementTypeNames[1], "changed");
    // Restores the shared table for later tests.
    MeasurementTypeNames[1] = "Line Length";

    const char* ids[] = { "VLD5AView", "VLD5BView", "VLD6View", "CX3DView", "CX3D2View" };
    const char* titles[] = { "VLD - 5 views with information on top", "VLD - 5 views with information on bottom",
                             "VLD - 6 views (including posterior)", "Default View", "Two Views" };
    // Ids and titles follow the layout order, index for index.
    for (int i = 0; i < ViewLayoutCount; ++i) {
        EXPECT_EQ(ViewLayoutIds[i], ids[i]);
        EXPECT_EQ(ViewLayoutTitles[i], titles[i]);
    }
    // Built with (true, false), the flags read false, true, false, the mode is 0 and the first
    // name is empty.
    COCRDataConfig config(true, false);
    EXPECT_FALSE(config.Flags[0]);
    EXPECT_TRUE(config.Flags[1]);
    EXPECT_FALSE(config.Flags[2]);
    EXPECT_EQ(config.Mode, 0);
    EXPECT_TRUE(config.Names[0].empty());
}

} // namespace
