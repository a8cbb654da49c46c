#pragma once
// The mouse behaviour of every 3D view and model preview: the terrain style
// (left rotates, middle pans) without right-button dolly, a wheel zoom that
// follows the real wheel travel (ten times finer with Ctrl) in the reverse of
// VTK's direction, the view-up kept orthogonal, an optional left-button pan
// and a switch that leaves mouse drags to the application.
#include <vtkInteractorStyleTerrain.h>

class vtkInteractorStyleCX3D : public vtkInteractorStyleTerrain {
public:
    static vtkInteractorStyleCX3D* New();
    vtkTypeMacro(vtkInteractorStyleCX3D, vtkInteractorStyleTerrain);
    void PrintSelf(ostream& os, vtkIndent indent) override;

    void OnMouseMove() override;
    void OnLeftButtonDown() override;
    void OnLeftButtonUp() override;
    void OnMiddleButtonDown() override;
    void OnRightButtonDown() override {}
    void OnRightButtonUp() override {}
    void OnMouseWheelForward() override;
    void OnMouseWheelBackward() override;

    // When set, the left button pans instead of rotating.
    vtkSetMacro(PanMode, bool);
    vtkGetMacro(PanMode, bool);
    vtkBooleanMacro(PanMode, bool);

    // When set, mouse moves never reach the terrain style's dragging.
    vtkSetMacro(DisableDefaultLeftButtonMovement, bool);
    vtkGetMacro(DisableDefaultLeftButtonMovement, bool);
    vtkBooleanMacro(DisableDefaultLeftButtonMovement, bool);

    // Moves the camera as VTK's trackball camera style does: factor > 1 comes
    // closer (a parallel scale shrinks by the factor).
    virtual void Dolly(double factor);

protected:
    vtkInteractorStyleCX3D() = default;
    ~vtkInteractorStyleCX3D() override = default;

    // Picks the renderer under the event position and straightens its camera's view-up.
    void FindRendererAndOrthogonalize();
    // direction: -1 forward (away from the model), +1 backward.
    void WheelZoom(double direction);
    // Dolly without the render; false without a current renderer.
    bool DollyCamera(double factor);

    bool PanMode = false;
    bool DisableDefaultLeftButtonMovement = false;
    // Set by each wheel event: the next mouse move is dropped.
    bool SkipNextMouseMove = false;

private:
    vtkInteractorStyleCX3D(const vtkInteractorStyleCX3D&) = delete;
    void operator=(const vtkInteractorStyleCX3D&) = delete;
};
