#include "ZELRenderWidget.h"

#include <algorithm>

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWindow>

#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkCoordinate.h>
#include <vtkDataObject.h>
#include <vtkLight.h>
#include <vtkLightCollection.h>
#include <vtkMapper.h>
#include <vtkMapper2D.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkTexture.h>

namespace {

// An algorithm's own time and that of the data it takes in, brought up to
// date first (as VTK's actors do for their mappers before they draw).
vtkMTimeType WithInputTime(vtkAlgorithm* algorithm)
{
    if (!algorithm)
        return 0;
    vtkMTimeType time = algorithm->GetMTime();
    if (algorithm->GetNumberOfInputPorts() > 0 && algorithm->GetNumberOfInputConnections(0) > 0) {
        algorithm->GetInputAlgorithm()->Update();
        if (vtkDataObject* input = algorithm->GetInputDataObject(0, 0))
            time = std::max(time, input->GetMTime());
    }
    return time;
}

vtkMTimeType PropTime(vtkProp* prop)
{
    // An actor's own time covers its property and texture object; its mapper
    // and texture bring their input up to date, as they would to draw it.
    vtkMTimeType time = prop->GetRedrawMTime();
    if (auto* actor = vtkActor::SafeDownCast(prop)) {
        time = std::max(time, WithInputTime(actor->GetMapper()));
        time = std::max(time, WithInputTime(actor->GetTexture()));
    } else if (auto* actor2D = vtkActor2D::SafeDownCast(prop)) {
        time = std::max(time, actor2D->GetPositionCoordinate()->GetMTime());
        time = std::max(time, actor2D->GetPosition2Coordinate()->GetMTime());
        if (vtkProperty2D* property = actor2D->GetProperty())
            time = std::max(time, property->GetMTime());
        time = std::max(time, WithInputTime(actor2D->GetMapper()));
        if (auto* mapper = vtkPolyDataMapper2D::SafeDownCast(actor2D->GetMapper()))
            if (vtkCoordinate* transform = mapper->GetTransformCoordinate())
                time = std::max(time, transform->GetMTime());
    } else if (auto* assembly = vtkPropAssembly::SafeDownCast(prop)) {
        vtkPropCollection* parts = assembly->GetParts();
        time = std::max(time, parts->GetMTime());
        vtkCollectionSimpleIterator it;
        parts->InitTraversal(it);
        while (vtkProp* part = parts->GetNextProp(it))
            time = std::max(time, PropTime(part));
    }
    return time;
}

// The latest modification of anything the render window draws.
vtkMTimeType SceneTime(vtkRenderWindow* window)
{
    vtkMTimeType time = window->GetMTime();
    vtkRendererCollection* renderers = window->GetRenderers();
    time = std::max(time, renderers->GetMTime());
    vtkCollectionSimpleIterator rit;
    renderers->InitTraversal(rit);
    while (vtkRenderer* renderer = renderers->GetNextRenderer(rit)) {
        time = std::max(time, renderer->GetMTime());
        if (renderer->IsActiveCameraCreated())
            time = std::max(time, renderer->GetActiveCamera()->GetMTime());
        vtkLightCollection* lights = renderer->GetLights();
        time = std::max(time, lights->GetMTime());
        vtkCollectionSimpleIterator lit;
        lights->InitTraversal(lit);
        while (vtkLight* light = lights->GetNextLight(lit))
            time = std::max(time, light->GetMTime());
        vtkPropCollection* props = renderer->GetViewProps();
        time = std::max(time, props->GetMTime());
        vtkCollectionSimpleIterator pit;
        props->InitTraversal(pit);
        while (vtkProp* prop = props->GetNextProp(pit))
            time = std::max(time, PropTime(prop));
    }
    return time;
}

} // namespace

ZELRenderWidget::ZELRenderWidget(QWidget* parent) : QVTKOpenGLNativeWidget(parent) {}

ZELRenderWidget::~ZELRenderWidget()
{
    if (Watched) {
        Watched->RemoveObserver(StartTag);
        Watched->RemoveObserver(EndTag);
    }
}

