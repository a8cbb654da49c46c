/*
 * Configures the Qt VTK widgets that show models. SetupPreviewWindow makes sure the window has a
 * renderer, switches its camera to parallel projection and rebuilds the lights through
 * SetupPreviewLights. It then installs the interaction style and a single wheel filter on the
 * interactor. SetActorMaterial and the colour setters change only an actor's property.
 * ModelGreyLevel is read on each SetModelColor call, so a change shows on the next call.
 */
#include "PreviewScene.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkLODActor.h>
#include <vtkLight.h>
#include <vtkNew.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include "WheelStepFilter.h"
#include "vtkInteractorStyleCX3D.h"

double ModelGreyLevel = 0.725;

const double PreviewLightPositions[3][3] = {
    { -1.0, 0.0, 2.0 / 3.0 },
    { 0.0, 0.0, 2.0 / 3.0 },
    { 1.0, 0.0, 2.0 / 3.0 },
};

namespace {
constexpr double kHighlightColor[3] = { 0.3, 0.6, 0.9 };
constexpr char kWheelFilterName[] = "WheelStepFilter";
} // namespace

void SetupPreviewWindow(QVTKOpenGLNativeWidget* window, double intensity, int lightMode, double elevation,
                        double azimuth)
{
    if (!window || !window->renderWindow()) {
        return;
    }
    vtkRenderWindow* renderWindow = window->renderWindow();
    // The first renderer is used. A window without one gets a new renderer, which the window holds
    // after vtkNew releases its reference.
    vtkRenderer* renderer = renderWindow->GetRenderers()->GetFirstRenderer();
    if (!renderer) {
        vtkNew<vtkRenderer> added;
        renderWindow->AddRenderer(added);
        renderer = added;
    }
    renderer->GetActiveCamera()->ParallelProjectionOn();
    SetupPreviewLights(renderer, intensity, lightMode, elevation, azimuth);

    vtkRenderWindowInteractor* interactor = renderWindow->GetInteractor();
    if (!interactor) {
        return;
    }
    // The widget draws through its interactor; one the widget did not make
    // itself has not been initialised yet, and would leave the view blank.
    if (!interactor->GetInitialized()) {
        interactor->Initialize();
    }
    vtkNew<vtkInteractorStyleCX3D> style;
    interactor->SetInteractorStyle(style);

    // The filter is found by object name among the window's direct children. Calling this again
    // therefore rebinds the existing filter to the current interactor instead of stacking a second
    // one.
    auto* filter = window->findChild<WheelStepFilter*>(kWheelFilterName, Qt::FindDirectChildrenOnly);
    if (filter) {
        filter->SetInteractor(interactor);
    } else {
        filter = new WheelStepFilter(interactor, window);
        filter->setObjectName(kWheelFilterName);
        window->installEventFilter(filter);
    }
}

void SetupPreviewLights(vtkRenderer* renderer, double intensity, int lightMode, double elevation, double azimuth)
{
    if (!renderer) {
        return;
    }
    renderer->RemoveAllLights();
    // Mode 0 places three positional lights at PreviewLightPositions. Every other mode uses one
    // directional light aimed by elevation and azimuth.
    const int count = lightMode == 0 ? 3 : 1;
    for (int i = 0; i < count; ++i) {
        vtkNew<vtkLight> light;
        // Camera lights keep the arrangement fixed to the viewer while the model turns.
        light->SetLightTypeToCameraLight();
        if (lightMode == 0) {
            light->SetPosition(PreviewLightPositions[i]);
        } else {
            light->SetDirectionAngle(elevation, azimuth);
            light->PositionalOff();
        }
        switch (lightMode) {
        case 0:
            // Three lights at 0.4 each sum to 1.2 times the intensity, close to mode 2's single
            // light at 1.3.
            light->SetIntensity(intensity * 0.4);
            break;
        case 2:
            light->SetIntensity(intensity * 1.3);
            break;
        default:
            light->SetIntensity(intensity);
            break;
        }
        // A cone angle of 180 degrees keeps mode 0's positional lights from acting as spotlights.
        light->SetConeAngle(180.0);
        renderer->AddLight(light);
    }
    // Mode 2 halves the renderer's ambient term to go with its stronger single light.
    const double ambient = lightMode == 2 ? 0.5 : 1.0;
    renderer->SetAmbient(ambient, ambient, ambient);
}

void SetActorMaterial(vtkActor* actor)
{
    if (!actor || !actor->GetProperty()) {
        return;
    }
    vtkProperty* property = actor->GetProperty();
    property->SetSpecular(0.0);
    property->SetDiffuse(0.7);
    property->SetAmbient(0.3);
    property->SetInterpolationToPhong();
    SetModelColor(actor);
    if (auto* lod = vtkLODActor::SafeDownCast(actor)) {
        lod->SetNumberOfCloudPoints(40000);
    }
}

void SetModelColor(vtkActor* actor)
{
    if (!actor) {
        return;
    }
    const double g = ModelGreyLevel;
    actor->GetProperty()->SetAmbientColor(g, g, g);
    actor->GetProperty()->SetDiffuseColor(g, g, g);
}

void SetHighlightColor(vtkActor* actor)
{
    if (!actor) {
        return;
    }
    actor->GetProperty()->SetAmbientColor(kHighlightColor[0], kHighlightColor[1], kHighlightColor[2]);
    actor->GetProperty()->SetDiffuseColor(kHighlightColor[0], kHighlightColor[1], kHighlightColor[2]);
}
