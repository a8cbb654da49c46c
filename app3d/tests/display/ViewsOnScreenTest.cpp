// The main window on the sample patient as a person sees it: maximised by the
// window manager, buttons clicked with the real pointer, and the views read
// back from the X server.
#include <gtest/gtest.h>

#include <QDir>
#include <QScreen>
#include <QToolButton>

#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/tests/EventPump.h"
#include "AppTestSupport.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/SeriesSave.h"
#include "common/vtkPLYReaderD.h"
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <sys/stat.h>
#include "app3d/tests/ModalScript.h"
#include "app3d/Main.h"
#include "app3d/PatientDirectoryHandle.h"
#include "general/Cx3dtavrimo.h"
#include "platform/tests/OnScreen.h"
#include "session3d/Child3D1.h"
#include "session3d/PatData.h"
#include "session3d/tests/ViewRenderCounts.h"
#include "session3d/tests/WaitForViews.h"

namespace {

// Long enough for a loaded machine, where a software-drawn frame can take many
// seconds; every wait ends as soon as its condition holds.
constexpr int kDrawnWithin = 120000;

using apptest::CountModelPixels;
using apptest::IsModelPixel;

// The pictures of two moments are the same up to a few pixels.
bool SamePicture(const QImage& a, const QImage& b)
{
    return onscreen::CountDifferentPixels(a, b, 8) <= a.width() * a.height() / 500;
}

// Where the models lie in a view's picture on screen, left out the
// orientation marker (bottom left, 5 % by 10 %) and the full-screen button
// (bottom right); onBorder counts model pixels on the picture's edges.
struct ModelPlace {
    QRect models;
    int onBorder = 0;
    int onSides = 0; // of those, on the left and right edges
    std::string Text(const QImage& image) const
    {
        return "models " + std::to_string(models.x()) + "," + std::to_string(models.y()) + " " +
               std::to_string(models.width()) + "x" + std::to_string(models.height()) + " in " +
               std::to_string(image.width()) + "x" + std::to_string(image.height());
    }
};

ModelPlace PlaceOfModels(const QImage& image)
{
    ModelPlace place;
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if ((x < w * 0.05 + 2 && y > h * 0.9 - 2) || (x > w - 26 && y > h - 26))
                continue;
            if (!IsModelPixel(image.pixel(x, y)))
                continue;
            const bool side = x < 2 || x >= w - 2;
            place.onBorder += side || y < 2 || y >= h - 2;
            place.onSides += side;
            place.models |= QRect(x, y, 1, 1);
        }
    return place;
}

// A real scan (STL or PLY) moved so that the centre of its bounds is at (0, y, 0).
vtkSmartPointer<vtkPolyData> RealScan(const std::string& name, double y)
{
    const std::string path = std::string(VLD_TESTDATA_REAL) + "/" + name;
    vtkSmartPointer<vtkPolyData> mesh;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".stl") {
        auto reader = vtkSmartPointer<vtkSTLReader>::New();
        reader->SetFileName(path.c_str());
        reader->Update();
        mesh = reader->GetOutput();
    } else {
        auto reader = vtkSmartPointer<vtkPLYReaderD>::New();
        reader->SetFileName(path.c_str());
        reader->Update();
        mesh = reader->GetOutput();
    }
    double c[3];
    mesh->GetCenter(c);
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Translate(-c[0], y - c[1], -c[2]);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetTransform(transform);
    filter->SetInputData(mesh);
    filter->Update();
    return filter->GetOutput();
}

bool RealScansPresent()
{
    struct stat st {};
    return ::stat((std::string(VLD_TESTDATA_REAL) + "/sjtu-dental/case45_upper.stl").c_str(), &st) == 0 &&
           ::stat((std::string(VLD_TESTDATA_REAL) + "/iosseg/003_L.ply").c_str(), &st) == 0;
}

