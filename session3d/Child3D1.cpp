/*
 * Builds one view window of a patient session: a caption bar over a framed VTK render widget, plus
 * a corner button that moves the widget into a full-screen dialog and back. The owner adds session
 * props, which this window shows as its own copies, kept in Copies and keyed by the original prop.
 * The camera is set from a stored preset. A camera fitted to the visible bounds is fitted again
 * before each render when the window size changes, until anything else changes it; that change is
 * detected by comparing the camera's modified time with FittedCameraTime. The widget forwards its
 * mouse, key and resize events to the vtkWindow1 handlers, which update the owner's active view,
 * its jaw moves and its cursor cross.
 */
#include "Child3D1.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <vtkActor.h>
#include <vtkAnnotatedCubeActor.h>
#include <vtkAxes.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkLODActor.h>
#include <vtkMath.h>
#include <vtkMatrix4x4.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkPolyDataMapper.h>
#include <vtkPropAssembly.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkActor2D.h>

#include "CameraRules.h"
#include "PatData.h"
#include "SeriesData.h"
#include "SessionMainWindow.h"
#include "ViewPropCopy.h"
#include "common/PreviewScene.h"
#include "common/graphics/vtkZELRenderWindowInteractor.h"
#include "common/graphics/vtkZELRenderWindows.h"
#include "common/vtkInteractorStyleCX3D.h"
#include "common/vtkLODActorD.h"
#include "common/vtkMTimeCachingPipeline.h"
#include "patientstore/ModelNaming.h"

namespace {
// The screen density the 18-pixel corner button is designed for, and the density assumed when no
// screen is known.
constexpr int kDesignPixelsPerInch = 96;
// Passed as x to SetCameraView to apply the stored preset again instead of replacing it.
constexpr int kKeepPreset = -101;

// The VTK view of a window: hands its events to the window and handles each
// one inside a modified-time caching scope, since VTK's Qt adapter raises
// mouse, key, resize and timer events outside the interactor's own scope.
class ChildViewWidget : public ZELRenderWidget {
public:
    ChildViewWidget(TChild3D1* window, QWidget* parent) : ZELRenderWidget(parent), Window(window) {}

    bool event(QEvent* e) override
    {
        vtkRenderWindow* w = renderWindow();
        if (!w)
            return ZELRenderWidget::event(e);
        // The scope lasts until the base handler returns, so it covers the whole dispatch of the
        // event, including any render the event causes.
        vtkEnableMTimeCaching caching(w->GetRenderers());
        return ZELRenderWidget::event(e);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // The view is activated before VTK sees the press, so the owner already knows the active
        // view when the interaction starts.
        Window->FormActivate();
        ZELRenderWidget::mousePressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        ZELRenderWidget::mouseDoubleClickEvent(e);
        // Runs after VTK's own double-click handling and fits the camera again along the stored
        // preset.
        Window->vtkWindow1DblClick();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        ZELRenderWidget::mouseReleaseEvent(e);
        Window->vtkWindow1MouseUp();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        ZELRenderWidget::mouseMoveEvent(e);
        // VTK counts device pixels.
        const double ratio = devicePixelRatioF();
        // Example: at ratio 2, Qt position (10, 5) becomes (20, 10), the same units as
        // RenderWindow()->GetSize() used by the cursor-cross checks.
        Window->vtkWindow1MouseMove(static_cast<int>(std::lround(e->x() * ratio)),
                                    static_cast<int>(std::lround(e->y() * ratio)));
    }
    void resizeEvent(QResizeEvent* e) override
    {
        ZELRenderWidget::resizeEvent(e);
        Window->vtkWindow1Resize();
    }
    // VTK has handled a key by the time these run.
    void keyPressEvent(QKeyEvent* e) override
    {
        ZELRenderWidget::keyPressEvent(e);
        Window->KeepOrientationMarker();
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        ZELRenderWidget::keyReleaseEvent(e);
        Window->KeepOrientationMarker();
    }

private:
    // The window that this widget reports to; it is not owned here.
    TChild3D1* Window;
};

// Both jaws count in the bounds of a fit, whether shown or not: they are
// shown for the length of the scope.
class BothJawsShown {
public:
    // Saves each jaw's visibility before switching it on; with no session or no current series,
    // both slots stay null and nothing changes.
    explicit BothJawsShown(TPatData* session)
    {
        TSeriesData* series = session ? session->CurrentSeries() : nullptr;
        for (int i = 0; i < 2; ++i) {
            Jaws[i] = series ? series->ModelActors[i == 0 ? UpperSlot : LowerSlot].Get() : nullptr;
            if (Jaws[i]) {
                Visibility[i] = Jaws[i]->GetVisibility();
                Jaws[i]->VisibilityOn();
            }
        }
    }
    // Puts back the saved visibilities when the scope ends, including on an early return.
    ~BothJawsShown()
    {
        for (int i = 0; i < 2; ++i)
            if (Jaws[i])
                Jaws[i]->SetVisibility(Visibility[i]);
    }
    vtkLODActor* Upper() const { return Jaws[0]; }
    vtkLODActor* Lower() const { return Jaws[1]; }

private:
    // Index 0 is the upper jaw and index 1 the lower; a slot is null when the series has no actor
    // there.
    vtkLODActor* Jaws[2] = { nullptr, nullptr };
    int Visibility[2] = { 0, 0 };
};

// The borderless window that shows a view full screen; Escape without a
// modifier or mouse button closes it.
class FullScreenDialog : public QDialog {
public:
    explicit FullScreenDialog(QWidget* owner) : QDialog(owner, Qt::Window | Qt::FramelessWindowHint) {}

protected:
    // The exit button stays in the bottom-right corner.
    void resizeEvent(QResizeEvent* e) override
    {
        QDialog::resizeEvent(e);
        // Looks the button up by its object name, which AddCornerButton gives to the exit button
        // (enter false).
        if (auto* button = findChild<QToolButton*>("FullScreenExitButton")) {
            button->move(width() - button->width(), height() - button->height());
            button->raise();
        }
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier &&
            QGuiApplication::mouseButtons() == Qt::NoButton) {
            close();
            return;
        }
        // QDialog's own key handling is never called here, so its default Escape handling does not
        // run.
        e->ignore();
    }
};

