#pragma once
#include <QObject>

#include <vtkWeakPointer.h>

class vtkRenderWindowInteractor;

// VTK's Qt adapter gathers wheel deltas into whole notches, so a fine wheel
// (or a touchpad) zooms in jumps. Installed on a view widget, this filter
// takes each wheel event first and hands it to the interactor with its exact
// travel in WheelNotches. Interactors of another class are left to VTK's adapter.
class WheelStepFilter : public QObject {
    Q_OBJECT

public:
    WheelStepFilter(vtkRenderWindowInteractor* interactor, QObject* parent);
    void SetInteractor(vtkRenderWindowInteractor* interactor);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    vtkWeakPointer<vtkRenderWindowInteractor> interactor_;
};