// A newer series of real scans for the sample patient: a whole arch of
// separate teeth (upper) and an intraoral scan (lower).
void AddRealScanSeries(const std::string& patient)
{
    NewMeshMap meshes;
    meshes[Upper].Mesh = RealScan("sjtu-dental/case45_upper.stl", 8);
    meshes[Lower].Mesh = RealScan("iosseg/003_L.ply", -8);
    MeshCheckMode mode = MeshCheckSkip;
    SaveNewSeries(patient, SeriesInfo("Real scans", platform::EncodeDate(2026, 1, 5)), &meshes, &mode, nullptr);
}

class ViewsOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!apptest::HasDisplay() || !onscreen::CanSendInput())
            GTEST_SKIP() << "needs an X display with OpenGL and xdotool";
        data = std::make_unique<apptest::SampleDataPath>();
    }
    void TearDown() override
    {
        window.reset();
        SetApplicationTitle("");
    }

    // As the start-up does it: the patient is loaded before the window is
    // shown, then the window is maximised. Returns once every view is on
    // screen with its models.
    void OpenMaximised()
    {
        window = std::make_unique<TAPPCalyxa3D>();
        apptest::NullProgress progress;
        window->OpenPatientSession(
            std::make_unique<CX3D::PatientDirectoryHandle>(data->SamplePatient(), true, false), &progress);
        ASSERT_NE(Session(), nullptr);
        startRenders.Watch(Session());
        window->setGeometry(window->screen()->availableGeometry());
        window->showMaximized();
        WaitForSessionViews([this] { return Session(); });
        const bool painted = onscreen::WaitUntil(
            [this] {
                for (TChild3D1* view : ShownViews())
                    if (CountModelPixels(onscreen::Grab(view->vtkWindow1())) < 500)
                        return false;
                return true;
            },
            kDrawnWithin);
        ASSERT_TRUE(painted) << "the views never showed the models on screen";
        ASSERT_TRUE(onscreen::WaitUntilTakesInput(window.get())) << "the window never took input";
        // The pointer rests on the empty part of the button panel.
        park = window->Panel1->mapToGlobal(QPoint(window->Panel1->width() / 2, window->Panel1->height() - 60));
        ASSERT_TRUE(onscreen::MovePointer(park));
    }

    // The window at a size of its own (not maximised), shown with its views.
    void OpenAt(int width, int height)
    {
        window = std::make_unique<TAPPCalyxa3D>();
        apptest::NullProgress progress;
        window->OpenPatientSession(
            std::make_unique<CX3D::PatientDirectoryHandle>(data->SamplePatient(), true, false), &progress);
        ASSERT_NE(Session(), nullptr);
        window->resize(width, height);
        window->move(window->screen()->availableGeometry().topLeft());
        window->show();
        WaitForSessionViews([this] { return Session(); });
        ASSERT_TRUE(onscreen::WaitUntil([&] { return window->size() == QSize(width, height); }, kDrawnWithin))
            << "the window manager changed the window's size";
        ASSERT_TRUE(onscreen::WaitUntilTakesInput(window.get())) << "the window never took input";
        park = window->Panel1->mapToGlobal(QPoint(window->Panel1->width() / 2, window->Panel1->height() - 20));
        ASSERT_TRUE(onscreen::MovePointer(park));
    }

    TPatData* Session() const { return window->CurrentPatData(); }
    std::vector<TChild3D1*> ShownViews() const
    {
        std::vector<TChild3D1*> views;
        for (int type = 0; type < ChildViewTypeCount; ++type)
            if (TChild3D1* view = Session()->View(type); view && view->isVisible())
                views.push_back(view);
        return views;
    }
    QImage OnScreen(int viewType) const { return onscreen::Grab(Session()->View(viewType)->vtkWindow1()); }
    QToolButton* Button(const char* name) const { return window->findChild<QToolButton*>(name); }

    std::unique_ptr<apptest::SampleDataPath> data;
    std::unique_ptr<TAPPCalyxa3D> window;
    QPoint park;
    ViewRenderCounts startRenders; // the views' frames since the window was first shown
};

