#pragma once
// One 3D view of the open patient's session: a frame around a VTK view with
// its caption, camera preset, axes and orientation marker (3D view), and a
// corner button that shows the view full screen. The session creates, places
// and fills the windows; a window tells the session which model the user
// works on when it becomes active.
#include <map>
#include <memory>

#include <QFrame>
#include <QString>

#include <vtkLODActor.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkSmartPointer.h>

#include "SessionTypes.h"
#include "common/graphics/ZELRenderWidget.h"

class QLabel;
class QToolButton;
class TPatData;
class ViewPropCopy;
class vtkProp;
class vtkRenderWindow;
class vtkRenderWindowInteractor;
class vtkRenderer;

class TChild3D1 : public QFrame {
    Q_OBJECT

public:
    // parent: the widget of the view area (may be null for a window of its own).
    TChild3D1(TPatData* owner, ChildViewType type, bool stereo, QWidget* parent);
    ~TChild3D1() override;

    // Caption of a view type; "Child3D1" for an unknown one.
    static QString CaptionOf(int type);

    // Unless x is -101, stores the preset; then applies the stored preset.
    void SetCameraView(int x, int y, int z, int upX, int upY, int upZ, bool keep);
    // Points the camera along the position and view-up; keep preserves the
    // focal point and zoom of a camera changed since its fit; a camera still
    // as fitted, or keep false, is fitted to the visible props.
    void ApplyCameraView(int x, int y, int z, int upX, int upY, int upZ, bool keep);
    void ResetCameraToBounds();
    // A camera fitted to the models (keep false) is fitted again whenever the
    // view's size changes, as long as nothing has changed the camera since
    // the fit (the user's mouse or keys, a command, a layout change): the
    // window reaches its final size only after the first fit, and a
    // maximised window is sized by the window manager.
    bool FitFollowsSize() const;
    // Run at the start of every frame.
    void FitToNewSize();
    // Fits the camera's clipping range to the visible props; a fitted camera
    // stays fitted, as its view does not change.
    void ResetClippingRange();
    void ShowAxes(bool symmetric, double scale);
    void ShowOrientationMarker();
    void SetBackgroundColor(TColor color);
    void SetStereoRendering(bool crystalEyes);
    void SetRenderWindowSwitch(bool on);
    void SetEyeAngle(double degrees);
    void ApplyLightSettings();
    // Places the window; negative sizes count as zero.
    void SetBounds(int left, int top, int width, int height);

    // Session props shown in this view (each through a copy of its own).
    void AddSessionProp(vtkProp* prop);
    void RemoveSessionProp(vtkProp* prop);
    bool HoldsSessionProp(vtkProp* prop) const;
    // The copy this view draws for a session prop; null when it holds none.
    vtkProp* ViewCopyOf(vtkProp* prop) const;

    // Repaint: the view renders again once the event loop runs.
    void Invalidate();
    // Renders at once (when the view can draw).
    void RenderNow();

    // Activation paths (the frame lights up while active).
    void FormActivate();
    void FormDeactivate();
    bool IsActiveView() const { return Active; }

    // The 3D view's orientation marker stays on after VTK's own keys (its
    // "i" would switch it off for good).
    void KeepOrientationMarker();
    // Undoes what VTK's own keys change in the view (the marker, stereo,
    // wire frames); a double-click runs it with the camera preset.
    void RestoreAfterVtkKeys();

    // Handlers of the view's events.
    void vtkWindow1DblClick();
    void vtkWindow1Resize();
    void vtkWindow1MouseUp();
    // x, y in device pixels from the top left.
    void vtkWindow1MouseMove(int x, int y);
    void FullScreenEnterButtonClick();
    // Closes the full-screen window when one is shown.
    void CloseFullScreen();
    bool IsFullScreen() const { return FullScreenForm != nullptr; }

    ChildViewType ViewType() const { return Type; }
    TPatData* Session() const { return Owner; }
    QString Caption() const;
    const int* CameraPreset() const { return Preset; }
    ZELRenderWidget* vtkWindow1() const { return View; }
    QFrame* Panel1() const { return Frame; }
    QToolButton* CornerButton() const { return FullScreenButton; }
    vtkRenderWindow* RenderWindow() const;
    vtkRenderer* Renderer() const;
    vtkRenderWindowInteractor* Interactor() const;
    vtkOrientationMarkerWidget* OrientationMarker() const { return Marker; }
    vtkLODActor* AxesActor() const { return Axes; }

    // A small button in the bottom-right corner of parent, s = 18 scaled from
    // 96 pixels per inch; enter or leave full screen.
    static QToolButton* AddCornerButton(QWidget* parent, int pixelsPerInch, int designPixelsPerInch, bool enter);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int Preset[6] = { 0, 0, 0, 0, 0, 0 };
    int LastMouse[2] = { 0, 0 };
    TPatData* Owner;
    ChildViewType Type;
    vtkSmartPointer<vtkOrientationMarkerWidget> Marker;
    vtkSmartPointer<vtkLODActor> Axes;

    QLabel* CaptionBar = nullptr;
    QFrame* Frame = nullptr;
    ZELRenderWidget* View = nullptr;
    QToolButton* FullScreenButton = nullptr;
    QWidget* FullScreenForm = nullptr;
    std::map<vtkProp*, std::unique_ptr<ViewPropCopy>> Copies;
    bool Active = false;
    bool FFitFollowsSize = false;
    int FittedSize[2] = { 0, 0 };
    // The camera's modification time right after its fit.
    vtkMTimeType FittedCameraTime = 0;
    unsigned long BeforeRenderTag = 0;

    void KeepFitForSize();
};