// Four corner marks pointing out (enter) or in (leave).
QIcon FullScreenIcon(int size, bool enter)
{
    // Example: size 18 gives a=3, b=14, l=4 and pen width 2; enter draws the top-left mark with
    // its corner at (3,3) and arms to (7,3) and (3,7), while leave moves that corner to (7,7) with
    // arms back to (3,7) and (7,3).
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(QPen(Qt::black, std::max(1, size / 9)));
    const int a = size / 6, b = size - 1 - size / 6, l = size / 4;
    const int sx[4] = { a, b, a, b }, sy[4] = { a, a, b, b };
    for (int i = 0; i < 4; ++i) {
        const int dx = (sx[i] == a ? 1 : -1) * l, dy = (sy[i] == a ? 1 : -1) * l;
        const int x = enter ? sx[i] : sx[i] + dx, y = enter ? sy[i] : sy[i] + dy;
        const int hx = enter ? dx : -dx, hy = enter ? dy : -dy;
        painter.drawLine(x, y, x + hx, y);
        painter.drawLine(x, y, x, y + hy);
    }
    return QIcon(pixmap);
}

void SetFrameColor(QFrame* frame, const QColor& color)
{
    // Only the Window role changes; the colour shows only on a frame that fills its background, as
    // Frame does.
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, color);
    frame->setPalette(palette);
}

int PixelsPerInch(const QWidget* w)
{
    // Uses the widget's screen, then the primary screen, then the design density, with the logical
    // density rounded to a whole number.
    const QScreen* screen = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : kDesignPixelsPerInch;
}
} // namespace

