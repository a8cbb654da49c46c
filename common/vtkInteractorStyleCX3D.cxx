/*
 * Mouse handlers first find the renderer under the event and straighten its camera's view-up, then
 * either defer to the terrain style or reroute the event. In pan mode the left button acts as the
 * middle button, and the right button does nothing. Wheel events go through WheelZoom, which runs
 * a one-step dolly inside its own start and end state. DollyCamera moves the camera, and Dolly
 * also renders. SkipNextMouseMove is set by the wheel and consumed by the next mouse move.
 */
#include "vtkInteractorStyleCX3D.h"

#include <cmath>

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkMatrix4x4.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "graphics/vtkZELRenderWindowInteractor.h"

vtkStandardNewMacro(vtkInteractorStyleCX3D);

void vtkInteractorStyleCX3D::PrintSelf(ostream& os, vtkIndent indent)
{
    this->Superclass::PrintSelf(os, indent);
    os << indent << "Pan Mode: " << (this->PanMode ? "On\n" : "Off\n");
}

void vtkInteractorStyleCX3D::FindRendererAndOrthogonalize()
{
    if (!this->Interactor) {
        return;
    }
    const int* pos = this->Interactor->GetEventPosition();
    this->FindPokedRenderer(pos[0], pos[1]);
    if (!this->CurrentRenderer) {
        return;
    }
    // VTK marks the camera modified even when its view-up already is the
    // orthogonal one; a mere move of the mouse would then count as a change
    // of the camera.
    vtkCamera* camera = this->CurrentRenderer->GetActiveCamera();
    vtkMatrix4x4* view = camera->GetViewTransformMatrix();
    const double* up = camera->GetViewUp();
    // Row 1 of the view transform is the orthogonalized up vector, so the camera is touched only
    // when the stored view-up differs from it.
    if (up[0] != view->GetElement(1, 0) || up[1] != view->GetElement(1, 1) || up[2] != view->GetElement(1, 2)) {
        camera->OrthogonalizeViewUp();
    }
}

void vtkInteractorStyleCX3D::OnMouseMove()
{
    if (this->SkipNextMouseMove) {
        this->SkipNextMouseMove = false;
        return;
    }
    this->FindRendererAndOrthogonalize();
    if (!this->DisableDefaultLeftButtonMovement) {
        this->Superclass::OnMouseMove();
    }
}

void vtkInteractorStyleCX3D::OnLeftButtonDown()
{
    this->FindRendererAndOrthogonalize();
    if (this->Interactor && this->Interactor->GetRepeatCount() > 0) {
        return; // a double click neither rotates nor pans
    }
    if (this->PanMode) {
        this->OnMiddleButtonDown();
    } else {
        this->Superclass::OnLeftButtonDown();
    }
}

void vtkInteractorStyleCX3D::OnLeftButtonUp()
{
    if (this->PanMode) {
        this->OnMiddleButtonUp();
    } else {
        this->Superclass::OnLeftButtonUp();
    }
}

void vtkInteractorStyleCX3D::OnMiddleButtonDown()
{
    this->FindRendererAndOrthogonalize();
    this->Superclass::OnMiddleButtonDown();
}

void vtkInteractorStyleCX3D::OnMouseWheelForward()
{
    this->WheelZoom(-1.0);
}

void vtkInteractorStyleCX3D::OnMouseWheelBackward()
{
    this->WheelZoom(1.0);
}

void vtkInteractorStyleCX3D::WheelZoom(double direction)
{
    this->SkipNextMouseMove = true;
    // StartDolly acts only from the idle state and EndDolly only from the dolly state, so a pan
    // still held with the middle button is ended first.
    if (this->State == VTKIS_PAN) {
        this->EndPan();
    }
    // An interactor of another class tells no wheel travel: one notch.
    auto* zel = vtkZELRenderWindowInteractor::SafeDownCast(this->Interactor);
    this->MouseWheelMotionFactor = zel ? zel->WheelNotches : 1.0;
    if (!this->Interactor) {
        return;
    }
    const int* pos = this->Interactor->GetEventPosition();
    this->FindPokedRenderer(pos[0], pos[1]);
    if (!this->CurrentRenderer) {
        return;
    }
    const double fine = this->Interactor->GetControlKey() ? 0.1 : 1.0;
    this->GrabFocus(this->EventCallbackCommand);
    this->StartDolly();
    // With the default MotionFactor of 10, one forward notch gives 1.1^(10*0.2*-1) = 1.1^-2 ≈
    // 0.83, which moves away. With Ctrl the exponent is -0.2, giving about 0.98, and two notches
    // double the exponent.
    const double factor = std::pow(1.1, this->MotionFactor * 0.2 * direction * fine * this->MouseWheelMotionFactor);
    // One frame for the step: the end of the dolly renders it.
    this->DollyCamera(factor);
    this->EndDolly();
    this->ReleaseFocus();
}

void vtkInteractorStyleCX3D::Dolly(double factor)
{
    // Renders only when a current renderer let the camera move.
    if (this->DollyCamera(factor) && this->Interactor) {
        this->Interactor->Render();
    }
}

bool vtkInteractorStyleCX3D::DollyCamera(double factor)
{
    if (!this->CurrentRenderer) {
        return false;
    }
    vtkCamera* camera = this->CurrentRenderer->GetActiveCamera();
    if (camera->GetParallelProjection()) {
        // A factor of 2 halves the parallel scale, so the view shows half the height and the model
        // looks twice as large.
        camera->SetParallelScale(camera->GetParallelScale() / factor);
    } else {
        camera->Dolly(factor);
        // Only a perspective dolly changes the camera distance, so only that branch needs the
        // clipping range reset.
        if (this->AutoAdjustCameraClippingRange) {
            this->CurrentRenderer->ResetCameraClippingRange();
        }
    }
    if (this->Interactor && this->Interactor->GetLightFollowCamera()) {
        this->CurrentRenderer->UpdateLightsGeometryToFollowCamera();
    }
    return true;
}
