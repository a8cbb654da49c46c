#include "ZELRenderWidget.h"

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