TChild3D1::TChild3D1(TPatData* owner, ChildViewType type, bool stereo, QWidget* parent)
    : QFrame(parent), Owner(owner), Type(type)
{
    setObjectName("Child3D1");
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // The caption sits above the frame that holds the VTK widget, with no margins or spacing
    // between them.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CaptionBar = new QLabel(this);
    CaptionBar->setObjectName("Caption");
    CaptionBar->setAutoFillBackground(true);
    QPalette captionPalette = CaptionBar->palette();
    captionPalette.setColor(QPalette::Window, QColor(48, 48, 48));
    captionPalette.setColor(QPalette::WindowText, Qt::white);
    CaptionBar->setPalette(captionPalette);
    CaptionBar->setContentsMargins(4, 1, 4, 1);
    layout->addWidget(CaptionBar);

    Frame = new QFrame(this);
    Frame->setObjectName("Panel1");
    Frame->setAutoFillBackground(true);
    SetFrameColor(Frame, Qt::black);
    auto* frameLayout = new QVBoxLayout(Frame);
    frameLayout->setContentsMargins(2, 2, 2, 2);
    // Stretch 1 gives all spare height to the view frame, while the caption keeps its natural
    // height.
    layout->addWidget(Frame, 1);

    // A view window is visible from the start. In a window that is already on
    // screen the frame must be shown before the VTK widget goes into it: a
    // VTK widget that only becomes visible with its parents stays blank.
    if (parent && parent->isVisible())
        show();

    auto window = vtkSmartPointer<vtkZELGenericOpenGLRenderWindow>::New();
    // A stereo-capable window starts in CrystalEyes. Any other window starts in anaglyph, the only
    // type SetStereoRendering later allows on it.
    if (stereo) {
        window->StereoCapableWindowOn();
        window->SetStereoTypeToCrystalEyes();
    } else {
        window->StereoCapableWindowOff();
        window->SetStereoTypeToAnaglyph();
    }
    // No multisampling: the grid overlays' one-pixel lines fall on pixel
    // edges and would be drawn at half their colour across two rows.
    window->SetMultiSamples(0);
    auto interactor = vtkSmartPointer<vtkZELRenderWindowInteractor>::New();
    window->SetInteractor(interactor);
    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    window->AddRenderer(renderer);
    View = new ChildViewWidget(this, Frame);
    View->setObjectName("vtkWindow1");
    // The main window is maximised by the window manager as it comes on
    // screen: the first frame, drawn then, is drawn once and at that size.
    View->SetFirstFrameWaitsForScreen(true);
    View->setRenderWindow(window);
    // Every frame first checks whether a fitted camera must follow a new size.
    auto beforeRender = vtkSmartPointer<vtkCallbackCommand>::New();
    beforeRender->SetClientData(this);
    // A lambda without captures converts to the plain callback that VTK takes, and the window
    // itself travels as client data.
    beforeRender->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
        static_cast<TChild3D1*>(self)->FitToNewSize();
    });
    // The tag is kept so that the destructor can remove this observer before the window is gone.
    BeforeRenderTag = window->AddObserver(vtkCommand::StartEvent, beforeRender);
    // Initialised now, before the widget makes its OpenGL context: done later,
    // it would set the window up again and the widget would show nothing.
    interactor->Initialize();
    frameLayout->addWidget(View);

    // The button is a child of this window, not of Frame; resizeEvent keeps it in the bottom-right
    // corner.
    FullScreenButton = AddCornerButton(this, PixelsPerInch(this), kDesignPixelsPerInch, true);
    connect(FullScreenButton, &QToolButton::clicked, this, [this] { FullScreenEnterButtonClick(); });

    setWindowTitle(CaptionOf(type));
    // The caption bar shows the same text as the window title, which Caption() returns.
    CaptionBar->setText(windowTitle());
}

TChild3D1::~TChild3D1()
{
    // The observer is removed first, so a render during teardown no longer calls FitToNewSize on
    // this window.
    RenderWindow()->RemoveObserver(BeforeRenderTag);
    // A marker that stays enabled would keep listening to the interactor's events.
    if (Marker)
        Marker->SetEnabled(0);
    Copies.clear();
}

QString TChild3D1::CaptionOf(int type)
{
    // Occlusal and face views take their names from ModelTypeNames; unknown types fall back to the
    // object name.
    switch (type) {
    case View3D:
        return "3D View";
    case UpperOcclusalView:
        return QString::fromUtf8(ModelTypeNames[Upper]) + " Occlusal View";
    case LowerOcclusalView:
        return QString::fromUtf8(ModelTypeNames[Lower]) + " Occlusal View";
    case RightView:
        return "Right View";
    case LeftView:
        return "Left View";
    case RelaxedLipView:
        return QString::fromUtf8(ModelTypeNames[FaceRL]);
    case FullSmileView:
        return QString::fromUtf8(ModelTypeNames[FaceBS]);
    default:
        return "Child3D1";
    }
}

QString TChild3D1::Caption() const
{
    return windowTitle();
}

vtkRenderWindow* TChild3D1::RenderWindow() const
{
    // Valid only once View exists; the constructor creates View before anything calls this.
    return View->renderWindow();
}

vtkRenderer* TChild3D1::Renderer() const
{
    // The first renderer is the one the constructor added, which is also the only one it added.
    return RenderWindow()->GetRenderers()->GetFirstRenderer();
}

vtkRenderWindowInteractor* TChild3D1::Interactor() const
{
    return RenderWindow()->GetInteractor();
}

