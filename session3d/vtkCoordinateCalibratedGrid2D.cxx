/*
 * Computes display positions for a user-defined coordinate by projecting its value, plus any
 * reference coordinate's world value, through a private camera that looks along ViewPlaneNormal
 * with ViewUp but copies the active camera's projection settings on every call. The private camera
 * is created lazily on the first call that has a renderer. The projected point is then shifted by
 * where the active camera puts the world origin. It is finally converted from view to display
 * coordinates into ComputedUserDefinedValue.
 */
#include "vtkCoordinateCalibratedGrid2D.h"

#include <cmath>

#include <vtkCamera.h>
#include <vtkMath.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkRenderer.h>

vtkCoordinateCalibratedGrid2D* vtkCoordinateCalibratedGrid2D::New()
{
    // A factory override is used only if it downcasts to this class; otherwise the made object is
    // released and a plain instance is built.
    if (vtkObject* made = vtkObjectFactory::CreateInstance("vtkCoordinateCalibratedGrid2D")) {
        if (auto* grid = vtkCoordinateCalibratedGrid2D::SafeDownCast(made))
            return grid;
        made->Delete();
    }
    auto* grid = new vtkCoordinateCalibratedGrid2D;
    grid->InitializeObjectBase();
    return grid;
}

vtkCoordinateCalibratedGrid2D::vtkCoordinateCalibratedGrid2D()
{
    // VTK_USERDEFINED makes vtkCoordinate route its computations through
    // GetComputedUserDefinedValue.
    SetCoordinateSystem(VTK_USERDEFINED);
}

vtkCoordinateCalibratedGrid2D::~vtkCoordinateCalibratedGrid2D() = default;

void vtkCoordinateCalibratedGrid2D::PrintSelf(ostream& os, vtkIndent indent)
{
    vtkCoordinate::PrintSelf(os, indent);
    os << indent << "View Plane Normal: " << ViewPlaneNormal[0] << "," << ViewPlaneNormal[1] << ","
       << ViewPlaneNormal[2] << "\n";
    os << indent << "View Up: " << ViewUp[0] << "," << ViewUp[1] << "," << ViewUp[2] << "\n";
}

void vtkCoordinateCalibratedGrid2D::CollectRevisions(ostream& os)
{
    os << "vtkCoordinateCalibratedGrid2D $Revision: 1.4 $\n";
}

double* vtkCoordinateCalibratedGrid2D::GetComputedUserDefinedValue(vtkViewport* argument)
{
    // The coordinate's own Viewport takes precedence over the one passed in.
    vtkViewport* viewport = this->Viewport ? this->Viewport : argument;
    double* value = this->GetValue();
    vtkRenderer* renderer = vtkRenderer::SafeDownCast(viewport);
    // Without a renderer, including a null viewport, there is no camera, so the raw value is
    // returned unchanged.
    if (!renderer) {
        this->ComputedUserDefinedValue[0] = value[0];
        this->ComputedUserDefinedValue[1] = value[1];
        this->ComputedUserDefinedValue[2] = value[2];
        return this->ComputedUserDefinedValue;
    }
    vtkCamera* camera = renderer->GetActiveCamera();
    // Position, focal point and view-up are set only once, so later changes to ViewPlaneNormal,
    // ViewUp or the active camera's distance do not move the private camera. For example, with the
    // active camera 500 units from its focal point and normal (0,0,1), the private camera sits at
    // (0,0,500) looking at the origin.
    if (!PrivateCamera) {
        PrivateCamera = vtkSmartPointer<vtkCamera>::New();
        const double d = std::sqrt(vtkMath::Distance2BetweenPoints(camera->GetPosition(), camera->GetFocalPoint()));
        PrivateCamera->SetPosition(ViewPlaneNormal[0] * d, ViewPlaneNormal[1] * d, ViewPlaneNormal[2] * d);
        PrivateCamera->SetFocalPoint(0.0, 0.0, 0.0);
        PrivateCamera->SetViewUp(ViewUp);
    }
    // Copying these every call lets zoom (view angle or parallel scale) and window-centre panning
    // follow the active camera.
    double centre[2];
    camera->GetWindowCenter(centre);
    PrivateCamera->SetWindowCenter(centre[0], centre[1]);
    PrivateCamera->SetClippingRange(camera->GetClippingRange());
    PrivateCamera->SetViewAngle(camera->GetViewAngle());
    PrivateCamera->SetEyeAngle(camera->GetEyeAngle());
    PrivateCamera->SetParallelProjection(camera->GetParallelProjection());
    PrivateCamera->SetParallelScale(camera->GetParallelScale());
    PrivateCamera->SetLeftEye(camera->GetLeftEye());
    PrivateCamera->SetThickness(camera->GetThickness());
    PrivateCamera->SetDistance(camera->GetDistance());
    PrivateCamera->SetUseHorizontalViewAngle(camera->GetUseHorizontalViewAngle());
    PrivateCamera->SetFocalDisk(camera->GetFocalDisk());

    double p[3] = { value[0], value[1], value[2] };
    // The reference coordinate's world value offsets the point before projection.
    if (vtkCoordinate* reference = this->GetReferenceCoordinate()) {
        const double* world = reference->GetComputedWorldValue(viewport);
        for (int i = 0; i < 3; ++i)
            p[i] += world[i];
    }

    const double aspect = renderer->GetTiledAspectRatio();
    vtkNew<vtkMatrix4x4> m;
    m->DeepCopy(PrivateCamera->GetCompositeProjectionTransformMatrix(aspect, 0, 1));
    const double in[4] = { p[0], p[1], p[2], 1.0 };
    double out[4];
    m->MultiplyPoint(in, out);
    // This is the homogeneous divide; if w is zero, p keeps the untransformed world values.
    if (out[3] != 0.0) {
        p[0] = out[0] / out[3];
        p[1] = out[1] / out[3];
        p[2] = out[2] / out[3];
    }

    // The translation column divided by its w is where the world origin lands in the active
    // camera's view. Adding its x and y pans the grid along with the active camera, while z stays
    // from the private projection.
    vtkMatrix4x4* n = camera->GetCompositeProjectionTransformMatrix(aspect, 0, 1);
    double o[3] = { n->GetElement(0, 3), n->GetElement(1, 3), n->GetElement(2, 3) };
    const double w = n->GetElement(3, 3);
    if (w != 0.0) {
        o[0] /= w;
        o[1] /= w;
        o[2] /= w;
    }
    p[0] += o[0];
    p[1] += o[1];

    // The view coordinates pass through normalized viewport, viewport and normalized display
    // coordinates to reach display pixels.
    viewport->ViewToNormalizedViewport(p[0], p[1], p[2]);
    viewport->NormalizedViewportToViewport(p[0], p[1]);
    viewport->ViewportToNormalizedDisplay(p[0], p[1]);
    viewport->NormalizedDisplayToDisplay(p[0], p[1]);

    this->ComputedUserDefinedValue[0] = p[0];
    this->ComputedUserDefinedValue[1] = p[1];
    this->ComputedUserDefinedValue[2] = p[2];
    return this->ComputedUserDefinedValue;
}