void ZELRenderWidget::WatchRenderWindow()
{
    vtkRenderWindow* window = renderWindow();
    if (window == Watched)
        return;
    if (Watched) {
        Watched->RemoveObserver(StartTag);
        Watched->RemoveObserver(EndTag);
    }
    Watched = window;
    LastFrameSize[0] = LastFrameSize[1] = -1;
    if (!window)
        return;
    auto observer = vtkSmartPointer<vtkCallbackCommand>::New();
    observer->SetClientData(this);
    observer->SetCallback(&ZELRenderWidget::OnFrame);
    StartTag = window->AddObserver(vtkCommand::StartEvent, observer);
    EndTag = window->AddObserver(vtkCommand::EndEvent, observer);
}

void ZELRenderWidget::OnFrame(vtkObject* caller, unsigned long eventId, void* clientData, void*)
{
    auto* self = static_cast<ZELRenderWidget*>(clientData);
    if (eventId == vtkCommand::StartEvent) {
        // Whatever asked for this frame, it draws every change made so far.
        self->RenderPending = false;
        return;
    }
    auto* window = static_cast<vtkRenderWindow*>(caller);
    self->LastFrame.Modified();
    const int* size = window->GetSize();
    self->LastFrameSize[0] = size[0];
    self->LastFrameSize[1] = size[1];
}

bool ZELRenderWidget::SceneChangedSinceLastFrame()
{
    WatchRenderWindow();
    vtkRenderWindow* window = renderWindow();
    if (!window)
        return false;
    if (window->GetNeverRendered() || LastFrameSize[0] < 0)
        return true;
    const int* size = window->GetSize();
    if (size[0] != LastFrameSize[0] || size[1] != LastFrameSize[1])
        return true;
    return SceneTime(window) > LastFrame.GetMTime();
}

bool ZELRenderWidget::CanDraw() const
{
    if (!renderWindow() || !isValid() || !isVisible())
        return false;
    // A first frame that waits for the screen is drawn by the paint that
    // follows the window's first drawing on screen.
    return !(FirstFrameWaits && renderWindow()->GetNeverRendered() && !FirstFrameDue);
}

void ZELRenderWidget::RequestRender()
{
    WatchRenderWindow();
    RenderPending = true;
    if (RenderQueued)
        return;
    RenderQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            RenderQueued = false;
            RenderPendingScene();
        },
        Qt::QueuedConnection);
}

void ZELRenderWidget::RenderNow()
{
    WatchRenderWindow();
    RenderPending = true;
    RenderPendingScene();
}

void ZELRenderWidget::RenderPendingScene()
{
    if (!RenderPending || !CanDraw())
        return; // a hidden view keeps the request for when it is shown
    RenderPending = false;
    if (!SceneChangedSinceLastFrame()) {
        update(); // the last frame is the picture: shown again, not drawn again
        return;
    }
    // The frame's end updates the widget, which then shows the new frame.
    renderWindow()->Render();
}

void ZELRenderWidget::showEvent(QShowEvent* event)
{
    QVTKOpenGLNativeWidget::showEvent(event);
    // A view hidden while its scene changed draws the change now; a first
    // frame comes with the new OpenGL context's paint.
    WatchRenderWindow();
    if (RenderPending || (renderWindow() && !renderWindow()->GetNeverRendered() && SceneChangedSinceLastFrame()))
        RequestRender();
}

void ZELRenderWidget::paintGL()
{
    WatchRenderWindow();
    // Only a paint that would render the scene for the first time waits.
    QWindow* shown = window()->windowHandle();
    const bool firstFrame = renderWindow() && renderWindow()->GetNeverRendered();
    if (FirstFrameWaits && firstFrame && !FirstFrameDue) {
        if (QOpenGLContext* current = QOpenGLContext::currentContext()) {
            current->functions()->glClearColor(0, 0, 0, 1);
            current->functions()->glClear(GL_COLOR_BUFFER_BIT);
        }
        if (!(shown && shown->isExposed())) {
            if (shown)
                shown->installEventFilter(this);
            return;
        }
        // On screen: this paint puts the window's other controls there at
        // once, and the scene's first frame follows with the next paint.
        FirstFrameDue = true;
        QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
        return;
    }
    QVTKOpenGLNativeWidget::paintGL();
}

bool ZELRenderWidget::eventFilter(QObject* watched, QEvent* event)
{
    auto* shown = qobject_cast<QWindow*>(watched);
    if (shown && event->type() == QEvent::Expose && shown->isExposed()) {
        shown->removeEventFilter(this);
        update(); // the first frame, now that the window is on screen
    }
    return QVTKOpenGLNativeWidget::eventFilter(watched, event);
}