TEST_F(ViewsOnScreenTest, TheFirstPictureOfTheMaximisedWindowShowsEveryModelWhole)
{
    OpenMaximised();
    ASSERT_TRUE(window->isMaximized());
    const std::vector<TChild3D1*> views = ShownViews();
    ASSERT_EQ(views.size(), 3u);
    // Each view draws once, at the size the window manager gives it, not
    // first at the size the window had before it was maximised.
    testpump::PumpEventsFor(300);
    for (TChild3D1* view : views) {
        EXPECT_EQ(startRenders[view->ViewType()], 1) << startRenders.Text();
    }
    for (TChild3D1* view : views) {
        SCOPED_TRACE(view->Caption().toStdString());
        const QImage image = onscreen::Grab(view->vtkWindow1());
        const ModelPlace place = PlaceOfModels(image);
        EXPECT_EQ(place.onBorder, 0) << place.Text(image);
        // Fitted with a margin, not shrunk to a corner.
        EXPECT_GT(std::max(place.models.width() / double(image.width()),
                           place.models.height() / double(image.height())),
                  0.6);
    }
}

TEST_F(ViewsOnScreenTest, EveryCommandPutsItsPictureOnScreenWithoutFurtherInput)
{
    OpenMaximised();
    // The picture a toggle returns to once it is off again.
    std::map<int, QImage> whole;
    struct Step {
        const char* button;
        std::vector<int> views; // the views whose picture the command changes
        bool returnsToWhole;    // else: the picture changes
        bool marksWhole;        // the pictures after this step are the whole models
    };
    const std::vector<Step> steps = {
        {"BtnRightView", {View3D}, false, false},
        {"BtnFrontView", {View3D}, false, false},
        {"BtnLeftView", {View3D}, false, false},
        {"BtnRearView", {View3D}, false, false},
        {"BtnTopView", {View3D}, false, false},
        {"BtnBottomView", {View3D}, false, false},
        {"BtnFrontView", {View3D}, false, true},
        {"BtnLeftHalf", {View3D}, false, false},
        {"BtnLeftHalf", {View3D}, true, false},
        {"BtnShowHalfTool", {View3D}, false, false},
        {"BtnShowHalfTool", {View3D}, true, false},
        {"BtnUpper", {View3D, UpperOcclusalView}, false, false},
        {"BtnUpper", {View3D, UpperOcclusalView}, true, false},
        {"BtnLower", {View3D, LowerOcclusalView}, false, false},
        {"BtnLower", {View3D, LowerOcclusalView}, true, false},
        {"BtnToggleBlackGrid", {View3D, UpperOcclusalView, LowerOcclusalView}, false, false},
        {"BtnToggleWhiteGrid", {View3D, UpperOcclusalView, LowerOcclusalView}, false, false},
        {"BtnToggleWhiteGrid", {View3D, UpperOcclusalView, LowerOcclusalView}, true, false},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(std::to_string(i) + " " + step.button);
        QToolButton* button = Button(step.button);
        ASSERT_NE(button, nullptr);
        std::map<int, QImage> before;
        for (int type : step.views)
            before[type] = OnScreen(type);
        ASSERT_TRUE(onscreen::Click(button, park));
        const bool shown = onscreen::WaitUntil(
            [&] {
                for (int type : step.views) {
                    const QImage now = OnScreen(type);
                    if (step.returnsToWhole ? !SamePicture(now, whole[type]) : SamePicture(now, before[type]))
                        return false;
                }
                return true;
            },
            kDrawnWithin);
        EXPECT_TRUE(shown) << (step.returnsToWhole ? "the earlier picture did not come back"
                                                   : "the picture on screen did not change");
        // The picture the toggles return to, once the views have finished
        // drawing it (not a first frame of several).
        if (step.marksWhole)
            for (int type : {View3D, UpperOcclusalView, LowerOcclusalView}) {
                whole[type] = onscreen::SettledGrab(Session()->View(type)->vtkWindow1());
                ASSERT_FALSE(whole[type].isNull()) << "the view never held still";
            }
    }
}

