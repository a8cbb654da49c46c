/*
 * Extends Qt's VTK interactor in two ways. Each overridden event handler runs its superclass
 * handler while a vtkEnableMTimeCaching object over the render window's renderers is alive. A
 * wheel observer keeps WheelNotches current. The constructor hooks one static callback to both
 * wheel events, and that callback turns the angle delta of a Qt wheel event into notches. The
 * destructor detaches the callback and frees it.
 */
#include "vtkZELRenderWindowInteractor.h"

#include <cstdlib>

#include <QWheelEvent>
#include <vtkCallbackCommand.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindow.h>

#include "vtkMTimeCachingPipeline.h"

vtkObjectFactoryNewMacro(vtkZELRenderWindowInteractor);

namespace {
constexpr double kWheelUnitsPerNotch = 120.0;
// Above every observer an interactor style or widget installs.
constexpr float kWheelObserverPriority = 1.0e6f;
}

vtkZELRenderWindowInteractor::vtkZELRenderWindowInteractor()
{
    // Created here and released with Delete in the destructor; this object holds one reference to
    // it.
    WheelObserver = vtkCallbackCommand::New();
    WheelObserver->SetCallback(&vtkZELRenderWindowInteractor::RecordWheel);
    // The static callback has no this pointer, so the interactor travels as client data and
    // RecordWheel casts it back.
    WheelObserver->SetClientData(this);
    this->AddObserver(vtkCommand::MouseWheelForwardEvent, WheelObserver, kWheelObserverPriority);
    this->AddObserver(vtkCommand::MouseWheelBackwardEvent, WheelObserver, kWheelObserverPriority);
}

vtkZELRenderWindowInteractor::~vtkZELRenderWindowInteractor()
{
    // Detached first, so the interactor's observer list no longer refers to the callback when this
    // object drops its reference.
    this->RemoveObserver(WheelObserver);
    WheelObserver->Delete();
}

double vtkZELRenderWindowInteractor::NotchesOfWheelDelta(int angleDelta)
{
    const int magnitude = std::abs(angleDelta);
    // Finer deltas, and zero, count as one whole notch: 40 gives 1.0.
    if (magnitude < kWheelUnitsPerNotch) {
        return 1.0;
    }
    // Larger deltas scale with the sign dropped: -240 gives 2.0 and 180 gives 1.5.
    return magnitude / kWheelUnitsPerNotch;
}

// Qt's interactor adapter passes the QWheelEvent as call data; the event
// functions of VTK pass none, and then the last value stays.
void vtkZELRenderWindowInteractor::RecordWheel(vtkObject*, unsigned long, void* clientData, void* callData)
{
    if (!callData) {
        return;
    }
    auto* self = static_cast<vtkZELRenderWindowInteractor*>(clientData);
    auto* event = static_cast<QEvent*>(callData);
    // The cast to QWheelEvent below holds only for wheel events, so any other event leaves
    // WheelNotches as it was.
    if (event->type() != QEvent::Wheel) {
        return;
    }
    const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
    // The vertical delta wins. A purely horizontal scroll uses x, and (0, 0) records one notch.
    self->WheelNotches = NotchesOfWheelDelta(delta.y() != 0 ? delta.y() : delta.x());
}

// The scope object is built before the superclass handler and destroyed after it, so caching
// covers everything the handler triggers. An interactor without a render window passes nullptr.
#define VLD_CACHED_HANDLER(name)                                                                   \
    void vtkZELRenderWindowInteractor::name()                                                      \
    {                                                                                              \
        vtkEnableMTimeCaching caching(                                                             \
            this->RenderWindow ? this->RenderWindow->GetRenderers() : nullptr);                    \
        this->Superclass::name();                                                                  \
    }

VLD_CACHED_HANDLER(MouseMoveEvent)
VLD_CACHED_HANDLER(RightButtonPressEvent)
VLD_CACHED_HANDLER(RightButtonReleaseEvent)
VLD_CACHED_HANDLER(MiddleButtonPressEvent)
VLD_CACHED_HANDLER(MiddleButtonReleaseEvent)
VLD_CACHED_HANDLER(LeftButtonPressEvent)
VLD_CACHED_HANDLER(LeftButtonReleaseEvent)
VLD_CACHED_HANDLER(ConfigureEvent)
VLD_CACHED_HANDLER(KeyPressEvent)
VLD_CACHED_HANDLER(KeyReleaseEvent)
VLD_CACHED_HANDLER(CharEvent)
VLD_CACHED_HANDLER(MouseWheelForwardEvent)
VLD_CACHED_HANDLER(MouseWheelBackwardEvent)

#undef VLD_CACHED_HANDLER

void vtkZELRenderWindowInteractor::TimerEvent(int timerId)
{
    vtkEnableMTimeCaching caching(this->RenderWindow ? this->RenderWindow->GetRenderers() : nullptr);
    this->Superclass::TimerEvent(timerId);
}
