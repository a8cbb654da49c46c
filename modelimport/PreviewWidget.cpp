#include "PreviewWidget.h"


#include <vtkActor.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include "common/PreviewScene.h"
#include "common/graphics/vtkZELRenderWindowInteractor.h"
#include "common/graphics/ZELRenderWidget.h"
#include "common/graphics/vtkZELRenderWindows.h"

QVTKOpenGLNativeWidget* MakePreviewWidget(QWidget* parent)
{
    auto* preview = new ZELRenderWidget(parent);
    preview->SetFirstFrameWaitsForScreen(true);
    auto window = vtkSmartPointer<vtkZELGenericOpenGLRenderWindow>::Take(vtkZELGenericOpenGLRenderWindow::New());
    auto interactor = vtkSmartPointer<vtkZELRenderWindowInteractor>::Take(vtkZELRenderWindowInteractor::New());
    window->SetInteractor(interactor);
    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    window->AddRenderer(renderer);
    preview->setRenderWindow(window);
    SetupPreviewWindow(preview, 1.0, 0, 10.0, -15.0);
    return preview;
}

vtkRenderer* PreviewRenderer(QVTKOpenGLNativeWidget* preview)
{
    return preview->renderWindow()->GetRenderers()->GetFirstRenderer();
}

void ShowPreviewActors(QVTKOpenGLNativeWidget* preview, const std::vector<std::pair<vtkActor*, bool>>& actors)
{
    bool changed = false;
    for (const auto& [actor, visible] : actors) {
        if (!actor || actor->GetVisibility() == (visible ? 1 : 0))
            continue;
        actor->SetVisibility(visible);
        changed = true;
    }
    if (changed)
        PreviewRenderer(preview)->ResetCamera();
    if (preview->isVisible())
        preview->renderWindow()->Render();
    preview->update();
}
