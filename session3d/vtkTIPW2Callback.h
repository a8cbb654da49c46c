#pragma once
// Ends a drag of the half-plane widget: copies the widget's plane into the
// session's half plane and re-cuts the main window's current session.
#include <vtkCommand.h>

class vtkPlane;

class vtkTIPW2Callback : public vtkCommand {
public:
    static vtkTIPW2Callback* New();
    void Execute(vtkObject* caller, unsigned long eventId, void* callData) override;

    // The session's half plane; not reference-counted (the session outlives the widget).
    vtkPlane* Plane = nullptr;

protected:
    vtkTIPW2Callback() = default;
    ~vtkTIPW2Callback() override = default;
};
