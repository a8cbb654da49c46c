#pragma once
// The Qt widget of our 3D views. QVTKOpenGLNativeWidget draws VTK's last
// frame when it paints; it asks VTK for a new frame only after a resize or a
// new OpenGL context. A repaint of a changed scene must therefore render the
// scene, and the finished frame then updates the widget. Each change is
// drawn once: a request for a scene that has not changed since the last
// frame, from whatever source that frame came, only shows that frame again.
#include <QVTKOpenGLNativeWidget.h>

#include <vtkTimeStamp.h>
#include <vtkWeakPointer.h>

class vtkObject;
class vtkRenderWindow;

class ZELRenderWidget : public QVTKOpenGLNativeWidget {
public:
    explicit ZELRenderWidget(QWidget* parent = nullptr);
    ~ZELRenderWidget() override;

    // The scene changed: it is rendered once at the next turn of the event
    // loop, however often this is asked before. A view that cannot draw then
    // (hidden, or still without its OpenGL context) renders when it is shown.
    void RequestRender();
    // Renders at once when the view can draw; otherwise as RequestRender.
    void RenderNow();

    // True when anything the view draws (window, renderers, cameras, lights,
    // props with their mappers, data and textures, or the view's size) has
    // changed since its last frame, or when it has never drawn one.
    bool SceneChangedSinceLastFrame();

    // The first frame of a view waits until its window is on screen and has
    // been drawn there once: the window appears whole at once and the scene
    // follows, rather than both after a long first render (a large scan in a
    // preview), and the frame is drawn at the size the window has on screen.
    void SetFirstFrameWaitsForScreen(bool waits) { FirstFrameWaits = waits; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintGL() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CanDraw() const;
    void RenderPendingScene();
    // Follows the frames of the render window the widget has now.
    void WatchRenderWindow();
    static void OnFrame(vtkObject* caller, unsigned long eventId, void* clientData, void* callData);

    bool RenderPending = false;
    bool RenderQueued = false;
    bool FirstFrameWaits = false;
    bool FirstFrameDue = false; // the window was drawn on screen without the scene
    vtkWeakPointer<vtkRenderWindow> Watched;
    unsigned long StartTag = 0;
    unsigned long EndTag = 0;
    // When the last frame ended, and at what size it was drawn.
    vtkTimeStamp LastFrame;
    int LastFrameSize[2] = { -1, -1 };
};
