#pragma once
// A user-defined coordinate for 2D overlays that follow the zoom and pan of
// the 3D view they lie on but keep an orientation of their own: values are
// world points in the plane perpendicular to ViewPlaneNormal, seen through a
// private camera that copies the real camera's projection but looks along the
// fixed normal with the fixed view-up.
#include <vtkCoordinate.h>
#include <vtkCamera.h>
#include <vtkSmartPointer.h>


class vtkCoordinateCalibratedGrid2D : public vtkCoordinate {
public:
    static vtkCoordinateCalibratedGrid2D* New();
    vtkTypeMacro(vtkCoordinateCalibratedGrid2D, vtkCoordinate);
    void PrintSelf(ostream& os, vtkIndent indent) override;
    // The revision lines of the class and its bases.
    virtual void CollectRevisions(ostream& os);

    vtkSetVector3Macro(ViewPlaneNormal, double);
    vtkGetVector3Macro(ViewPlaneNormal, double);
    vtkSetVector3Macro(ViewUp, double);
    vtkGetVector3Macro(ViewUp, double);

    // The display position of the value (see the class comment).
    double* GetComputedUserDefinedValue(vtkViewport* viewport) override;

    // The private camera; null until the first computed value.
    vtkCamera* GetPrivateCamera() { return PrivateCamera; }

protected:
    vtkCoordinateCalibratedGrid2D();
    ~vtkCoordinateCalibratedGrid2D() override;

    double ViewPlaneNormal[3] = { 0.0, 0.0, 1.0 };
    double ViewUp[3] = { 0.0, 1.0, 0.0 };
    vtkSmartPointer<vtkCamera> PrivateCamera;

private:
    vtkCoordinateCalibratedGrid2D(const vtkCoordinateCalibratedGrid2D&) = delete;
    void operator=(const vtkCoordinateCalibratedGrid2D&) = delete;
};