QToolButton* TChild3D1::AddCornerButton(QWidget* parent, int pixelsPerInch, int designPixelsPerInch, bool enter)
{
    // Example: on a 144-dpi screen s = 18 x 144 / 96 = 27 pixels; a design density of 0 keeps 18.
    const int s = designPixelsPerInch > 0 ? 18 * pixelsPerInch / designPixelsPerInch : 18;
    auto* button = new QToolButton(parent);
    button->setObjectName(enter ? "FullScreenEnterButton" : "FullScreenExitButton");
    button->setAutoRaise(true);
    button->setToolTip("Full Screen");
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(FullScreenIcon(s, enter));
    button->setIconSize(QSize(s, s));
    button->setFixedSize(s, s);
    button->setStyleSheet("QToolButton { background: white; border: none; }");
    // Placed in the bottom-right corner, clamped to 0 while the parent is still smaller than the
    // button.
    button->move(std::max(0, parent->width() - s), std::max(0, parent->height() - s));
    button->raise();
    // A child made in a window already on screen stays hidden until shown:
    // views made after the start (a reload, a new layout) need this.
    button->show();
    return button;
}

void TChild3D1::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // While the view is full screen, this window's enter button is left where it is.
    if (FullScreenButton && !FullScreenForm) {
        FullScreenButton->move(std::max(0, width() - FullScreenButton->width()),
                               std::max(0, height() - FullScreenButton->height()));
        FullScreenButton->raise();
    }
}

void TChild3D1::SetBounds(int left, int top, int width, int height)
{
    // Negative sizes become zero.
    setGeometry(left, top, std::max(0, width), std::max(0, height));
}

// ---- session props

void TChild3D1::AddSessionProp(vtkProp* prop)
{
    // Null props and props already held are ignored, so each original has at most one copy in this
    // view.
    if (!prop || Copies.count(prop))
        return;
    auto copy = std::make_unique<ViewPropCopy>(prop);
    // When no copy could be made, nothing is added to the renderer or recorded.
    if (!copy->Copy())
        return;
    Renderer()->AddViewProp(copy->Copy());
    // The map owns the copy, and its key is the original prop that the owner passes in.
    Copies[prop] = std::move(copy);
}

void TChild3D1::RemoveSessionProp(vtkProp* prop)
{
    auto it = Copies.find(prop);
    if (it == Copies.end())
        return;
    // The copy leaves the renderer before its entry, and with it the copy, is erased.
    Renderer()->RemoveViewProp(it->second->Copy());
    Copies.erase(it);
}

bool TChild3D1::HoldsSessionProp(vtkProp* prop) const
{
    return Copies.count(prop) != 0;
}

vtkProp* TChild3D1::ViewCopyOf(vtkProp* prop) const
{
    auto it = Copies.find(prop);
    // Returns null for a prop that this view does not hold.
    return it == Copies.end() ? nullptr : it->second->Copy();
}

// ---- repaint

void TChild3D1::Invalidate()
{
    // Asks for a render later, while RenderNow renders at once.
    View->RequestRender();
}

void TChild3D1::RenderNow()
{
    View->RenderNow();
}

// ---- camera

void TChild3D1::SetCameraView(int x, int y, int z, int upX, int upY, int upZ, bool keep)
{
    // With kKeepPreset the stored preset is applied unchanged, and the other five arguments are
    // ignored.
    if (x != kKeepPreset) {
        Preset[0] = x;
        Preset[1] = y;
        Preset[2] = z;
        Preset[3] = upX;
        Preset[4] = upY;
        Preset[5] = upZ;
    }
    ApplyCameraView(Preset[0], Preset[1], Preset[2], Preset[3], Preset[4], Preset[5], keep);
}

