// The session on screen: a patient directory made from real dental scans is
// loaded into the views of each layout, cut in half and overlaid with grids.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

#include <vtkActor2D.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkImplicitPlaneRepresentation.h>
#include <vtkImplicitPlaneWidget2.h>
#include <vtkPolyDataAlgorithm.h>
#include <vtkLODActor.h>
#include <vtkPlane.h>
#include <vtkPLYReader.h>
#include <vtkPolyDataMapper.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSTLReader.h>
#include <vtkTransform.h>
#include <vtkWindowToImageFilter.h>
#include <vtkImageData.h>
#include <vtkTransformPolyDataFilter.h>

#include "platform/tests/EventPump.h"
#include "Child3D1.h"
#include "SeriesData.h"
#include "SessionTestSupport.h"
#include "ViewRenderCounts.h"
#include "WaitForViews.h"
#include "common/vtkPLYReaderD.h"
#include "common/vtkPolyDataFilterSet.h"
#include "general/ProgressCallback.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/SeriesSave.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RealTestData.h"

namespace {

const platform::TDateTime kOldDay = platform::EncodeDate(2014, 3, 2);
const platform::TDateTime kNewDay = platform::EncodeDate(2015, 7, 9);

class RecordingProgress : public zelutil::ProgressCallback {
public:
    bool Report(double x, bool) override
    {
        Values.push_back(x);
        return false;
    }
    bool Restart(double x, bool c) override { return Report(x, c); }
    std::vector<double> Values;
};

using realdata::Path;

// Why the real scans cannot be shown here; "" when they are here.
std::string MissingRealData()
{
    return realdata::Missing({"sjtu-dental/case45_upper.stl", "iosseg/003_L.ply"});
}

// The mesh moved so that the centre of its bounds is at (0, y, 0).
vtkSmartPointer<vtkPolyData> Centred(vtkPolyData* mesh, double y)
{
    double c[3];
    mesh->GetCenter(c);
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Translate(-c[0], y - c[1], -c[2]);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetTransform(transform);
    filter->SetInputData(mesh);
    filter->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(filter->GetOutput());
    return result;
}

// A patient with an older series (a sphere) and a newer one: a real upper arch
// (STL) and a real lower scan (PLY), saved through the store's series save.
class RealPatient {
public:
    RealPatient() : folder_("/tmp", "vld-session-patient-")
    {
        NewMeshMap old;
        old[Upper].Mesh = MakeSphere(10, 0, 0, 0);
        Save(kOldDay, old);

        auto stl = vtkSmartPointer<vtkSTLReader>::New();
        stl->SetFileName(Path("sjtu-dental/case45_upper.stl").c_str());
        stl->Update();
        auto ply = vtkSmartPointer<vtkPLYReaderD>::New();
        ply->SetFileName(Path("iosseg/003_L.ply").c_str());
        ply->Update();
        NewMeshMap series;
        series[Upper].Mesh = Centred(stl->GetOutput(), 8);
        series[Lower].Mesh = Centred(ply->GetOutput(), -8);
        Save(kNewDay, series);
    }
    const std::string& Root() const { return folder_.Root(); }

private:
    void Save(platform::TDateTime day, NewMeshMap meshes)
    {
        MeshCheckMode mode = MeshCheckSkip;
        SaveNewSeries(folder_.Root(), SeriesInfo { "", day }, &meshes, &mode, nullptr);
    }
    TempFolder folder_;
};

QImage Grab(TChild3D1* view)
{
    view->RenderNow();
    return view->vtkWindow1()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

// What VTK itself drew (its own frame buffer, without the widget's blit).
QImage GrabVtk(TChild3D1* view)
{
    view->RenderNow();
    auto filter = vtkSmartPointer<vtkWindowToImageFilter>::New();
    filter->SetInput(view->RenderWindow());
    filter->ReadFrontBufferOff();
    filter->Update();
    vtkImageData* image = filter->GetOutput();
    int dims[3];
    image->GetDimensions(dims);
    const int components = image->GetNumberOfScalarComponents();
    const auto* p = static_cast<const unsigned char*>(image->GetScalarPointer());
    QImage result(dims[0], dims[1], QImage::Format_RGB32);
    for (int y = 0; y < dims[1]; ++y)
        for (int x = 0; x < dims[0]; ++x) {
            const unsigned char* c = p + (static_cast<size_t>(y) * dims[0] + x) * components;
            result.setPixel(x, dims[1] - 1 - y, qRgb(c[0], c[1], c[2])); // VTK's rows run upwards
        }
    return result;
}

// The centre half of an image.
QRect Centre(const QImage& image)
{
    return QRect(image.width() / 4, image.height() / 4, image.width() / 2, image.height() / 2);
}

class SessionViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasDisplay())
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
        if (const std::string missing = MissingRealData(); !missing.empty())
            GTEST_SKIP() << missing;
        patient_ = std::make_unique<RealPatient>();
        window_ = std::make_unique<TestMainWindow>(900, 600);
        window_->show();
        window_->Session = new TPatData(nullptr, patient_->Root(), 1.0);
        window_->Session->LoadCurrentSeries(&progress_);
        WaitForViews();
    }
    void TearDown() override { window_.reset(); }

    TPatData* Session() { return window_->Session; }
    void WaitForViews()
    {
        WaitForSessionViews([this] { return Session(); });
    }
    void ExpectShowsModels(int type, const char* what)
    {
        TChild3D1* view = Session()->View(type);
        ASSERT_NE(view, nullptr) << what;
        ASSERT_TRUE(view->isVisible()) << what;
        const QImage image = Grab(view);
        EXPECT_TRUE(RegionHasContent(image, Centre(image), qRgb(0, 0, 0))) << what << " view " << type;
    }

    std::unique_ptr<RealPatient> patient_;
    std::unique_ptr<TestMainWindow> window_;
    RecordingProgress progress_;
};

