#pragma once
// The Qt widget of our 3D views. QVTKOpenGLNativeWidget draws VTK's last
// frame when it paints; it asks VTK for a new frame only after a resize or a
// new OpenGL context. A repaint of a changed scene must therefore render the
// scene, and the finished frame then updates the widget.
#include <QVTKOpenGLNativeWidget.h>

class ZELRenderWidget : public QVTKOpenGLNativeWidget {
public:
    explicit ZELRenderWidget(QWidget* parent = nullptr);

    // The scene changed: it is rendered once at the next turn of the event
    // loop, however often this is asked before. A view that cannot draw then
    // (hidden, or still without its OpenGL context) renders when it is shown.
    void RequestRender();
    // Renders at once when the view can draw; otherwise as RequestRender.
    void RenderNow();

    // The first frame of a view whose window is not on screen yet waits
    // until it is: the window appears at once and the scene follows, rather
    // than both after a long first render (a large scan in a preview).
    void SetFirstFrameWaitsForScreen(bool waits) { FirstFrameWaits = waits; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintGL() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CanDraw() const;
    void RenderPendingScene();

    bool RenderPending = false;
    bool RenderQueued = false;
    bool FirstFrameWaits = false;
};