void TChild3D1::ApplyCameraView(int x, int y, int z, int upX, int upY, int upZ, bool keep)
{
    vtkRenderer* renderer = Renderer();
    vtkCamera* camera = renderer->GetActiveCamera();
    // A camera nobody has changed since its fit keeps nothing of its own: it
    // is fitted again along the new direction, for the view's shape (a zoom
    // kept from a wider view would cut the models off at the sides).
    const bool refit = keep && FitFollowsSize();
    // A refit takes the fit path below, so the new direction is fitted to the bounds.
    if (refit)
        keep = false;
    const BothJawsShown jaws(Owner);
    double focal[3];
    // Holding Ctrl centres the view on the midpoint of both jaws' centres; both jaws are needed
    // and are visible for this scope.
    const bool ctrl = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    if (ctrl && jaws.Upper() && jaws.Lower()) {
        const double* a = jaws.Upper()->GetCenter();
        const double ca[3] = { a[0], a[1], a[2] };
        const double* b = jaws.Lower()->GetCenter();
        for (int i = 0; i < 3; ++i)
            focal[i] = (ca[i] + b[i]) * 0.5;
    } else {
        camera->GetFocalPoint(focal);
    }
    // The scale is read before any reset changes it, so a kept view keeps its zoom.
    const double scale = camera->GetParallelScale();
    if (refit) {
        // Looking straight along the preset, as a kept camera would.
        camera->SetPosition(focal[0] + x, focal[1] + y, focal[2] + z);
    } else {
        // The preset numbers are used as an absolute position here; the reset or keep rule that
        // follows then moves the camera along that direction.
        camera->SetPosition(x, y, z);
    }
    camera->SetViewUp(upX, upY, upZ);
    if (keep) {
        // ResetCamera runs only to learn the distance VTK fits the props at; its position is
        // replaced below.
        renderer->ResetCamera();
        double resetPosition[3], resetFocal[3];
        camera->GetPosition(resetPosition);
        camera->GetFocalPoint(resetFocal);
        const double distance = std::sqrt(vtkMath::Distance2BetweenPoints(resetPosition, resetFocal));
        // VTK's SetFocalPoint leaves the position alone, so the position read next is the reset
        // one, now measured against the kept focal point.
        camera->SetFocalPoint(focal);
        camera->GetPosition(resetPosition);
        const double preset[3] = { static_cast<double>(x), static_cast<double>(y), static_cast<double>(z) };
        double position[3];
        // Example: reset z 500 from focal z 0 keeps z=500; if no axis differs by more than 100,
        // the camera goes along the preset direction at the reset distance.
        KeepRulePosition(resetPosition, focal, preset, distance, position);
        camera->SetPosition(position);
        camera->SetParallelScale(scale);
        renderer->ResetCameraClippingRange();
    } else {
        // A view that is not kept is fitted to the bounds and then follows the window's size.
        ResetCameraToBounds();
        KeepFitForSize();
    }
    Invalidate();
}

void TChild3D1::KeepFitForSize()
{
    FFitFollowsSize = true;
    // FitToNewSize compares the current size with this one before it fits again.
    const int* size = RenderWindow()->GetSize();
    FittedSize[0] = size[0];
    FittedSize[1] = size[1];
    // Read after the fit, so only later changes of the camera end the following.
    FittedCameraTime = Renderer()->GetActiveCamera()->GetMTime();
}

bool TChild3D1::FitFollowsSize() const
{
    // Whatever changed the camera since its fit, the camera is kept as it is.
    return FFitFollowsSize && Renderer()->GetActiveCamera()->GetMTime() == FittedCameraTime;
}

void TChild3D1::FitToNewSize()
{
    // Once a change has been seen, the flag is cleared and the camera stays as the user left it.
    if (!FitFollowsSize()) {
        FFitFollowsSize = false;
        return;
    }
    const int* size = RenderWindow()->GetSize();
    // Runs before every frame, so an unchanged size must return without touching the camera.
    if (size[0] == FittedSize[0] && size[1] == FittedSize[1])
        return;
    // Both jaws count in the bounds, as they did in the first fit.
    const BothJawsShown jaws(Owner);
    ResetCameraToBounds();
    KeepFitForSize();
}

void TChild3D1::ResetClippingRange()
{
    // Read before the reset: resetting the clipping range modifies the camera, which would
    // otherwise end the following, so the new time becomes the fitted one.
    const bool fitted = FitFollowsSize();
    Renderer()->ResetCameraClippingRange();
    if (fitted)
        FittedCameraTime = Renderer()->GetActiveCamera()->GetMTime();
}

void TChild3D1::ResetCameraToBounds()
{
    vtkRenderer* renderer = Renderer();
    double bounds[6];
    renderer->ComputeVisiblePropBounds(bounds);
    // With nothing visible VTK would fit its uninitialised bounds.
    if (!vtkMath::AreBoundsInitialized(bounds))
        return;
    // ResetCamera sets the focal point and distance; the bounds are then read again for the
    // extents.
    renderer->ResetCamera();
    renderer->ComputeVisiblePropBounds(bounds);
    vtkCamera* camera = renderer->GetActiveCamera();
    // The view-up that VTK draws with: the interactor style would otherwise
    // straighten it at the first move of the mouse, a change of the camera.
    camera->OrthogonalizeViewUp();
    vtkMatrix4x4* view = camera->GetViewTransformMatrix();
    double matrix[16];
    // Copied row-major, as ViewExtents expects.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matrix[4 * r + c] = view->GetElement(r, c);
    double dx = 0, dy = 0;
    ViewExtents(bounds, matrix, dx, dy);
    // Brings the aspect up to date with the current viewport before it is read; aspect[0] is width
    // over height.
    renderer->ComputeAspect();
    double aspect[2];
    renderer->GetAspect(aspect);
    camera->SetParallelScale(FitParallelScale(dx, dy, aspect[0]));
    renderer->ResetCameraClippingRange();
}

// ---- decorations and settings

