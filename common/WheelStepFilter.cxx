/*
 * Handles wheel events before VTK's Qt adapter does, for interactors of
 * vtkZELRenderWindowInteractor only. It converts the widget position to device pixels, passes the
 * modifiers, and stores the wheel travel as fractional notches before firing VTK's forward or
 * backward wheel event. Returning true consumes the event; returning false leaves it to the
 * widget's normal handling.
 */
#include "WheelStepFilter.h"

#include <cstdlib>

#include <QWheelEvent>
#include <QWidget>

#include "graphics/vtkZELRenderWindowInteractor.h"

namespace {
// Qt reports wheel angles in eighths of a degree, and one standard notch is 120 units.
constexpr double kWheelUnitsPerNotch = 120.0;
}

WheelStepFilter::WheelStepFilter(vtkRenderWindowInteractor* interactor, QObject* parent)
    : QObject(parent), interactor_(interactor)
{
}

void WheelStepFilter::SetInteractor(vtkRenderWindowInteractor* interactor)
{
    interactor_ = interactor;
}

bool WheelStepFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel) {
        return false;
    }
    // The weak pointer reads null once the interactor is deleted, so the event then falls through.
    auto* interactor = vtkZELRenderWindowInteractor::SafeDownCast(interactor_);
    if (!interactor || !interactor->GetEnabled()) {
        return false;
    }
    auto* wheel = static_cast<QWheelEvent*>(event);
    wheel->accept();
    const QPoint angle = wheel->angleDelta();
    // Vertical travel wins; horizontal travel is used only when there is no vertical travel.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0) {
        return true; // scroll phases and pixel-only events carry no wheel travel
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Qt positions are in logical pixels, while VTK expects device pixels; + 0.5 rounds them.
    const double ratio = widget ? widget->devicePixelRatioF() : 1.0;
    const QPointF pos = wheel->position();
    const Qt::KeyboardModifiers mods = wheel->modifiers();
    interactor->SetEventInformationFlipY(static_cast<int>(pos.x() * ratio + 0.5),
                                         static_cast<int>(pos.y() * ratio + 0.5),
                                         mods.testFlag(Qt::ControlModifier) ? 1 : 0,
                                         mods.testFlag(Qt::ShiftModifier) ? 1 : 0);
    interactor->SetAltKey(mods.testFlag(Qt::AltModifier) ? 1 : 0);
    // A fine wheel step of 30 units gives 0.25 notches rather than waiting for a whole notch.
    interactor->WheelNotches = std::abs(delta) / kWheelUnitsPerNotch;
    if (delta > 0) {
        interactor->MouseWheelForwardEvent();
    } else {
        interactor->MouseWheelBackwardEvent();
    }
    return true;
}