// Every command draws each view whose picture it changes exactly once, and
// leaves the others alone: counted at the views' VTK windows while the real
// buttons are clicked.
TEST_F(ViewsOnScreenTest, EveryCommandDrawsEachViewItChangesOnce)
{
    OpenMaximised();
    ViewRenderCounts renders;
    renders.Watch(Session());
    renders.WatchNewViews(); // the views a layout makes, from their first frame
    const std::vector<int> threeViews = {View3D, UpperOcclusalView, LowerOcclusalView};
    const std::vector<int> fiveViews = {View3D, UpperOcclusalView, LowerOcclusalView, RightView, LeftView};
    const struct Step {
        const char* button;
        std::vector<int> drawn; // each once; every other view not at all
    } steps[] = {
        {"BtnRightView", {View3D}},
        {"BtnFrontView", {View3D}},
        {"BtnLeftHalf", threeViews},
        {"BtnLeftHalf", threeViews},
        {"BtnUpper", {View3D, UpperOcclusalView}},
        {"BtnUpper", {View3D, UpperOcclusalView}},
        {"BtnLower", {View3D, LowerOcclusalView}},
        {"BtnLower", {View3D, LowerOcclusalView}},
        {"BtnToggleBlackGrid", threeViews},
        {"BtnToggleBlackGrid", threeViews},
        {"BtnShowHalfTool", threeViews},
        {"BtnShowHalfTool", threeViews},
        {"BtnVLD5ViewA", fiveViews},
        {"BtnVLD5ViewB", fiveViews},
        {"BtnAlignForms2", {View3D, RightView}},
        {"BtnAlignForms", threeViews},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button);
        renders.Reset();
        ASSERT_TRUE(onscreen::Click(Button(step.button), park));
        const bool drawn = onscreen::WaitUntil(
            [&] {
                for (int type : step.drawn)
                    if (renders[type] == 0)
                        return false;
                return true;
            },
            kDrawnWithin);
        EXPECT_TRUE(drawn) << renders.Text();
        // Time for a second round, should there be one.
        testpump::PumpEventsFor(300);
        for (int type = 0; type < ChildViewTypeCount; ++type) {
            const bool changed = std::find(step.drawn.begin(), step.drawn.end(), type) != step.drawn.end();
            EXPECT_EQ(renders[type], changed ? 1 : 0) << TChild3D1::CaptionOf(type).toStdString() << ": "
                                                      << renders.Text();
        }
    }

    // A reload (as after a series choice) draws each view of the new session once.
    SCOPED_TRACE("reload");
    renders.WatchNewViews();
    ASSERT_TRUE(window->ReloadPatient(Session()->PatientDirectory(), Session()->SeriesDate()));
    EXPECT_TRUE(onscreen::WaitUntil(
        [&] { return renders[View3D] > 0 && renders[UpperOcclusalView] > 0 && renders[LowerOcclusalView] > 0; },
        kDrawnWithin))
        << renders.Text();
    testpump::PumpEventsFor(300);
    for (int type : threeViews)
        EXPECT_EQ(renders[type], 1) << TChild3D1::CaptionOf(type).toStdString() << ": " << renders.Text();
}

// The full-screen corner button of a view is on screen: a white square in
// the view window's bottom-right corner.
bool CornerButtonOnScreen(TChild3D1* view)
{
    QToolButton* button = view->CornerButton();
    if (!button || !button->isVisible() || button->geometry().bottomRight() != view->rect().bottomRight())
        return false;
    const QImage image = onscreen::Grab(button);
    int white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            white += image.pixel(x, y) == qRgb(255, 255, 255);
    return white > image.width() * image.height() / 2;
}

// What a camera shows: where it stands and looks, and its zoom.
struct CameraState {
    explicit CameraState(vtkCamera* camera)
    {
        camera->GetPosition(Position);
        camera->GetFocalPoint(Focal);
        camera->GetViewUp(Up);
        Scale = camera->GetParallelScale();
    }
    double Position[3], Focal[3], Up[3], Scale;
};