void TChild3D1::ShowAxes(bool symmetric, double scale)
{
    // A view has at most one axes actor; later calls change nothing, including the scale.
    if (Axes)
        return;
    auto axes = vtkSmartPointer<vtkAxes>::New();
    axes->SetOrigin(0, 0, 0);
    // A scale of 0 keeps vtkAxes' own scale factor.
    if (scale != 0)
        axes->SetScaleFactor(scale);
    axes->SetSymmetric(symmetric);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(axes->GetOutputPort());
    Axes = vtkSmartPointer<vtkLODActorD>::New();
    Axes->SetMapper(mapper);
    Renderer()->AddActor(Axes);
}

void TChild3D1::ShowOrientationMarker()
{
    // At most one marker per view; later calls return without changes.
    if (Marker)
        return;
    auto cube = vtkSmartPointer<vtkAnnotatedCubeActor>::New();
    cube->SetXPlusFaceText("L");
    cube->SetXMinusFaceText("R");
    cube->SetYPlusFaceText("S");
    cube->SetYMinusFaceText("I");
    cube->SetZPlusFaceText("A");
    cube->SetZMinusFaceText("P");
    cube->SetXFaceTextRotation(-90);
    cube->SetYFaceTextRotation(180);
    cube->SetZFaceTextRotation(90);
    cube->SetFaceTextScale(0.65);
    cube->GetCubeProperty()->SetColor(0.5, 1, 1);
    cube->GetTextEdgesProperty()->SetLineWidth(1);
    cube->GetTextEdgesProperty()->SetDiffuse(0);
    cube->GetTextEdgesProperty()->SetAmbient(1);
    cube->GetTextEdgesProperty()->SetColor(0.18, 0.28, 0.23);
    cube->GetXPlusFaceProperty()->SetColor(1, 0, 0);
    cube->GetXMinusFaceProperty()->SetColor(1, 0, 0);
    cube->GetYPlusFaceProperty()->SetColor(0, 1, 0);
    cube->GetYMinusFaceProperty()->SetColor(0, 1, 0);
    cube->GetZPlusFaceProperty()->SetColor(0, 0, 1);
    cube->GetZMinusFaceProperty()->SetColor(0, 0, 1);
    auto assembly = vtkSmartPointer<vtkPropAssembly>::New();
    assembly->AddPart(cube);
    Marker = vtkSmartPointer<vtkOrientationMarkerWidget>::New();
    Marker->SetOutlineColor(0.93, 0.57, 0.13);
    Marker->SetOrientationMarker(assembly);
    // The interactor is set before the widget is enabled, since the widget draws and listens
    // through it.
    Marker->SetInteractor(Interactor());
    // Bottom-left corner, 5 % of the view's width and 10 % of its height.
    Marker->SetViewport(0, 0, 0.05, 0.1);
    Marker->SetEnabled(1);
    Marker->InteractiveOn();
}

void TChild3D1::SetBackgroundColor(TColor color)
{
    // The low byte is red, then green and blue; example: 0x00FF8000 gives r 0, g 128, b 255.
    int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    // Any bit in the high byte selects the palette's window colour instead of the packed value.
    if (color & 0xFF000000u) { // a system colour: the window colour of the palette
        const QColor c = QApplication::palette().color(QPalette::Window);
        r = c.red();
        g = c.green();
        b = c.blue();
    }
    Renderer()->SetBackground(r / 255.0, g / 255.0, b / 255.0);
    Invalidate();
}

void TChild3D1::SetStereoRendering(bool crystalEyes)
{
    vtkRenderWindow* window = RenderWindow();
    // CrystalEyes needs a window made stereo capable in the constructor; otherwise the request is
    // ignored.
    if (crystalEyes && !window->GetStereoCapableWindow())
        return;
    if (crystalEyes)
        window->SetStereoTypeToCrystalEyes();
    else
        window->SetStereoTypeToAnaglyph();
    Invalidate();
}

void TChild3D1::SetRenderWindowSwitch(bool on)
{
    RenderWindow()->SetStereoRender(on);
    Invalidate();
}

void TChild3D1::SetEyeAngle(double degrees)
{
    Renderer()->GetActiveCamera()->SetEyeAngle(degrees);
    Invalidate();
}

void TChild3D1::ApplyLightSettings()
{
    // Without an owner there are no light settings to apply.
    if (!Owner)
        return;
    SetupPreviewWindow(View, Owner->LightBrightness, Owner->LightSource, Owner->LightElevation, Owner->LightAzimuth);
}

// ---- events