TEST_F(SessionViewsTest, LoadsTheNewestSeriesIntoTheDefaultLayout)
{
    TPatData* s = Session();
    EXPECT_EQ(s->SeriesDate(), kNewDay);
    ASSERT_GE(progress_.Values.size(), 2u);
    EXPECT_DOUBLE_EQ(progress_.Values[progress_.Values.size() - 2], 0.9);
    EXPECT_DOUBLE_EQ(progress_.Values.back(), 1.0);
    EXPECT_EQ(s->GetViewLayout(), DefaultViews);
    EXPECT_TRUE(s->LoadErrors().empty()) << s->LoadErrors();

    TSeriesData* series = s->CurrentSeries();
    ASSERT_NE(series->ModelActors[UpperSlot], nullptr);
    ASSERT_NE(series->ModelActors[LowerSlot], nullptr);
    EXPECT_EQ(series->ModelActors[RelaxedLipSlot], nullptr);
    EXPECT_EQ(series->PlainFileNames[UpperSlot], s->PatientDirectory() + MakeModelFileName(Upper, kNewDay, 0));
    EXPECT_GT(s->ModelScale(), 0.2); // an arch of some 60 mm
    EXPECT_EQ(series->ModelScale, s->ModelScale());

    // The 3D view holds both jaws, each occlusal view its own, each through a copy.
    TChild3D1* view3D = s->View(View3D);
    ASSERT_NE(view3D, nullptr);
    EXPECT_TRUE(view3D->HoldsSessionProp(series->ModelActors[UpperSlot]));
    EXPECT_TRUE(view3D->HoldsSessionProp(series->ModelActors[LowerSlot]));
    EXPECT_TRUE(s->View(UpperOcclusalView)->HoldsSessionProp(series->ModelActors[UpperSlot]));
    EXPECT_FALSE(s->View(UpperOcclusalView)->HoldsSessionProp(series->ModelActors[LowerSlot]));
    EXPECT_TRUE(s->View(LowerOcclusalView)->HoldsSessionProp(series->ModelActors[LowerSlot]));
    EXPECT_NE(view3D->ViewCopyOf(series->ModelActors[UpperSlot]), series->ModelActors[UpperSlot].Get());
    EXPECT_EQ(view3D->Caption(), "3D View");
    EXPECT_NE(view3D->AxesActor(), nullptr);
    EXPECT_NE(view3D->OrientationMarker(), nullptr);
    EXPECT_EQ(s->View(UpperOcclusalView)->AxesActor(), nullptr);
    EXPECT_EQ(view3D->geometry(), QRect(300, 0, 600, 600));
    EXPECT_EQ(s->View(LowerOcclusalView)->geometry(), QRect(0, 300, 300, 300));
    const int* preset = s->View(LowerOcclusalView)->CameraPreset();
    EXPECT_EQ(preset[1], 10000);
    EXPECT_EQ(preset[5], -1);

    // A hidden session model hides its copies in every view.
    vtkProp* copy = s->View(UpperOcclusalView)->ViewCopyOf(series->ModelActors[UpperSlot]);
    s->SetModelVisibility(UpperSlot, false);
    EXPECT_FALSE(copy->GetVisibility());
    EXPECT_FALSE(view3D->ViewCopyOf(series->ModelActors[UpperSlot])->GetVisibility());
    s->SetModelVisibility(UpperSlot, true);
    EXPECT_TRUE(copy->GetVisibility());
}