void ExpectSameCamera(const CameraState& a, const CameraState& b)
{
    const double tolerance = 1e-9 * std::max(1.0, a.Scale);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(a.Position[i], b.Position[i], tolerance * 1000) << "position " << i;
        EXPECT_NEAR(a.Focal[i], b.Focal[i], tolerance) << "focal point " << i;
        EXPECT_NEAR(a.Up[i], b.Up[i], 1e-9) << "view-up " << i;
    }
    EXPECT_NEAR(a.Scale, b.Scale, tolerance) << "zoom";
}

// Every view window has its full-screen button however it was made (at the
// start, by a layout, by a reload), the button shows the view full screen,
// and leaving full screen by Esc or by the exit button gives the view back
// with the camera and the picture it had.
TEST_F(ViewsOnScreenTest, EveryViewGoesFullScreenFromItsCornerAndComesBackAsItWas)
{
    OpenMaximised();
    const std::string patient = Session()->PatientDirectory();
    const platform::TDateTime date = Session()->SeriesDate();
    const struct Case {
        const char* step; // a button of the left panel, "start" or "reload"
        std::vector<std::pair<int, bool>> roundTrips; // view type, left by Esc (else by the exit button)
    } cases[] = {
        {"start", {{View3D, true}, {UpperOcclusalView, false}}},
        {"BtnVLD5ViewA", {{RightView, true}, {LeftView, false}}},
        {"BtnVLD5ViewB", {}},
        {"BtnAlignForms2", {}},
        {"reload", {{View3D, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        if (std::string(c.step) == "reload") {
            ASSERT_TRUE(window->ReloadPatient(patient, date));
        } else if (std::string(c.step) != "start") {
            ASSERT_TRUE(onscreen::Click(Button(c.step), park));
        }
        WaitForSessionViews([this] { return Session(); });
        const std::vector<TChild3D1*> views = ShownViews();
        ASSERT_FALSE(views.empty());
        for (TChild3D1* view : views) {
            EXPECT_TRUE(onscreen::WaitUntil([view] { return CornerButtonOnScreen(view); }, kDrawnWithin))
                << view->Caption().toStdString() << " has no full-screen button on screen";
        }

        for (const auto& [type, byEscape] : c.roundTrips) {
            TChild3D1* view = Session()->View(type);
            ASSERT_NE(view, nullptr);
            SCOPED_TRACE(view->Caption().toStdString() + (byEscape ? " left by Esc" : " left by the exit button"));
            vtkCamera* camera = view->Renderer()->GetActiveCamera();
            // Without its button on screen the view cannot go full screen.
            if (!CornerButtonOnScreen(view))
                continue;
            const CameraState before(camera);
            const bool fitted = view->FitFollowsSize();
            const QImage pictureBefore = onscreen::SettledGrab(view->vtkWindow1());
            bool fullScreen = false, left = false;
            ViewRenderCounts renders;
            renders.Watch(Session());
            int rendersInFullScreen = 0;
            modaltest::OnNextModal([&](QWidget* form) {
                fullScreen = onscreen::WaitUntil(
                    [&] {
                        return view->IsFullScreen() && form->windowHandle() && form->windowHandle()->isExposed() &&
                               view->vtkWindow1()->window() == form &&
                               view->vtkWindow1()->width() >= form->screen()->size().width() - 2;
                    },
                    kDrawnWithin);
                // The full-screen view has drawn its models before it is left.
                onscreen::WaitUntil([&] { return CountModelPixels(onscreen::Grab(view->vtkWindow1())) > 5000; },
                                    kDrawnWithin);
                testpump::PumpEventsFor(300); // time for a second frame, should there be one
                rendersInFullScreen = renders[type];
                renders.Reset();
                if (byEscape) {
                    // Pressed once the full-screen window has the keyboard focus, as a person sees it in front.
                    onscreen::WaitUntil(
                        [form] {
                            form->activateWindow();
                            return form->isActiveWindow();
                        },
                        kDrawnWithin);
                    onscreen::Xdotool({"key", "Escape"});
                } else if (auto* exit = form->findChild<QToolButton*>("FullScreenExitButton")) {
                    onscreen::Click(exit, park);
                }
                left = onscreen::WaitUntil([form] { return !form->isVisible(); }, kDrawnWithin);
                if (!left)
                    view->CloseFullScreen(); // never left open, whatever happened
            });
            ASSERT_TRUE(onscreen::Click(view->CornerButton(), park));
            // The round trip runs inside the full-screen window's modal run.
            ASSERT_TRUE(onscreen::WaitUntil([&] { return left && !view->IsFullScreen(); }, kDrawnWithin))
                << "the corner button did not show the view full screen, or it was not left";
            EXPECT_TRUE(fullScreen) << "the view did not fill the screen";
            // One frame at full screen, one back in the window, and no other view draws.
            testpump::PumpEventsFor(300);
            EXPECT_EQ(rendersInFullScreen, 1);
            for (int other = 0; other < ChildViewTypeCount; ++other) {
                EXPECT_EQ(renders[other], other == type ? 1 : 0) << renders.Text();
            }
            ExpectSameCamera(CameraState(camera), before);
            EXPECT_EQ(view->FitFollowsSize(), fitted);
            const QImage pictureAfter = onscreen::SettledGrab(view->vtkWindow1());
            EXPECT_TRUE(SamePicture(pictureAfter, pictureBefore))
                << onscreen::CountDifferentPixels(pictureAfter, pictureBefore, 8) << " pixels differ";
            EXPECT_TRUE(CornerButtonOnScreen(view));
        }
    }
}

// With the half-plane tool shown, the tool moves into the view a click
// activates; the view it leaves shows its models without it at once.
TEST_F(ViewsOnScreenTest, TheHalfPlaneToolLeavesTheOcclusalViewWhenTheThreeDViewIsClickedAgain)
{
    OpenMaximised();
    TChild3D1* view3D = Session()->View(View3D);
    TChild3D1* upper = Session()->View(UpperOcclusalView);
    ASSERT_TRUE(onscreen::Click(Button("BtnShowHalfTool"), park));
    ASSERT_TRUE(onscreen::WaitUntil([&] { return window->Buttons().HalfToolRaised(); }, kDrawnWithin));
    const QImage upperWithout = onscreen::SettledGrab(upper->vtkWindow1());
    const QImage threeDWith = onscreen::SettledGrab(view3D->vtkWindow1());
    // Clicks near a view's top-left corner, clear of the models and the tool.
    auto clickInto = [&](TChild3D1* view) {
        return onscreen::ClickAt(view->vtkWindow1()->mapToGlobal(QPoint(12, 12)), park);
    };

    ASSERT_TRUE(clickInto(upper));
    EXPECT_TRUE(onscreen::WaitUntil([&] { return !SamePicture(onscreen::Grab(upper->vtkWindow1()), upperWithout); },
                                    kDrawnWithin))
        << "the tool did not come into the occlusal view";
    EXPECT_TRUE(onscreen::WaitUntil(
        [&] { return !SamePicture(onscreen::Grab(view3D->vtkWindow1()), threeDWith); }, kDrawnWithin))
        << "the tool did not leave the 3D view";

    ASSERT_TRUE(clickInto(view3D));
    // A view that does not come back as it was is kept for a look: what it
    // shows and what it showed before, in the temporary folder.
    QImage shown;
    auto kept = [&](const char* name, const QImage& before) {
        const QString base = QDir::temp().filePath(QString("vld-half-tool-%1-%2").arg(::getpid()).arg(name));
        shown.save(base + "-shown.png");
        before.save(base + "-before.png");
        return std::to_string(onscreen::CountDifferentPixels(shown, before, 8)) + " pixels differ; see " +
               base.toStdString() + "-shown.png and -before.png";
    };
    EXPECT_TRUE(onscreen::WaitUntil(
        [&] { return SamePicture(shown = onscreen::Grab(upper->vtkWindow1()), upperWithout); }, kDrawnWithin))
        << "the occlusal view still shows the tool: " << kept("occlusal", upperWithout);
    EXPECT_TRUE(onscreen::WaitUntil(
        [&] { return SamePicture(shown = onscreen::Grab(view3D->vtkWindow1()), threeDWith); }, kDrawnWithin))
        << "the 3D view does not show the tool again: " << kept("3d", threeDWith);
}

// Opening the Tools window over the main window leaves what the views show
// around it as it was: every pixel of the views outside the Tools window
// (and its frame) is the same before and while Tools is open.
TEST_F(ViewsOnScreenTest, OpeningToolsLeavesTheViewsAroundItAsTheyWere)
{
    if (RealScansPresent())
        AddRealScanSeries(data->SamplePatient());
    OpenMaximised();
    std::map<int, QImage> before;
    for (TChild3D1* view : ShownViews())
        before[view->ViewType()] = onscreen::SettledGrab(view->vtkWindow1());
    ViewRenderCounts renders;
    renders.Watch(Session());
    bool compared = false;
    modaltest::OnNextModal([&](QWidget* tools) {
        const bool shown = onscreen::WaitUntil(
            [&] {
                auto* preview = tools->findChild<QWidget*>("vtkWindow1");
                return tools->windowHandle() && tools->windowHandle()->isExposed() && preview &&
                       CountModelPixels(onscreen::Grab(preview)) > 2000;
            },
            kDrawnWithin);
        EXPECT_TRUE(shown) << "the Tools window never showed its preview";
        // Until the window manager has said how wide its frame is, the
        // window's frame geometry leaves out the title bar over the views.
        EXPECT_TRUE(onscreen::WaitUntil([&] { return tools->frameGeometry().top() < tools->geometry().top(); },
                                        kDrawnWithin))
            << "the Tools window never got its frame";
        testpump::PumpEventsFor(500);
        // The window and its frame, with a margin for the window manager's border.
        const QRect covered = tools->frameGeometry().adjusted(-4, -4, 4, 4);
        for (TChild3D1* view : ShownViews()) {
            SCOPED_TRACE(view->Caption().toStdString());
            const QRect onScreen = onscreen::ScreenRect(view->vtkWindow1());
            const QImage now = onscreen::SettledGrab(view->vtkWindow1());
            const QImage& was = before[view->ViewType()];
            ASSERT_EQ(now.size(), was.size());
            int differ = 0, outside = 0;
            for (int y = 0; y < now.height(); ++y)
                for (int x = 0; x < now.width(); ++x) {
                    if (covered.contains(onScreen.topLeft() + QPoint(x, y)))
                        continue;
                    ++outside;
                    const QRgb a = now.pixel(x, y), b = was.pixel(x, y);
                    differ += std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 ||
                              std::abs(qBlue(a) - qBlue(b)) > 8;
                }
            EXPECT_EQ(differ, 0) << differ << " of " << outside << " pixels outside Tools changed";
        }
        for (int type = 0; type < ChildViewTypeCount; ++type)
            EXPECT_EQ(renders[type], 0) << renders.Text();
        compared = true;
        tools->close();
    });
    ASSERT_TRUE(onscreen::Click(Button("ToolButton5"), park));
    ASSERT_TRUE(onscreen::WaitUntil([&] { return compared && !QApplication::activeModalWidget(); }, kDrawnWithin));
}

// A camera nobody has moved shows the whole models in its view's width as
// well as its height: in every layout, after the camera buttons, and in
// small windows, no model pixel touches a view's edge.
TEST_F(ViewsOnScreenTest, AFittedCameraShowsTheWholeModelsInEveryLayoutAndWindowSize)
{
    const QSize sizes[] = {{0, 0}, {1000, 700}, {640, 480}}; // 0: maximised
    const char* const steps[] = {"start",        "BtnAlignForms2", "BtnFrontView", "BtnTopView",
                                 "BtnAlignForms", "BtnFrontView",  "BtnVLD5ViewA", "BtnVLD5ViewB",
                                 "BtnAlignForms2"};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(size.isEmpty() ? std::string("maximised")
                                    : std::to_string(size.width()) + "x" + std::to_string(size.height()));
        if (size.isEmpty()) {
            OpenMaximised();
        } else {
            OpenAt(size.width(), size.height());
        }
        if (HasFatalFailure())
            return;
        for (const char* step : steps) {
            SCOPED_TRACE(step);
            if (std::string(step) != "start") {
                ASSERT_TRUE(onscreen::Click(Button(step), park));
            }
            WaitForSessionViews([this] { return Session(); });
            for (TChild3D1* view : ShownViews()) {
                SCOPED_TRACE(view->Caption().toStdString());
                EXPECT_TRUE(view->FitFollowsSize());
                QImage image;
                onscreen::WaitUntil(
                    [&] {
                        image = onscreen::SettledGrab(view->vtkWindow1());
                        return CountModelPixels(image) > 500;
                    },
                    kDrawnWithin);
                const ModelPlace place = PlaceOfModels(image);
                EXPECT_EQ(place.onSides, 0) << place.Text(image);
                EXPECT_EQ(place.onBorder, 0) << place.Text(image);
            }
        }
        window.reset();
    }
}

// Pixels of the orientation marker's cube (its faces red, green and blue,
// its edges light cyan) in the bottom-left corner of a view's picture.
int MarkerPixels(const QImage& image)
{
    const int w = image.width() / 10 + 4, h = image.height() / 7 + 4;
    int count = 0;
    for (int y = image.height() - h; y < image.height(); ++y)
        for (int x = 0; x < w; ++x)
            count += IsModelPixel(image.pixel(x, y));
    return count;
}

// VTK's own keys in the 3D view ("3" stereo on and off, "w" wireframe and
// "s" surface, "i" that switches widgets off) leave the orientation marker on
// screen, wherever the pointer is when they are typed; whatever the keys
// left changed, a double-click brings the view back whole.
TEST_F(ViewsOnScreenTest, VtkKeysLeaveTheOrientationMarkerOnScreen)
{
    OpenMaximised();
    TChild3D1* view3D = Session()->View(View3D);
    QWidget* view = view3D->vtkWindow1();
    const QImage start = onscreen::SettledGrab(view);
    const int marker = MarkerPixels(start);
    ASSERT_GT(marker, 20) << "no orientation marker at the start";
    const struct {
        const char* where;
        QPoint at; // in the view
        std::vector<const char*> keys;
    } cases[] = {
        {"pointer in the middle", QPoint(view->width() / 2, view->height() / 2), {"3", "3", "w", "s"}},
        {"pointer on the marker", QPoint(view->width() / 40, view->height() - view->height() / 20),
         {"3", "3", "w", "s"}},
        {"pointer near the top left", QPoint(10, 10), {"3", "3", "w", "s"}},
        {"i", QPoint(view->width() / 2, view->height() / 2), {"i", "s"}},
        {"i twice", QPoint(view->width() / 2, view->height() / 2), {"i", "i", "s"}},
        {"left in stereo and wire frames", QPoint(view->width() / 2, view->height() / 2), {"3", "w", "i"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const QPoint at = view->mapToGlobal(c.at);
        ASSERT_TRUE(onscreen::Xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}));
        testpump::PumpEventsFor(200);
        view->setFocus();
        for (const char* key : c.keys) {
            ASSERT_TRUE(onscreen::Xdotool({"key", key}));
            testpump::PumpEventsFor(300);
        }
        ASSERT_TRUE(onscreen::MovePointer(park));
        const QImage after = onscreen::SettledGrab(view);
        EXPECT_GT(MarkerPixels(after), marker / 2) << "the marker is gone";
        EXPECT_TRUE(view3D->OrientationMarker()->GetEnabled());
        EXPECT_GT(CountModelPixels(after), 5000);
        // A double-click gives the view back as it was at the start.
        const QPoint middle = view->mapToGlobal(QPoint(view->width() / 2, view->height() / 8));
        ASSERT_TRUE(onscreen::ClickAt(middle, park, 2));
        EXPECT_TRUE(onscreen::WaitUntil([&] { return SamePicture(onscreen::SettledGrab(view), start); }, kDrawnWithin))
            << "the double-click did not bring the view back";
        EXPECT_FALSE(view3D->RenderWindow()->GetStereoRender());
    }
}

} // namespace