void TChild3D1::FormActivate()
{
    if (Owner) {
        // Only occlusal views pick the active model (0 upper, 1 lower); other types leave it as it
        // is.
        if (Type == UpperOcclusalView)
            Owner->ActiveModel = 0;
        else if (Type == LowerOcclusalView)
            Owner->ActiveModel = 1;
        Owner->HandHalfToolTo(this);
        Owner->SetActiveView(this);
    }
    Active = true;
    // The cyan frame marks the active view, and FormDeactivate puts black back.
    SetFrameColor(Frame, Qt::cyan);
}

void TChild3D1::FormDeactivate()
{
    Active = false;
    SetFrameColor(Frame, Qt::black);
}

void TChild3D1::vtkWindow1DblClick()
{
    // Applies the stored preset again without keeping, which fits the camera to the bounds.
    SetCameraView(kKeepPreset, 0, 0, 0, 0, 0, false);
    RestoreAfterVtkKeys();
}

void TChild3D1::KeepOrientationMarker()
{
    // VTK's "i" switches a widget off; the marker belongs to the view.
    if (!Marker || Marker->GetEnabled())
        return;
    Marker->SetEnabled(1);
    Marker->InteractiveOn();
    Invalidate();
}

void TChild3D1::RestoreAfterVtkKeys()
{
    KeepOrientationMarker();
    // "3" switches stereo, "w" draws the models as wire frames.
    if (Owner && RenderWindow()->GetStereoRender() != (Owner->RenderWindowSwitch ? 1 : 0)) {
        RenderWindow()->SetStereoRender(Owner->RenderWindowSwitch);
        Invalidate();
    }
    bool wireframe = false;
    // Each copied actor that is drawn as anything other than a surface is set back to a surface,
    // undoing a "w" key.
    for (const auto& entry : Copies) {
        auto* actor = vtkActor::SafeDownCast(entry.second->Copy());
        if (actor && actor->GetProperty()->GetRepresentation() != VTK_SURFACE) {
            actor->GetProperty()->SetRepresentationToSurface();
            wireframe = true;
        }
    }
    if (Axes && Axes->GetProperty()->GetRepresentation() != VTK_SURFACE) {
        Axes->GetProperty()->SetRepresentationToSurface();
        wireframe = true;
    }
    // The models' properties are shared by every view that shows them.
    if (wireframe && Owner)
        Owner->RenderAllViews();
    else if (wireframe)
        Invalidate();
}

void TChild3D1::vtkWindow1Resize()
{
    // Only the owner's 3D view with the facial symmetry grid updates the overlay, using the render
    // window's size in device pixels.
    if (Owner && Owner->View(View3D) == this && Owner->CurrentGrid() == FacialSymmetryGrid) {
        const int* size = RenderWindow()->GetSize();
        Owner->UpdateGridOverlay(size[0], size[1]);
    }
}

void TChild3D1::vtkWindow1MouseUp()
{
    // Ends the left-button mode that the move path below checks.
    if (auto* style = vtkInteractorStyleCX3D::SafeDownCast(Interactor()->GetInteractorStyle()))
        style->DisableDefaultLeftButtonMovementOff();
    if (!Owner)
        return;
    // Distances are redrawn in all views only for the session shown in the main window, and only
    // while they are switched on.
    if (SessionMainWindow && SessionMainWindow->CurrentPatData() == Owner && SessionMainWindow->ShowDistanceChecked())
        Owner->RenderAllViews();
    if (Owner->MoveMode) {
        // Clearing bit 1 leaves 0 or 1, which indexes the upper or lower moved actors.
        Owner->JawSelector &= 1;
        TSeriesData* series = Owner->CurrentSeries();
        const int jaw = Owner->JawSelector;
        if (series && series->MovedModelActors[jaw][2]) {
            // The third moved actor of the upper jaw turns yellow; the lower jaw's gets its own
            // colour.
            if (jaw == 0)
                series->MovedModelActors[jaw][2]->GetProperty()->SetColor(1, 1, 0);
            else
                series->MovedModelActors[jaw][2]->GetProperty()->SetColor(0.8671875, 0.18359375, 0.5703125);
        }
    }
}