TEST_F(SessionViewsTest, EachLayoutShowsItsViews)
{
    TPatData* s = Session();
    struct Case {
        ViewLayout layout;
        std::vector<int> shown;
        std::vector<int> hidden;
    };
    const std::vector<Case> cases = {
        { DefaultViews, { View3D, UpperOcclusalView, LowerOcclusalView }, {} },
        { FiveViewsOcclusalTop, { View3D, UpperOcclusalView, LowerOcclusalView, RightView, LeftView }, {} },
        { FiveViewsOcclusalBottom, { View3D, UpperOcclusalView, LowerOcclusalView, RightView, LeftView }, {} },
        { TwoViews, { View3D, RightView }, { UpperOcclusalView, LowerOcclusalView, LeftView } },
        { DefaultViews, { View3D, UpperOcclusalView, LowerOcclusalView }, { RightView, LeftView } },
    };
    for (const Case& c : cases) {
        s->SetViewLayout(c.layout);
        WaitForViews();
        for (int type : c.shown)
            ExpectShowsModels(type, ("layout " + std::to_string(c.layout)).c_str());
        for (int type : c.hidden) {
            ASSERT_NE(s->View(type), nullptr);
            EXPECT_FALSE(s->View(type)->isVisible()) << int(c.layout) << " " << type;
        }
    }
    // Layout 0 placed the views as its table says.
    s->SetViewLayout(FiveViewsOcclusalTop);
    EXPECT_EQ(s->View(RightView)->geometry(), QRect(0, 300, 300, 300));
    EXPECT_EQ(s->View(View3D)->geometry(), QRect(300, 300, 300, 300));
    EXPECT_EQ(s->View(LeftView)->geometry(), QRect(600, 300, 300, 300));
    // The right view got both jaws when it was made.
    TSeriesData* series = s->CurrentSeries();
    EXPECT_TRUE(s->View(RightView)->HoldsSessionProp(series->ModelActors[UpperSlot]));
    EXPECT_TRUE(s->View(LeftView)->HoldsSessionProp(series->ModelActors[LowerSlot]));

    // Views that existed keep their cameras through a layout change.
    vtkCamera* camera = s->View(View3D)->Renderer()->GetActiveCamera();
    camera->SetParallelScale(camera->GetParallelScale() * 0.5);
    double focal[3];
    camera->GetFocalPoint(focal);
    const double scale = camera->GetParallelScale();
    s->SetViewLayout(DefaultViews);
    s->SetViewLayout(DefaultViews);
    EXPECT_DOUBLE_EQ(camera->GetParallelScale(), scale);
    EXPECT_NEAR(camera->GetFocalPoint()[0], focal[0], 1e-9);
    EXPECT_GT(camera->GetPosition()[2] - camera->GetFocalPoint()[2], 0.0); // still looking down -z
    // A double-click goes back to the preset, fitted to the models.
    s->View(View3D)->vtkWindow1DblClick();
    EXPECT_NE(camera->GetParallelScale(), scale);
}

