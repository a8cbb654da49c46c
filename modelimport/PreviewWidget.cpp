#include "PreviewWidget.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <vtkActor.h>
#include <vtkCommand.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include "common/PreviewScene.h"
#include "common/graphics/vtkZELRenderWindowInteractor.h"
#include "common/graphics/ZELRenderWidget.h"
#include "common/graphics/vtkZELRenderWindows.h"

namespace {

const char* const kFitPending = "vldPreviewFitPending";
const char* const kFittedWidth = "vldPreviewFittedWidth";
const char* const kFittedHeight = "vldPreviewFittedHeight";

// A camera fitted before the dialog was laid out fitted a view of another
// shape: an upright preview would cut a wide model at both sides. Until the
// person turns or zooms the model, a render at another size than the one
// the camera was fitted to fits it again first.
class RefitAtRender : public vtkCommand {
public:
    static RefitAtRender* New() { return new RefitAtRender; }
    QPointer<QVTKOpenGLNativeWidget> Preview;

    void Execute(vtkObject* caller, unsigned long, void*) override
    {
        auto* renderer = static_cast<vtkRenderer*>(caller);
        if (!Preview || !Preview->property(kFitPending).toBool() || !renderer->GetRenderWindow())
            return;
        const int* size = renderer->GetRenderWindow()->GetSize();
        if (size[0] == Preview->property(kFittedWidth).toInt() && size[1] == Preview->property(kFittedHeight).toInt())
            return;
        Preview->setProperty(kFittedWidth, size[0]);
        Preview->setProperty(kFittedHeight, size[1]);
        renderer->ResetCamera();
    }
};

// The person's own turn or zoom is kept.
class PersonMovesCamera : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel)
            watched->setProperty(kFitPending, false);
        return false;
    }
};

// Fits the camera to the models shown, at the size the view has now.
void FitPreviewCamera(QVTKOpenGLNativeWidget* preview)
{
    vtkRenderer* renderer = PreviewRenderer(preview);
    renderer->ResetCamera();
    const int* size = preview->renderWindow()->GetSize();
    preview->setProperty(kFitPending, true);
    preview->setProperty(kFittedWidth, size[0]);
    preview->setProperty(kFittedHeight, size[1]);
}

} // namespace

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
    auto refit = vtkSmartPointer<RefitAtRender>::New();
    refit->Preview = preview;
    renderer->AddObserver(vtkCommand::StartEvent, refit);
    preview->installEventFilter(new PersonMovesCamera(preview));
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
        FitPreviewCamera(preview);
    if (preview->isVisible())
        preview->renderWindow()->Render();
    preview->update();
}