void TChild3D1::vtkWindow1MouseMove(int x, int y)
{
    if (!Owner)
        return;
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
    if (Owner->MoveMode) {
        auto* style = vtkInteractorStyleCX3D::SafeDownCast(Interactor()->GetInteractorStyle());
        // A left drag moves models only while the style's default left-button movement is
        // disabled.
        const bool left = (buttons & Qt::LeftButton) && style && style->GetDisableDefaultLeftButtonMovement();
        const bool right = buttons & Qt::RightButton;
        if (!left && !right)
            return;
        // The delta is taken from the last recorded position; on the small-move return below that
        // position stays, so small moves add up.
        const int dx = x - LastMouse[0], dy = y - LastMouse[1];
        TSeriesData* series = Owner->CurrentSeries();
        if (Owner->JawSelector & 2) {
            // Shift gives step 2 and Ctrl 0.2; Shift wins when both are held.
            const double step = (modifiers & Qt::ShiftModifier) ? 2.0 : (modifiers & Qt::ControlModifier) ? 0.2 : 1.0;
            // Example: two moves of dy 3 each: the first returns, the second sees dy 6 > 5 and
            // nudges in direction 5.
            if (dy > 5)
                Owner->NudgeModels(series, 5, step);
            else if (dy < -5)
                Owner->NudgeModels(series, 4, step);
            else
                return;
        } else if (right) {
            // A right drag nudges in direction 2 by dx / 8, and with Ctrl also in direction 1 by
            // dy / 8; example: dx 16 gives 2.0.
            if (modifiers & Qt::ControlModifier)
                Owner->NudgeModels(series, 1, dy * 0.125);
            Owner->NudgeModels(series, 2, dx * 0.125);
        }
        LastMouse[0] = x;
        LastMouse[1] = y;
        return;
    }
    const int* size = RenderWindow()->GetSize();
    // The cross shows only while its flag is set and the pointer is more than 15 pixels inside
    // every edge.
    const bool inside = Owner->CursorCrossFlag && x > 15 && x < size[0] - 15 && y > 15 && y < size[1] - 15;
    vtkActor2D* cross = Owner->CursorCrossActor();
    if (inside) {
        if (!cross) {
            Owner->ShowCursorCross(true);
            cross = Owner->CursorCrossActor();
        } else if (!cross->GetVisibility()) {
            cross->VisibilityOn();
        }
        // VTK counts y from the bottom: y 100 in a view 400 high becomes 300.
        if (cross)
            cross->SetPosition(x, size[1] - y);
        Invalidate();
    } else if (cross) {
        cross->VisibilityOff();
    }
}

void TChild3D1::FullScreenEnterButtonClick()
{
    // A second click while full screen does nothing.
    if (FullScreenForm)
        return;
    auto form = std::make_unique<FullScreenDialog>(this);
    form->setWindowTitle(windowTitle());
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, Qt::black);
    form->setPalette(palette);
    form->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(form.get());
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* previousParent = View->parentWidget();
    // Adding the view to the dialog's layout reparents it, which takes it out of Frame.
    layout->addWidget(View);
    QToolButton* exitButton = AddCornerButton(form.get(), PixelsPerInch(this), kDesignPixelsPerInch, false);
    QDialog* dialog = form.get();
    connect(exitButton, &QToolButton::clicked, dialog, &QDialog::close);
    // Set so that resizeEvent leaves the enter button alone and CloseFullScreen can close the
    // dialog.
    FullScreenForm = dialog;
    // However full screen is left, the view gets back the camera it had (a
    // fitted camera fits the full screen meanwhile).
    vtkCamera* camera = Renderer()->GetActiveCamera();
    auto before = vtkSmartPointer<vtkCamera>::New();
    before->DeepCopy(camera);
    // The fit state is saved with the camera, since fitting to the full-screen size would
    // overwrite both.
    const bool fitted = FitFollowsSize();
    const int fittedSize[2] = { FittedSize[0], FittedSize[1] };
    dialog->setWindowState(Qt::WindowFullScreen);
    dialog->resize(QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(800, 600));
    // Blocks in a local event loop until the dialog closes, whether by Escape, the exit button or
    // CloseFullScreen.
    dialog->exec();
    FullScreenForm = nullptr;
    camera->DeepCopy(before);
    // Modified gives the restored camera a new time, and a fitted camera takes that time as its
    // fitted one.
    camera->Modified();
    if (fitted) {
        FittedSize[0] = fittedSize[0];
        FittedSize[1] = fittedSize[1];
        FittedCameraTime = camera->GetMTime();
    }
    FFitFollowsSize = fitted;
    // The view must return to Frame's layout before form goes out of scope, or the dialog's
    // destruction would delete it with its other children.
    if (auto* frameLayout = qobject_cast<QVBoxLayout*>(previousParent->layout()))
        frameLayout->addWidget(View);
    // Lowered so this window's corner button stays above the view.
    View->lower();
    View->show();
    Invalidate();
}

void TChild3D1::CloseFullScreen()
{
    // Closing ends the exec in FullScreenEnterButtonClick, which then restores the view and its
    // camera.
    if (FullScreenForm)
        FullScreenForm->close();
}