TEST_F(SessionViewsTest, AFittedCameraFollowsTheViewSizeUntilAnythingChangesTheCamera)
{
    TPatData* s = Session();
    TChild3D1* view3D = s->View(View3D);
    vtkCamera* camera = view3D->Renderer()->GetActiveCamera();
    EXPECT_TRUE(view3D->FitFollowsSize());
    int wide = 1500;
    auto resize = [&](int width, int height) {
        window_->resize(width, height);
        ViewAreaRect = QRect(0, 0, width, height);
        s->ArrangeViews();
        WaitForViews();
        view3D->RenderNow();
    };
    // What a fit at the view's present size gives; the camera is left as it was.
    auto refitted = [&] {
        auto before = vtkSmartPointer<vtkCamera>::New();
        before->DeepCopy(camera);
        view3D->SetCameraView(-101, 0, 0, 0, 0, 0, false);
        const double fitted = camera->GetParallelScale();
        camera->DeepCopy(before);
        return fitted;
    };

    // Twice as wide: fitted again for the new shape.
    const double first = camera->GetParallelScale();
    resize(wide, 600);
    EXPECT_NE(camera->GetParallelScale(), first);
    EXPECT_NEAR(camera->GetParallelScale(), refitted(), first * 1e-3);

    // Neither a mouse move over the view nor the clipping range that a hidden
    // model changes is a change of the camera: it is fitted again.
    view3D->vtkWindow1DblClick();
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view3D->vtkWindow1(), &move);
    s->SetModelVisibility(UpperSlot, false);
    s->ResetClippingRanges();
    s->SetModelVisibility(UpperSlot, true);
    s->ResetClippingRanges();
    EXPECT_TRUE(view3D->FitFollowsSize());
    const double beforeResize = camera->GetParallelScale();
    resize(900, 600);
    EXPECT_NE(camera->GetParallelScale(), beforeResize);
    EXPECT_NEAR(camera->GetParallelScale(), refitted(), first * 1e-3);

    // A preset or a layout that keeps the cameras, applied to a camera still
    // as fitted, fits it again for the view's shape: it goes on following
    // the size.
    const struct {
        const char* change;
        std::function<void()> apply;
    } refits[] = {
        {"a camera preset", [&] { view3D->ApplyCameraView(0, 0, 10000, 0, 1, 0, true); }},
        {"the same layout again", [&] { s->SetViewLayout(DefaultViews); }},
    };
    for (const auto& c : refits) {
        SCOPED_TRACE(c.change);
        view3D->vtkWindow1DblClick();
        c.apply();
        EXPECT_TRUE(view3D->FitFollowsSize());
        EXPECT_NEAR(camera->GetParallelScale(), refitted(), first * 1e-3);
        wide = wide == 1500 ? 1200 : 1500;
        resize(wide, 600);
        EXPECT_TRUE(view3D->FitFollowsSize());
        EXPECT_NEAR(camera->GetParallelScale(), refitted(), first * 1e-3);
    }

    // Changed in any way since its fit, by the person or by the program, the
    // camera keeps its zoom and focal point when the size changes, and so
    // does a preset or a layout applied to it.
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"a camera preset after a turn",
         [&] {
             camera->Azimuth(10);
             view3D->ApplyCameraView(0, 0, 10000, 0, 1, 0, true);
         }},
        {"the same layout after a zoom",
         [&] {
             camera->SetParallelScale(camera->GetParallelScale() * 0.8);
             s->SetViewLayout(DefaultViews);
         }},
        {"a zoom by the program", [&] { camera->SetParallelScale(camera->GetParallelScale() * 0.8); }},
        {"a turn by the program", [&] { camera->Azimuth(10); }},
        {"the wheel",
         [&] {
             QWheelEvent wheel(QPointF(50, 50), view3D->vtkWindow1()->mapToGlobal(QPoint(50, 50)), QPoint(),
                               QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(view3D->vtkWindow1(), &wheel);
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        view3D->vtkWindow1DblClick(); // fitted again
        ASSERT_TRUE(view3D->FitFollowsSize());
        c.apply();
        EXPECT_FALSE(view3D->FitFollowsSize());
        const double scale = camera->GetParallelScale();
        double focal[3];
        camera->GetFocalPoint(focal);
        wide = wide == 1500 ? 1200 : 1500;
        resize(wide, 600);
        EXPECT_DOUBLE_EQ(camera->GetParallelScale(), scale);
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(camera->GetFocalPoint()[i], focal[i]);
    }
}

// A repaint draws only what changed; a view hidden while its scene changes
// draws the change, once, when it is shown again (read from the screen).
TEST_F(SessionViewsTest, ViewsDrawOnlyChangesAndAHiddenViewDrawsItsChangeWhenShown)
{
    TPatData* s = Session();
    ViewRenderCounts renders;
    renders.Watch(s);
    auto settle = [&](std::initializer_list<int> drawn) {
        onscreen::WaitUntil(
            [&] {
                for (int type : drawn)
                    if (renders[type] == 0)
                        return false;
                return true;
            },
            10000);
        testpump::PumpEventsFor(300); // time for a second round, should there be one
    };
    const std::vector<int> views = { View3D, UpperOcclusalView, LowerOcclusalView };

    // Repaints of pictures that are current draw nothing.
    s->RenderAllViews();
    s->ReapplyBackgroundColor();
    for (int type : views)
        s->View(type)->vtkWindow1()->update();
    settle({});
    for (int type : views)
        EXPECT_EQ(renders[type], 0) << renders.Text();

    // Hiding the lower model draws the two views that show it, once each.
    s->SetModelVisibility(LowerSlot, false);
    s->ReapplyBackgroundColor();
    settle({ View3D, LowerOcclusalView });
    EXPECT_EQ(renders[View3D], 1) << renders.Text();
    EXPECT_EQ(renders[LowerOcclusalView], 1) << renders.Text();
    EXPECT_EQ(renders[UpperOcclusalView], 0) << renders.Text();
    TChild3D1* lower = s->View(LowerOcclusalView);
    ASSERT_TRUE(onscreen::WaitUntil(
        [&] {
            const QImage image = onscreen::Grab(lower->vtkWindow1());
            return !RegionHasContent(image, Centre(image), qRgb(0, 0, 0));
        },
        10000))
        << "the lower occlusal view still shows its model";

    // Shown again while its view is hidden: nothing is drawn until the view is shown.
    lower->hide();
    renders.Reset();
    s->SetModelVisibility(LowerSlot, true);
    s->ReapplyBackgroundColor();
    settle({ View3D });
    EXPECT_EQ(renders[LowerOcclusalView], 0) << renders.Text();
    lower->show();
    settle({ LowerOcclusalView });
    EXPECT_EQ(renders[LowerOcclusalView], 1) << renders.Text();
    EXPECT_TRUE(onscreen::WaitUntil(
        [&] {
            const QImage image = onscreen::Grab(lower->vtkWindow1());
            return RegionHasContent(image, Centre(image), qRgb(0, 0, 0));
        },
        10000))
        << "the lower occlusal view does not show its model again";
}

// Turning the 3D view with the mouse draws it once per move and once when
// the button is let go; a wheel step draws it once. No other view draws.
TEST_F(SessionViewsTest, EachStepOfTheMouseDrawsTheViewOnce)
{
    TPatData* s = Session();
    testpump::PumpEventsFor(200);
    ViewRenderCounts renders;
    renders.Watch(s);
    QWidget* view = s->View(View3D)->vtkWindow1();
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
        testpump::PumpEventsFor(50);
    };
    send(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(renders[View3D], 0);
    for (int step = 1; step <= 3; ++step) {
        send(QEvent::MouseMove, QPoint(100 + 10 * step, 100 + 5 * step), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(renders[View3D], step);
    }
    send(QEvent::MouseButtonRelease, QPoint(130, 115), Qt::LeftButton, Qt::NoButton);
    testpump::PumpEventsFor(200);
    EXPECT_EQ(renders[View3D], 4);

    renders.Reset();
    QWheelEvent wheel(QPointF(50, 50), view->mapToGlobal(QPoint(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &wheel);
    testpump::PumpEventsFor(200);
    EXPECT_EQ(renders[View3D], 1);
    EXPECT_EQ(renders[UpperOcclusalView] + renders[LowerOcclusalView], 0) << renders.Text();
}

TEST_F(SessionViewsTest, HalfCutDrawsRedSectionsAndRestoresVisibility)
{
    TPatData* s = Session();
    TSeriesData* series = s->CurrentSeries();
    TChild3D1* view3D = s->View(View3D);
    QImage before = Grab(view3D);
    EXPECT_EQ(CountRedPixels(before, Centre(before)), 0);
    const vtkIdType whole = vtkPolyData::SafeDownCast(series->NormalsFilters[UpperSlot]->GetOutputDataObject(0))
                                ->GetNumberOfCells();
    s->SetModelVisibility(LowerSlot, false);

    s->SetHalfCut(false, 1);
    ASSERT_NE(s->HalfPlane(), nullptr);
    EXPECT_DOUBLE_EQ(s->HalfPlane()->GetNormal()[0], 1.0);
    EXPECT_DOUBLE_EQ(s->HalfPlane()->GetOrigin()[0], 0.0);
    for (int slot : { UpperSlot, LowerSlot }) {
        ASSERT_NE(series->ClipFilters[slot], nullptr);
        EXPECT_EQ(series->FilterChains[slot]->IsFilterPresent(series->ClipFilters[slot]), 1);
        ASSERT_NE(series->SectionActors[slot], nullptr);
        ASSERT_NE(series->CapActors[slot], nullptr);
        EXPECT_FALSE(series->CapActors[slot]->GetVisibility());
    }
    series->NormalsFilters[UpperSlot]->Update();
    const vtkIdType cut = vtkPolyData::SafeDownCast(series->NormalsFilters[UpperSlot]->GetOutputDataObject(0))
                              ->GetNumberOfCells();
    EXPECT_LT(cut, whole * 3 / 4);
    EXPECT_GT(cut, 0);
    EXPECT_TRUE(series->ModelActors[UpperSlot]->GetVisibility());
    EXPECT_FALSE(series->ModelActors[LowerSlot]->GetVisibility()); // it was hidden before
    EXPECT_TRUE(series->SectionActors[UpperSlot]->GetVisibility());
    EXPECT_TRUE(view3D->HoldsSessionProp(series->SectionActors[UpperSlot]));
    EXPECT_TRUE(s->View(UpperOcclusalView)->HoldsSessionProp(series->SectionActors[UpperSlot]));
    EXPECT_FALSE(s->View(UpperOcclusalView)->HoldsSessionProp(series->SectionActors[LowerSlot]));

    // The outline is red, seen from the side where the cut shows.
    view3D->ApplyCameraView(10000, 0, 0, 0, 1, 0, false);
    QImage cutImage = Grab(view3D);
    EXPECT_GT(CountRedPixels(cutImage, Centre(cutImage)), 10);

    // The plane tool shows the plane that cuts; a drag that ends moves the cut.
    s->ShowHalfTool(true);
    ASSERT_NE(s->HalfPlaneWidget(), nullptr);
    EXPECT_TRUE(s->HalfPlaneWidget()->GetEnabled());
    auto* representation =
        vtkImplicitPlaneRepresentation::SafeDownCast(s->HalfPlaneWidget()->GetRepresentation());
    ASSERT_NE(representation, nullptr);
    EXPECT_DOUBLE_EQ(representation->GetNormal()[0], 1.0);
    representation->SetNormal(0, 1, 0);
    representation->SetOrigin(0, 8, 0);
    vtkPolyDataAlgorithm* firstClip = series->ClipFilters[UpperSlot];
    s->HalfPlaneWidget()->InvokeEvent(vtkCommand::EndInteractionEvent);
    EXPECT_DOUBLE_EQ(s->HalfPlane()->GetNormal()[1], 1.0);
    EXPECT_DOUBLE_EQ(s->HalfPlane()->GetOrigin()[1], 8.0);
    EXPECT_NE(series->ClipFilters[UpperSlot].Get(), firstClip);
    EXPECT_EQ(series->FilterChains[UpperSlot]->IsFilterPresent(series->ClipFilters[UpperSlot]), 1);
    EXPECT_EQ(series->FilterChains[UpperSlot]->GetNumberOfFilters(), 1u);
    s->ShowHalfTool(false);
    EXPECT_FALSE(s->HalfPlaneWidget()->GetEnabled());

    s->SetHalfCut(true, -1);
    for (int slot : { UpperSlot, LowerSlot }) {
        EXPECT_EQ(series->ClipFilters[slot], nullptr);
        EXPECT_EQ(series->FilterChains[slot]->GetNumberOfFilters(), 0u);
        EXPECT_EQ(series->SectionActors[slot]->GetMapper(), nullptr);
        EXPECT_EQ(series->CapActors[slot]->GetMapper(), nullptr);
        EXPECT_FALSE(series->CapActors[slot]->GetVisibility());
    }
    EXPECT_TRUE(series->ModelActors[UpperSlot]->GetVisibility());
    EXPECT_FALSE(series->SectionActors[UpperSlot]->GetVisibility()); // no outline without a cut
    EXPECT_FALSE(series->ModelActors[LowerSlot]->GetVisibility());
    series->NormalsFilters[UpperSlot]->Update();
    EXPECT_EQ(vtkPolyData::SafeDownCast(series->NormalsFilters[UpperSlot]->GetOutputDataObject(0))->GetNumberOfCells(),
              whole);
    QImage after = Grab(view3D);
    EXPECT_EQ(CountRedPixels(after, Centre(after)), 0);
    // With the cut off, a drag moves only the stored plane.
    s->HalfPlaneWidget()->InvokeEvent(vtkCommand::EndInteractionEvent);
    EXPECT_EQ(series->ClipFilters[UpperSlot], nullptr);
    EXPECT_EQ(series->FilterChains[UpperSlot]->GetNumberOfFilters(), 0u);
    EXPECT_TRUE(RegionHasContent(after, Centre(after), qRgb(0, 0, 0)));
}

// Visible actors of the session's views that draw nothing (no mapper).
int VisibleActorsWithoutMapper(TPatData* s)
{
    int count = 0;
    for (int type = 0; type < ChildViewTypeCount; ++type) {
        TChild3D1* view = s->View(type);
        if (!view)
            continue;
        vtkPropCollection* props = view->Renderer()->GetViewProps();
        props->InitTraversal();
        while (vtkProp* prop = props->GetNextProp()) {
            auto* actor = vtkActor::SafeDownCast(prop);
            if (actor && actor->GetVisibility() && !actor->GetMapper())
                ++count;
        }
    }
    return count;
}

TEST_F(SessionViewsTest, HalfCutSwitchedOffLeavesNothingOfTheCutInTheScene)
{
    TPatData* s = Session();
    TSeriesData* series = s->CurrentSeries();
    s->CapFlag = 1;
    auto cutActors = [series](int slot) { return std::vector<vtkLODActor*> { series->SectionActors[slot],
                                                                          series->CapActors[slot] }; };
    auto expectNoCut = [&](const char* when) {
        SCOPED_TRACE(when);
        for (int slot : { UpperSlot, LowerSlot }) {
            EXPECT_TRUE(series->ModelActors[slot]->GetVisibility()) << slot;
            for (vtkLODActor* actor : cutActors(slot)) {
                ASSERT_NE(actor, nullptr);
                EXPECT_FALSE(actor->GetVisibility()) << slot;
                EXPECT_EQ(actor->GetMapper(), nullptr) << slot;
                for (int type = 0; type < ChildViewTypeCount; ++type)
                    if (TChild3D1* view = s->View(type))
                        if (vtkProp* copy = view->ViewCopyOf(actor)) {
                            EXPECT_FALSE(copy->GetVisibility()) << "slot " << slot << " view " << type;
                        }
            }
        }
        EXPECT_EQ(VisibleActorsWithoutMapper(s), 0);
    };

    s->SetHalfCut(false, 1);
    for (int slot : { UpperSlot, LowerSlot })
        for (vtkLODActor* actor : cutActors(slot)) {
            ASSERT_NE(actor, nullptr);
            EXPECT_TRUE(actor->GetVisibility()) << slot; // the cap flag shows the caps as well
            EXPECT_NE(actor->GetMapper(), nullptr) << slot;
        }

    s->SetHalfCut(true, -1);
    expectNoCut("cut switched off");
    // Hiding and showing a model afterwards brings none of it back.
    for (int slot : { UpperSlot, LowerSlot }) {
        s->SetModelVisibility(slot, false);
        s->SetModelVisibility(slot, true);
    }
    expectNoCut("models hidden and shown again");

    // Switched on again, the outlines and caps come back with their models.
    s->SetHalfCut(false, 1);
    for (int slot : { UpperSlot, LowerSlot })
        for (vtkLODActor* actor : cutActors(slot)) {
            EXPECT_TRUE(actor->GetVisibility()) << slot;
            EXPECT_NE(actor->GetMapper(), nullptr) << slot;
        }
}

// Neutral grey pixels (r = g = b) of a level within [low, high].
int CountGrey(const QImage& image, int low, int high, const QRect& region)
{
    int count = 0;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qGreen(p)) < 3 && std::abs(qGreen(p) - qBlue(p)) < 3 && qRed(p) >= low &&
                qRed(p) <= high)
                ++count;
        }
    return count;
}

TEST_F(SessionViewsTest, GridsShowTheirColoursInEveryView)
{
    TPatData* s = Session();
    TChild3D1* view3D = s->View(View3D);
    TChild3D1* upper = s->View(UpperOcclusalView);
    const QImage plain = GrabVtk(view3D);
    const QRect corner(5, 5, 60, 60); // no model there
    EXPECT_EQ(CountGrey(plain, 8, 255, corner), 0);

    s->ShowGrid(BlackGrid, true);
    EXPECT_EQ(s->CurrentGrid(), BlackGrid);
    ASSERT_NE(s->GridActor(BlackGrid), nullptr);
    EXPECT_TRUE(upper->HoldsSessionProp(s->GridActor(BlackGrid)));
    QImage black = GrabVtk(view3D);
    // Minor lines (100, 100, 100) and major lines (20, 20, 20) in their exact colours.
    EXPECT_GT(CountGrey(black, 100, 100, corner), 200);
    EXPECT_GT(CountGrey(black, 20, 20, corner), 20);
    EXPECT_EQ(CountGrey(black, 101, 255, corner), 0);
    EXPECT_GT(CountGrey(GrabVtk(upper), 100, 100, QRect(5, 5, 60, 60)), 200);

    s->ShowGrid(WhiteGrid, true);
    EXPECT_EQ(s->CurrentGrid(), WhiteGrid);
    EXPECT_TRUE(s->GridActor(BlackGrid)->GetVisibility()); // both stay on
    QImage white = GrabVtk(view3D);
    EXPECT_GT(CountGrey(white, 128, 128, corner), 200); // minor (128, 128, 128)
    EXPECT_GT(CountGrey(white, 255, 255, corner), 20);  // major white

    s->ShowGrid(BlackGrid, false);
    s->ShowGrid(WhiteGrid, false);
    EXPECT_EQ(s->CurrentGrid(), NoGrid);
    QImage off = GrabVtk(view3D);
    EXPECT_EQ(CountGrey(off, 8, 255, corner), 0);

    // A view made later receives the grids of types 0 and 1.
    s->SetViewLayout(TwoViews);
    EXPECT_TRUE(s->View(RightView)->HoldsSessionProp(s->GridActor(WhiteGrid)));

    // The facial grid: centred and scaled to the 3D view's height.
    s->ShowGrid(FacialSymmetryGrid, true);
    const int* size = view3D->RenderWindow()->GetSize();
    const double* position = s->GridActor(FacialSymmetryGrid)->GetPosition();
    EXPECT_DOUBLE_EQ(position[0], size[0] * 0.5);
    EXPECT_DOUBLE_EQ(position[1], size[1] * 0.5);
    EXPECT_NEAR(s->GridTransform(FacialSymmetryGrid)->GetMatrix()->GetElement(1, 1), size[1] * 0.95 * 0.005, 1e-12);
    EXPECT_FALSE(upper->HoldsSessionProp(s->GridActor(FacialSymmetryGrid)));
}

TEST_F(SessionViewsTest, ActivationAndDecorations)
{
    TPatData* s = Session();
    s->ActiveModel = 3;
    s->View(View3D)->FormActivate();
    EXPECT_EQ(s->ActiveModel, 3);
    s->View(LowerOcclusalView)->FormActivate();
    EXPECT_EQ(s->ActiveModel, 1);
    EXPECT_FALSE(s->View(View3D)->IsActiveView());
    EXPECT_EQ(s->ActiveView(), s->View(LowerOcclusalView));
    s->View(UpperOcclusalView)->FormActivate();
    EXPECT_EQ(s->ActiveModel, 0);

    vtkLODActor* axes = s->View(View3D)->AxesActor();
    s->View(View3D)->ShowAxes(true, 3);
    EXPECT_EQ(s->View(View3D)->AxesActor(), axes);
    const int props = s->View(View3D)->Renderer()->GetViewProps()->GetNumberOfItems();
    s->View(View3D)->ShowOrientationMarker();
    EXPECT_EQ(s->View(View3D)->Renderer()->GetViewProps()->GetNumberOfItems(), props);

    // The half tool with every model hidden is enabled without being placed.
    s->SetModelVisibility(UpperSlot, false);
    s->SetModelVisibility(LowerSlot, false);
    s->ShowHalfTool(true);
    EXPECT_TRUE(s->HalfPlaneWidget()->GetEnabled());
    s->ShowHalfTool(false);

    // Full screen: the view moves into a window of its own and back; Escape
    // with Shift held does not leave, plain Escape does.
    TChild3D1* view3D = s->View(View3D);
    QWidget* frame = view3D->vtkWindow1()->parentWidget();
    bool wasFullScreen = false, stayedWithShift = false;
    // Once the view's full screen window runs (or a minute has passed).
    QTimer look;
    look.setInterval(20);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* form = QApplication::activeModalWidget();
        if (!(form && form->isVisible() && view3D->vtkWindow1()->parentWidget() == form) && waited.elapsed() < 60000)
            return;
        look.stop();
        wasFullScreen = view3D->IsFullScreen() && form && view3D->vtkWindow1()->parentWidget() == form;
        QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
        if (form)
            QCoreApplication::sendEvent(form, &shifted);
        stayedWithShift = view3D->IsFullScreen();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        if (form)
            QCoreApplication::sendEvent(form, &escape);
        view3D->CloseFullScreen(); // never left open, whatever happened
    });
    look.start();
    view3D->FullScreenEnterButtonClick();
    EXPECT_TRUE(wasFullScreen);
    EXPECT_TRUE(stayedWithShift);
    EXPECT_FALSE(view3D->IsFullScreen());
    EXPECT_EQ(view3D->vtkWindow1()->parentWidget(), frame);
    ASSERT_NE(view3D->CornerButton(), nullptr);
    EXPECT_EQ(view3D->CornerButton()->toolTip(), "Full Screen");

    // Background colours are 0x00BBGGRR.
    s->SetBackgroundColor(0x00FF0000);
    const double* background = s->View(LeftView) ? nullptr : s->View(View3D)->Renderer()->GetBackground();
    ASSERT_NE(background, nullptr);
    EXPECT_DOUBLE_EQ(background[2], 1.0);
    EXPECT_DOUBLE_EQ(background[0], 0.0);
}

} // namespace
