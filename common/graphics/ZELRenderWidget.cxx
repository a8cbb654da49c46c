#include "ZELRenderWidget.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWindow>

#include <vtkRenderWindow.h>

ZELRenderWidget::ZELRenderWidget(QWidget* parent) : QVTKOpenGLNativeWidget(parent) {}

bool ZELRenderWidget::CanDraw() const
{
    return renderWindow() && isValid() && isVisible();
}

void ZELRenderWidget::RequestRender()
{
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
    RenderPending = true;
    RenderPendingScene();
}

void ZELRenderWidget::RenderPendingScene()
{
    if (!RenderPending || !CanDraw())
        return; // a hidden view keeps the request for when it is shown
    RenderPending = false;
    // The frame's end updates the widget, which then shows the new frame.
    renderWindow()->Render();
}

void ZELRenderWidget::showEvent(QShowEvent* event)
{
    QVTKOpenGLNativeWidget::showEvent(event);
    if (RenderPending)
        RequestRender();
}

void ZELRenderWidget::paintGL()
{
    // Only a paint that would render the scene for the first time waits.
    QWindow* shown = window()->windowHandle();
    const bool firstFrame = renderWindow() && renderWindow()->GetNeverRendered();
    if (FirstFrameWaits && firstFrame && !(shown && shown->isExposed())) {
        if (QOpenGLContext* current = QOpenGLContext::currentContext()) {
            current->functions()->glClearColor(0, 0, 0, 1);
            current->functions()->glClear(GL_COLOR_BUFFER_BIT);
        }
        if (shown)
            shown->installEventFilter(this);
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
