#pragma once
// The interactor of our Qt views: handles each event inside a modified-time
// caching scope over its window's renderers and records the size of the last
// wheel step for the interactor style.
#include <QVTKInteractor.h>

class vtkCallbackCommand;

class vtkZELRenderWindowInteractor : public QVTKInteractor {
public:
    static vtkZELRenderWindowInteractor* New();
    vtkTypeMacro(vtkZELRenderWindowInteractor, QVTKInteractor);

    // Size of the last wheel step in notches of 120 wheel units; never negative.
    double WheelNotches = 1.0;

    // The notches one wheel event stands for.  Qt's adapter sends one VTK wheel
    // event each time the accumulated delta reaches a notch, so a finer delta
    // still stands for a whole notch.
    static double NotchesOfWheelDelta(int angleDelta);

    void MouseMoveEvent() override;
    void RightButtonPressEvent() override;
    void RightButtonReleaseEvent() override;
    void MiddleButtonPressEvent() override;
    void MiddleButtonReleaseEvent() override;
    void LeftButtonPressEvent() override;
    void LeftButtonReleaseEvent() override;
    void ConfigureEvent() override;
    void KeyPressEvent() override;
    void KeyReleaseEvent() override;
    void CharEvent() override;
    void MouseWheelForwardEvent() override;
    void MouseWheelBackwardEvent() override;
    void TimerEvent(int timerId) override;

protected:
    vtkZELRenderWindowInteractor();
    ~vtkZELRenderWindowInteractor() override;

private:
    static void RecordWheel(vtkObject* caller, unsigned long eventId, void* clientData, void* callData);
    vtkCallbackCommand* WheelObserver = nullptr;

    vtkZELRenderWindowInteractor(const vtkZELRenderWindowInteractor&) = delete;
    void operator=(const vtkZELRenderWindowInteractor&) = delete;
};
