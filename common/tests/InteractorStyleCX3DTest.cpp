/*
 * Tests the wheel filter and the camera style on a view that is never drawn. View wires a window,
 * renderer, interactor and style together and sends QWheelEvents straight to
 * WheelStepFilter::eventFilter. Mouse and button events go through the interactor. From the cases,
 * each 120 units of wheel travel multiply by 1.1 raised to minus twice the notches, a tenth of
 * that with Control. The parallel scale or the perspective distance is divided by this factor. The
 * tests also cover event swallowing after a wheel step, button states, pan mode and the style's
 * setters.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <QWheelEvent>

#include <cmath>
#include <sstream>

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkNew.h>
#include <vtkRenderer.h>

#include "WheelStepFilter.h"
#include "graphics/vtkZELRenderWindowInteractor.h"
#include "vtkInteractorStyleCX3D.h"

namespace {

// A view that is never drawn: a window of 200 x 200 with one renderer, our
// interactor and the style; the camera looks down -z at the origin.
struct View {
    vtkNew<vtkGenericOpenGLRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    vtkNew<vtkZELRenderWindowInteractor> interactor;
    vtkNew<vtkInteractorStyleCX3D> style;
    QObject widget; // what the wheel filter watches
    // Members are built in declaration order, so interactor already exists when the filter is
    // given it.
    WheelStepFilter filter { interactor, nullptr };

    explicit View(bool parallel = true)
    {
        window->SetSize(200, 200);
        window->AddRenderer(renderer);
        interactor->SetRenderWindow(window);
        interactor->SetSize(200, 200);
        // Rendering off keeps the window from drawing. The interactor's Render still fires
        // RenderEvent, which AWheelStepRendersOnce counts.
        interactor->EnableRenderOff();
        interactor->Enable();
        interactor->SetInteractorStyle(style);
        vtkCamera* camera = Camera();
        camera->SetPosition(0, 0, 10);
        camera->SetFocalPoint(0, 0, 0);
        camera->SetViewUp(0, 1, 0);
        camera->SetParallelProjection(parallel);
        camera->SetParallelScale(10);
        camera->SetClippingRange(1, 100);
    }
    vtkCamera* Camera() { return renderer->GetActiveCamera(); }

    bool Wheel(int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWheelEvent event(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        return filter.eventFilter(&widget, &event);
    }
    void Move(int x, int y)
    {
        // y is given from the top, Qt's way, and flipped to VTK's bottom-up rows.
        interactor->SetEventInformationFlipY(x, y);
        interactor->MouseMoveEvent();
    }
    void Press(void (vtkRenderWindowInteractor::*event)(), int x = 100, int y = 100, int repeat = 0)
    {
        // The repeat count marks a double click when it is 1, which ButtonRules uses.
        interactor->SetEventInformationFlipY(x, y, 0, 0, 0, repeat);
        (interactor.Get()->*event)();
    }
    double Distance() { return Camera()->GetDistance(); }
};

bool SamePosition(vtkCamera* camera, const double (&before)[3])
{
    const double* now = camera->GetPosition();
    return std::abs(now[0] - before[0]) < 1e-9 && std::abs(now[1] - before[1]) < 1e-9 &&
           std::abs(now[2] - before[2]) < 1e-9;
}

// For -40, the travel is 40/120 = 1/3 notch, giving a factor of 1.1^(2/3) ≈ 1.0656, so the scale
// goes from 10 to about 9.38. Forward travel gives a factor below 1, so the scale grows and the
// view moves away.
TEST(InteractorStyleCX3DTest, WheelZoomFollowsTheExactWheelTravel)
{
    struct Case {
        int delta;
        Qt::KeyboardModifiers modifiers;
        double factor; // the dolly factor: the parallel scale is divided by it
    };
    const Case cases[] = {
        { 120, Qt::NoModifier, std::pow(1.1, -2.0) }, // forward: away from the model
        { -120, Qt::NoModifier, 1.21 },
        { 240, Qt::NoModifier, std::pow(1.1, -4.0) },
        { 15, Qt::NoModifier, std::pow(1.1, -0.25) }, // an eighth of a notch, not a whole one
        { -40, Qt::NoModifier, std::pow(1.1, 2.0 / 3.0) },
        { 120, Qt::ControlModifier, std::pow(1.1, -0.2) }, // ten times finer
        { -120, Qt::ControlModifier | Qt::ShiftModifier, std::pow(1.1, 0.2) },
    };
    for (const Case& c : cases) {
        View view;
        // The filter consumes every wheel event it handles, and the style's motion factor is left
        // at the notch count.
        EXPECT_TRUE(view.Wheel(c.delta, c.modifiers));
        EXPECT_NEAR(view.Camera()->GetParallelScale(), 10.0 / c.factor, 1e-9) << c.delta;
        EXPECT_NEAR(view.style->GetMouseWheelMotionFactor(), std::abs(c.delta) / 120.0, 1e-12);
        // The parallel camera keeps its clipping range.
        EXPECT_DOUBLE_EQ(view.Camera()->GetClippingRange()[0], 1.0);
    }
    // The documented figures.
    EXPECT_NEAR(std::pow(1.1, -2.0), 0.8264, 1e-4);
    EXPECT_NEAR(std::pow(1.1, -0.2), 0.9811, 1e-4);
    EXPECT_NEAR(std::pow(1.1, 0.2), 1.0192, 1e-4);
}

// A wheel step asks for one frame, drawn at the still update rate.
TEST(InteractorStyleCX3DTest, AWheelStepRendersOnce)
{
    // One wheel step must give exactly one RenderEvent, counted through an observer on the
    // interactor.
    View view;
    int renders = 0;
    vtkNew<vtkCallbackCommand> count;
    count->SetClientData(&renders);
    count->SetCallback([](vtkObject*, unsigned long, void* n, void*) { ++*static_cast<int*>(n); });
    view.interactor->AddObserver(vtkCommand::RenderEvent, count);
    for (int delta : { 120, -120, 240 }) {
        renders = 0;
        view.Wheel(delta);
        EXPECT_EQ(renders, 1) << delta;
    }
}

TEST(InteractorStyleCX3DTest, PerspectiveWheelDolliesTheCamera)
{
    // Backward -120 divides the distance by 1.21, to about 8.264. A Control-forward step then
    // divides by 1.1^-0.2 ≈ 0.9811, which moves the camera back to about 8.423.
    View view(false);
    view.Wheel(-120); // backward: closer
    EXPECT_NEAR(view.Distance(), 10.0 / 1.21, 1e-9);
    view.Wheel(120, Qt::ControlModifier);
    EXPECT_NEAR(view.Distance(), 10.0 / 1.21 / std::pow(1.1, -0.2), 1e-9);
}

TEST(InteractorStyleCX3DTest, WheelEventsThatCarryNoTravelOrNoRenderer)
{
    View view;
    // A zero delta (a scroll phase) is taken but moves nothing.
    EXPECT_TRUE(view.Wheel(0));
    EXPECT_DOUBLE_EQ(view.Camera()->GetParallelScale(), 10.0);
    // Zero notches through the interactor: the dolly still runs with factor 1.
    view.interactor->WheelNotches = 0.0;
    view.interactor->MouseWheelForwardEvent();
    EXPECT_DOUBLE_EQ(view.Camera()->GetParallelScale(), 10.0);

    // Non-wheel events pass; an interactor of another class is left to VTK's adapter.
    QEvent other(QEvent::MouseMove);
    EXPECT_FALSE(view.filter.eventFilter(&view.widget, &other));
    vtkNew<vtkGenericRenderWindowInteractor> plain;
    plain->Enable();
    // The filter only handles our own interactor class, and returns false for any other.
    WheelStepFilter foreign(plain, nullptr);
    QWheelEvent wheel(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    EXPECT_FALSE(foreign.eventFilter(&view.widget, &wheel));

    // Such an interactor counts one notch per event.
    vtkNew<vtkInteractorStyleCX3D> style;
    // The plain interactor shares view.window, so its style moves the view's own camera. A
    // backward event counts as one notch and gives 10 / 1.21.
    plain->SetRenderWindow(view.window);
    plain->SetInteractorStyle(style);
    plain->EnableRenderOff();
    plain->MouseWheelBackwardEvent();
    EXPECT_DOUBLE_EQ(style->GetMouseWheelMotionFactor(), 1.0);
    EXPECT_NEAR(view.Camera()->GetParallelScale(), 10.0 / 1.21, 1e-9);
}

// After a wheel step, exactly one move is dropped even while a rotation is under way. The second
// move rotates.
TEST(InteractorStyleCX3DTest, AWheelEventSwallowsExactlyTheNextMove)
{
    View view;
    view.Press(&vtkRenderWindowInteractor::LeftButtonPressEvent);
    double before[3];
    view.Camera()->GetPosition(before);
    view.Wheel(120);
    view.Move(130, 100); // swallowed, though a rotation is running
    EXPECT_TRUE(SamePosition(view.Camera(), before));
    view.Move(160, 100);
    EXPECT_FALSE(SamePosition(view.Camera(), before));
}

TEST(InteractorStyleCX3DTest, AWheelDuringAPanEndsThePan)
{
    // A wheel step returns the style to VTKIS_NONE, so the moves after it do not pan.
    View view;
    view.Press(&vtkRenderWindowInteractor::MiddleButtonPressEvent);
    EXPECT_EQ(view.style->GetState(), VTKIS_PAN);
    view.Wheel(120);
    EXPECT_EQ(view.style->GetState(), VTKIS_NONE);
    double before[3];
    view.Camera()->GetPosition(before);
    view.Move(150, 150);
    view.Move(180, 180);
    EXPECT_TRUE(SamePosition(view.Camera(), before));
}

// Repeat 1 marks a double click, so no state starts. The right button starts nothing and leaves
// the camera as it was. Pan mode turns the left button into a pan, and without it the left button
// rotates.
TEST(InteractorStyleCX3DTest, ButtonRules)
{
    {
        View view; // a double click neither rotates nor pans
        view.Press(&vtkRenderWindowInteractor::LeftButtonPressEvent, 100, 100, 1);
        EXPECT_EQ(view.style->GetState(), VTKIS_NONE);
    }
    {
        View view; // the right button does nothing
        view.Press(&vtkRenderWindowInteractor::RightButtonPressEvent);
        EXPECT_EQ(view.style->GetState(), VTKIS_NONE);
        double before[3];
        view.Camera()->GetPosition(before);
        view.Move(100, 150);
        view.Press(&vtkRenderWindowInteractor::RightButtonReleaseEvent);
        EXPECT_TRUE(SamePosition(view.Camera(), before));
        EXPECT_DOUBLE_EQ(view.Camera()->GetParallelScale(), 10.0);
    }
    {
        View view; // in pan mode the left button pans: the focal point moves
        view.style->PanModeOn();
        view.Press(&vtkRenderWindowInteractor::LeftButtonPressEvent);
        EXPECT_EQ(view.style->GetState(), VTKIS_PAN);
        view.Move(150, 100);
        EXPECT_NE(view.Camera()->GetFocalPoint()[0], 0.0);
        view.Press(&vtkRenderWindowInteractor::LeftButtonReleaseEvent, 150, 100);
        EXPECT_EQ(view.style->GetState(), VTKIS_NONE);
    }
    {
        View view; // without pan mode the left button rotates
        view.Press(&vtkRenderWindowInteractor::LeftButtonPressEvent);
        EXPECT_EQ(view.style->GetState(), VTKIS_ROTATE);
        view.Press(&vtkRenderWindowInteractor::LeftButtonReleaseEvent);
        EXPECT_EQ(view.style->GetState(), VTKIS_NONE);
    }
}

TEST(InteractorStyleCX3DTest, DisabledDefaultMovementStillStraightensTheViewUp)
{
    for (auto press : { &vtkRenderWindowInteractor::LeftButtonPressEvent,
                        &vtkRenderWindowInteractor::MiddleButtonPressEvent }) {
        View view;
        view.style->DisableDefaultLeftButtonMovementOn();
        // The view up is set skew again after the press, so it is the move that must straighten
        // it. (0,1,1) against the view direction (0,0,-1) becomes (0,1,0), while position and
        // focal point stay put.
        view.Camera()->SetViewUp(0, 1, 1); // not orthogonal to the view direction
        view.Press(press);
        view.Camera()->SetViewUp(0, 1, 1);
        double before[3];
        view.Camera()->GetPosition(before);
        view.Move(160, 140);
        EXPECT_TRUE(SamePosition(view.Camera(), before));
        EXPECT_DOUBLE_EQ(view.Camera()->GetFocalPoint()[0], 0.0);
        const double* up = view.Camera()->GetViewUp();
        EXPECT_NEAR(up[2], 0.0, 1e-9);
        EXPECT_NEAR(up[1], 1.0, 1e-9);
    }
}

TEST(InteractorStyleCX3DTest, SettersAndPrintout)
{
    vtkNew<vtkInteractorStyleCX3D> style;
    const vtkMTimeType t = style->GetMTime();
    // Pan mode starts off, and setting the value it already has leaves MTime unchanged. Only a
    // real change bumps it.
    style->SetPanMode(false);
    EXPECT_EQ(style->GetMTime(), t);
    style->PanModeOn();
    EXPECT_GT(style->GetMTime(), t);
    std::ostringstream out;
    style->Print(out);
    EXPECT_NE(out.str().find("Pan Mode: On\n"), std::string::npos);
    EXPECT_STREQ(style->GetClassName(), "vtkInteractorStyleCX3D");
}

} // namespace
