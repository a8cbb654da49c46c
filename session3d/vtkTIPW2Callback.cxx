/*
 * Each time it fires, it reads the implicit plane widget's current plane into Plane, then
 * reapplies the half cut to the main window's current session and re-renders all its views.
 */
#include "vtkTIPW2Callback.h"

#include <vtkImplicitPlaneRepresentation.h>
#include <vtkImplicitPlaneWidget2.h>

#include "PatData.h"
#include "SessionMainWindow.h"

vtkTIPW2Callback* vtkTIPW2Callback::New()
{
    return new vtkTIPW2Callback;
}

void vtkTIPW2Callback::Execute(vtkObject* caller, unsigned long, void*)
{
    auto* widget = vtkImplicitPlaneWidget2::SafeDownCast(caller);
    auto* representation =
        widget ? vtkImplicitPlaneRepresentation::SafeDownCast(widget->GetRepresentation()) : nullptr;
    // The plane copy is skipped when the caller is not a vtkImplicitPlaneWidget2 with an
    // implicit-plane representation, or when Plane is unset. The re-cut below still runs in those
    // cases.
    if (representation && Plane)
        representation->GetPlane(Plane);
    if (SessionMainWindow) {
        if (TPatData* session = SessionMainWindow->CurrentPatData()) {
            session->ApplyHalfCut(1, -1);
            session->RenderAllViews();
        }
    }
}
