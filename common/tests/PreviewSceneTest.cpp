/*
 * Tests the preview look. SetupPreviewLights places lights on a renderer according to a mode and
 * replaces the earlier ones. Further tests cover the actor material and colour setters, and
 * SetupPreviewWindow on a real Qt widget holding a VTK view. The first two tests read back object
 * settings. The render test draws a finely divided sphere, grabs the framebuffer and compares the
 * mean grey of small patches to tell where the light comes from. PreviewView keeps one window,
 * interactor and widget across draws, so each Draw applies the setup again to the same renderer.
 * The render test is skipped when there is no X display.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QVTKOpenGLNativeWidget.h>
#include <QWheelEvent>

#include <cmath>
#include <vector>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkLODActor.h>
#include <vtkLight.h>
#include <vtkLightCollection.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkSphereSource.h>

#include "platform/tests/EventPump.h"
#include "PreviewScene.h"
#include "QtApp.h"
#include "WheelStepFilter.h"
#include "graphics/vtkZELRenderWindowInteractor.h"
#include "vtkInteractorStyleCX3D.h"

namespace {

// Collects the lights in traversal order, so tests can index them as left, centre and right.
std::vector<vtkLight*> Lights(vtkRenderer* renderer)
{
    std::vector<vtkLight*> lights;
    vtkLightCollection* all = renderer->GetLights();
    all->InitTraversal();
    while (vtkLight* light = all->GetNextItem())
        lights.push_back(light);
    return lights;
}

TEST(PreviewSceneTest, LightModes)
{
    vtkNew<vtkRenderer> renderer;
    // Arguments as used throughout: renderer, intensity, mode, elevation, azimuth.
    SetupPreviewLights(renderer, 2.0, 0, 10, -15);
    SetupPreviewLights(renderer, 1.0, 0, 10, -15); // the second call's lights only
    std::vector<vtkLight*> lights = Lights(renderer);
    // Three, not six: the second call removed the lights of the first.
    ASSERT_EQ(lights.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(lights[i]->GetPosition()[0], i - 1.0);
        EXPECT_DOUBLE_EQ(lights[i]->GetPosition()[1], 0.0);
        EXPECT_DOUBLE_EQ(lights[i]->GetPosition()[2], 2.0 / 3.0);
        EXPECT_DOUBLE_EQ(lights[i]->GetIntensity(), 0.4);
        EXPECT_DOUBLE_EQ(lights[i]->GetConeAngle(), 180.0);
        EXPECT_TRUE(lights[i]->LightTypeIsCameraLight());
    }
    EXPECT_DOUBLE_EQ(renderer->GetAmbient()[0], 1.0);

    struct Case {
        int mode;
        double intensity, ambient;
    };
    // Modes 7 and -1 give the same result as mode 1, and mode 2 multiplies the intensity by 1.3
    // and sets the ambient to 0.5. With elevation and azimuth both 0, the single light lies along
    // the view axis at (0, 0, 1).
    for (const Case& c : { Case { 1, 0.8, 1.0 }, Case { 2, 0.8 * 1.3, 0.5 }, Case { 7, 0.8, 1.0 },
                           Case { -1, 0.8, 1.0 } }) {
        SetupPreviewLights(renderer, 0.8, c.mode, 0, 0);
        lights = Lights(renderer);
        ASSERT_EQ(lights.size(), 1u) << c.mode;
        EXPECT_NEAR(lights[0]->GetPosition()[0], 0.0, 1e-12);
        EXPECT_NEAR(lights[0]->GetPosition()[1], 0.0, 1e-12);
        EXPECT_NEAR(lights[0]->GetPosition()[2], 1.0, 1e-12);
        EXPECT_DOUBLE_EQ(lights[0]->GetIntensity(), c.intensity) << c.mode;
        // Not positional, so the light is directional.
        EXPECT_FALSE(lights[0]->GetPositional());
        EXPECT_DOUBLE_EQ(renderer->GetAmbient()[1], c.ambient) << c.mode;
    }
    SetupPreviewLights(renderer, 1.0, 1, 90, 0); // straight above the model
    EXPECT_NEAR(Lights(renderer)[0]->GetPosition()[1], 1.0, 1e-12);
    // A null renderer has to be tolerated; the same holds for the null calls at the end of the
    // next test.
    SetupPreviewLights(nullptr, 1.0, 0, 0, 0);
}

TEST(PreviewSceneTest, MaterialAndColours)
{
    vtkNew<vtkActor> actor;
    SetActorMaterial(actor);
    vtkProperty* p = actor->GetProperty();
    EXPECT_DOUBLE_EQ(p->GetSpecular(), 0.0);
    EXPECT_DOUBLE_EQ(p->GetDiffuse(), 0.7);
    EXPECT_DOUBLE_EQ(p->GetAmbient(), 0.3);
    EXPECT_EQ(p->GetInterpolation(), VTK_PHONG);
    EXPECT_DOUBLE_EQ(p->GetDiffuseColor()[0], 0.725);
    EXPECT_DOUBLE_EQ(p->GetAmbientColor()[2], 0.725);

    vtkNew<vtkLODActor> lod;
    lod->SetNumberOfCloudPoints(7);
    SetActorMaterial(lod);
    // SetActorMaterial also sets a LOD actor's cloud-point count, replacing the 7 set above.
    EXPECT_EQ(lod->GetNumberOfCloudPoints(), 40000);

    SetHighlightColor(actor);
    EXPECT_DOUBLE_EQ(p->GetDiffuseColor()[0], 0.3);
    EXPECT_DOUBLE_EQ(p->GetDiffuseColor()[1], 0.6);
    EXPECT_DOUBLE_EQ(p->GetAmbientColor()[2], 0.9);
    // ModelGreyLevel is a global read by SetModelColor; it is saved and restored so that later
    // tests see the original value.
    const double saved = ModelGreyLevel;
    ModelGreyLevel = 0.73;
    SetModelColor(actor);
    EXPECT_DOUBLE_EQ(p->GetDiffuseColor()[1], 0.73);
    EXPECT_DOUBLE_EQ(p->GetAmbientColor()[0], 0.73);
    ModelGreyLevel = saved;
    SetActorMaterial(nullptr);
    SetModelColor(nullptr);
    SetHighlightColor(nullptr);
}

// A sphere in the preview scene of a VTK view inside a Qt window.
class PreviewView {
public:
    PreviewView()
    {
        window_->SetInteractor(interactor_);
        widget_.setRenderWindow(window_);
        widget_.resize(120, 120);
        // 64 steps in both angles make the sphere smooth enough for patch brightness to change
        // gradually across it.
        sphere_->SetThetaResolution(64);
        sphere_->SetPhiResolution(64);
        mapper_->SetInputConnection(sphere_->GetOutputPort());
        actor_->SetMapper(mapper_);
        SetActorMaterial(actor_);
    }
    // Sets the scene up and draws it; the image as the window shows it.
    QImage Draw(double intensity, int mode, double elevation, double azimuth, double turn = 0)
    {
        SetupPreviewWindow(&widget_, intensity, mode, elevation, azimuth);
        vtkRenderer* renderer = Renderer();
        renderer->SetBackground(0, 0, 0);
        // Draw runs once per case on the same renderer; the HasViewProp guard keeps the sphere
        // actor from being added twice.
        if (!renderer->HasViewProp(actor_))
            renderer->AddActor(actor_);
        // The camera is put back to look down -z with y up on every draw, so image left/right and
        // top/bottom match the light's azimuth and elevation. ResetCamera then fits the sphere,
        // Azimuth turns the camera around it, and the clipping range is refit for the new
        // position.
        renderer->GetActiveCamera()->SetPosition(0, 0, 1);
        renderer->GetActiveCamera()->SetFocalPoint(0, 0, 0);
        renderer->GetActiveCamera()->SetViewUp(0, 1, 0);
        renderer->ResetCamera();
        renderer->GetActiveCamera()->Azimuth(turn); // the model seen from another side
        renderer->ResetCameraClippingRange();
        widget_.show();
        QElapsedTimer timer;
        timer.start();
        // Showing the widget does not create its OpenGL context at once, so Qt events are pumped
        // for up to 5 seconds until it is valid.
        while (!widget_.isValid() && timer.elapsed() < 5000)
            testpump::PumpEvents();
        window_->Render(); // the widget shows its last frame until the window renders again
        // Converted to RGB32 so that pixel() and qGray read every grab in the same way.
        return widget_.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }
    vtkRenderer* Renderer() { return window_->GetRenderers()->GetFirstRenderer(); }
    QVTKOpenGLNativeWidget& Widget() { return widget_; }

private:
    vtkNew<vtkGenericOpenGLRenderWindow> window_;
    vtkNew<vtkZELRenderWindowInteractor> interactor_;
    QVTKOpenGLNativeWidget widget_;
    vtkNew<vtkSphereSource> sphere_;
    vtkNew<vtkPolyDataMapper> mapper_;
    vtkNew<vtkActor> actor_;
};

// Mean grey of a small patch around (fx, fy), given as fractions of the image.
double Patch(const QImage& image, double fx, double fy)
{
    // The patch covers 5 by 5 pixels around the centre, so n is always 25. For example, fx 0.3 on
    // an image 120 wide gives cx 36 and columns 34 to 38.
    const int cx = static_cast<int>(fx * image.width()), cy = static_cast<int>(fy * image.height());
    double sum = 0;
    int n = 0;
    for (int y = cy - 2; y <= cy + 2; ++y)
        for (int x = cx - 2; x <= cx + 2; ++x) {
            sum += qGray(image.pixel(x, y));
            ++n;
        }
    return sum / n;
}

TEST(PreviewSceneRenderTest, TheModelIsDrawnWithThePreviewLights)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    PreviewView view;

    QImage image = view.Draw(1.0, 0, 10, -15);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(view.Renderer()->GetLights()->GetNumberOfItems(), 3);
    // After the preview setup the camera uses parallel projection, the interactor carries the CX3D
    // style, and the widget has a WheelStepFilter child.
    EXPECT_TRUE(view.Renderer()->GetActiveCamera()->GetParallelProjection());
    EXPECT_NE(vtkInteractorStyleCX3D::SafeDownCast(view.Widget().renderWindow()->GetInteractor()->GetInteractorStyle()),
              nullptr);
    EXPECT_NE(view.Widget().findChild<WheelStepFilter*>(), nullptr);
    // The grey model on black: the corner is background, the centre lit and grey.
    EXPECT_EQ(qGray(image.pixel(2, 2)), 0);
    const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
    EXPECT_GT(qGray(centre), 100);
    EXPECT_NEAR(qRed(centre), qBlue(centre), 2);
    // Left, centre and right lights: lit evenly from both sides.
    const double left0 = Patch(image, 0.3, 0.5), right0 = Patch(image, 0.7, 0.5);
    // 6 grey levels of slack allow for the small asymmetry of a rendered sphere.
    EXPECT_NEAR(left0, right0, 6.0);
    const double centre0 = Patch(image, 0.5, 0.5);

    // Half the intensity draws a darker model.
    image = view.Draw(0.5, 0, 10, -15);
    EXPECT_LT(Patch(image, 0.5, 0.5), centre0 - 20);

    // One light from the right (azimuth 60) and from the left (-60).
    image = view.Draw(1.0, 1, 0, 60);
    EXPECT_EQ(view.Renderer()->GetLights()->GetNumberOfItems(), 1);
    // A 40-level margin separates the lit side from the shaded one in each single-light case.
    EXPECT_GT(Patch(image, 0.7, 0.5), Patch(image, 0.3, 0.5) + 40);
    image = view.Draw(1.0, 1, 0, -60);
    EXPECT_GT(Patch(image, 0.3, 0.5), Patch(image, 0.7, 0.5) + 40);
    // From above: the top is brighter (image rows run downwards).
    image = view.Draw(1.0, 2, 60, 0);
    EXPECT_GT(Patch(image, 0.5, 0.3), Patch(image, 0.5, 0.7) + 40);

    // The lights turn with the camera: seen from another side the light still comes from the right.
    image = view.Draw(1.0, 1, 0, 60, 90);
    EXPECT_GT(Patch(image, 0.7, 0.5), Patch(image, 0.3, 0.5) + 40);

    // The view zooms by the exact wheel travel: a quarter notch forward.
    vtkCamera* camera = view.Renderer()->GetActiveCamera();
    const double scale = camera->GetParallelScale();
    // An angle delta of 30 is a quarter of Qt's 120-unit notch. The expected scale is the old one
    // times 1.1 to the power 0.5, so partial notches are not rounded.
    QWheelEvent wheel(QPointF(60, 60), view.Widget().mapToGlobal(QPoint(60, 60)), QPoint(), QPoint(0, 30),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view.Widget(), &wheel);
    EXPECT_NEAR(camera->GetParallelScale(), scale * std::pow(1.1, 0.5), 1e-9);
}

} // namespace
