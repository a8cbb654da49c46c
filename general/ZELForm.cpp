#include "ZELForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <optional>

#include "CommonDialogs.h"
#include "platform/MulDiv.h"
#include "platform/VclExceptions.h"
#include "platform/WindowOnScreen.h"

using platform::MulDiv;

namespace {
const char* const CancelProperty = "Cancel";
bool g_globalFixesRegistered = false;
int g_ppiOverride = 0;
QList<TZELForm*>& Forms()
{
    static QList<TZELForm*> forms;
    return forms;
}
// Most recently activated first; Qt's own active window is often null when
// no window manager runs, so the forms report their activation here.
QList<QPointer<TZELForm>>& Activations()
{
    static QList<QPointer<TZELForm>> list;
    return list;
}
void NoteActivated(TZELForm* f)
{
    auto& list = Activations();
    list.removeAll(QPointer<TZELForm>(f));
    list.removeAll(QPointer<TZELForm>());
    list.prepend(f);
}

QRect DesktopRect()
{
    if (QScreen* s = QGuiApplication::primaryScreen())
        return s->virtualGeometry();
    return {};
}

QScreen* ScreenOf(const QRect& r)
{
    if (QScreen* s = QGuiApplication::screenAt(r.center()))
        return s;
    return QGuiApplication::primaryScreen();
}

int CentreIn(int a, int b, int w)
{
    return a + (b - a - w) / 2;
}

const char* const kBitmapFonts[] = {"MS Sans Serif", "MS Serif", "Courier", "Default"};

const QWidget* FindBitmapFontControl(const QWidget* w)
{
    const QString family = w->font().family();
    for (const char* f : kBitmapFonts)
        if (family == QLatin1String(f))
            return w;
    for (QObject* o : w->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (!child || child->isWindow())
            continue;
        if (const QWidget* hit = FindBitmapFontControl(child))
            return hit;
    }
    return nullptr;
}
} // namespace

namespace zelform_testing {
void SetGlobalFixesRegistered(bool registered)
{
    g_globalFixesRegistered = registered;
}
} // namespace zelform_testing

TSizeConstraints GetConstraints(const QWidget* w)
{
    TSizeConstraints c;
    c.MinWidth = w->minimumWidth();
    c.MinHeight = w->minimumHeight();
    c.MaxWidth = w->maximumWidth() >= QWIDGETSIZE_MAX ? 0 : w->maximumWidth();
    c.MaxHeight = w->maximumHeight() >= QWIDGETSIZE_MAX ? 0 : w->maximumHeight();
    return c;
}

void SetConstraints(QWidget* w, const TSizeConstraints& c)
{
    w->setMinimumSize(c.MinWidth, c.MinHeight);
    w->setMaximumSize(c.MaxWidth > 0 ? c.MaxWidth : QWIDGETSIZE_MAX,
                      c.MaxHeight > 0 ? c.MaxHeight : QWIDGETSIZE_MAX);
}

void SetCancel(QAbstractButton* button, bool cancel)
{
    button->setProperty(CancelProperty, cancel);
}

bool IsCancel(const QAbstractButton* button)
{
    return button->property(CancelProperty).toBool();
}

TZELForm::TZELForm(QWidget* owner) : QDialog(owner), FOwner(owner)
{
    Forms().append(this);
}

TZELForm::~TZELForm()
{
    Forms().removeAll(this);
    Activations().removeAll(QPointer<TZELForm>(this));
}

void TZELForm::RegisterGlobalFixes()
{
    // Boxes for the active form find it through our own tracking of the forms.
    SetActiveFormWindowLookup([]() -> QWidget* { return FindActiveForm(); });
    g_globalFixesRegistered = true;
}

void TZELForm::DisableQtHighDpiScaling()
{
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
}

TApplicationSettings& TZELForm::Application()
{
    static TApplicationSettings settings;
    return settings;
}

void TZELForm::SetScreenPixelsPerInchOverride(int ppi)
{
    g_ppiOverride = ppi;
}

int TZELForm::ScreenPixelsPerInch(const QWidget* w)
{
    if (g_ppiOverride > 0)
        return g_ppiOverride;
    QScreen* s = w ? w->screen() : nullptr;
    if (!s)
        s = QGuiApplication::primaryScreen();
    if (!s)
        return DesignPixelsPerInch;
    return static_cast<int>(std::lround(s->logicalDotsPerInch()));
}

void TZELForm::Fail(const QString& rule) const
{
    throw vcl::EInvalidOperation(("Error: " + objectName() + rule).toStdString());
}

void TZELForm::SetPixelsPerInch(int ppi)
{
    FPixelsPerInch = ppi;
    if (FLoading && ppi != DesignPixelsPerInch)
        Fail(" was not designed at the proper DPI level");
}

void TZELForm::SetClientWidth(int w)
{
    resize(w, height());
    if (FLoading && w > MaxDesignClientWidth)
        Fail(QString(" is too large horizontally (max=%1)").arg(MaxDesignClientWidth));
}

void TZELForm::SetClientHeight(int h)
{
    resize(width(), h);
    if (FLoading && h > MaxDesignClientHeight)
        Fail(QString(" is too large vertically (max=%1)").arg(MaxDesignClientHeight));
}

void TZELForm::SetPopupMode(TPopupMode m)
{
    FPopupMode = m;
    ApplyParent();
}

void TZELForm::SetPopupParent(QWidget* p)
{
    FPopupParent = p;
    if (p)
        FPopupMode = pmExplicit; // as the class library does
    ApplyParent();
}

void TZELForm::SetBorderIcons(TBorderIcons b)
{
    FBorderIcons = b;
    if (!isVisible())
        ApplyWindowFlags();
}

void TZELForm::SetBorderStyle(TFormBorderStyle s)
{
    FBorderStyle = s;
    if (!isVisible())
        ApplyWindowFlags();
}

void TZELForm::SetWindowState(TWindowState s)
{
    FWindowState = s;
    if (isVisible())
        setWindowState(s == wsMaximized ? Qt::WindowMaximized
                       : s == wsMinimized ? Qt::WindowMinimized
                                          : Qt::WindowNoState);
}

void TZELForm::ApplyParent()
{
    // The owner window is the Qt parent; an explicit popup mode names it, and
    // explicit without a popup parent leaves the window without an owner.
    QWidget* wanted = FPopupMode == pmExplicit ? FPopupParent.data() : FOwner.data();
    if (parentWidget() != wanted && !isVisible())
        setParent(wanted, windowFlags());
}

void TZELForm::ApplyWindowFlags()
{
    const bool dialogFrame = FBorderStyle == bsDialog;
    // An owned form stays above its owner, whatever its frame: the window
    // manager keeps a window above another only when it is a dialog of it.
    const bool owned = parentWidget() != nullptr;
    Qt::WindowFlags f = (dialogFrame || owned ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                        Qt::WindowTitleHint;
    if (FBorderIcons & biSystemMenu)
        f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (!dialogFrame && (FBorderIcons & biMinimize))
        f |= Qt::WindowMinimizeButtonHint;
    if (!dialogFrame && (FBorderIcons & biMaximize))
        f |= Qt::WindowMaximizeButtonHint;
    if (FFormStyle == fsStayOnTop)
        f |= Qt::WindowStaysOnTopHint;
    if (windowFlags() != f)
        setWindowFlags(f);
}

void TZELForm::Loaded()
{
    FLoading = false;
    if (FScaled)
        Fail(" may not be scaled.");
    FScaled = true;
    FPixelsPerInch = DesignPixelsPerInch;
    const int m = ScreenPixelsPerInch(this);
    ChangeScale(m, FPixelsPerInch);
    FPixelsPerInch = m;
    ApplyWindowFlags();
    FConstructed = true;
}

void TZELForm::RunShowChecks(bool modal)
{
    const TApplicationSettings& app = Application();
    if (!g_globalFixesRegistered)
        Fail(":RegisterGlobalFixes has not been called");
    if (!FSkipOwnerCheck) {
        const bool isMain = app.MainForm == this;
        const bool explicitOwner = FPopupMode == pmExplicit && FPopupParent;
        if (!isMain && !FModal && !modal && FFormStyle != fsMDIChild && !explicitOwner)
            Fail(":An owner window has not been explicitly set");
    }
    // No window can be owned by the application itself, so the main form
    // must be the one on the task bar.
    if (!app.MainFormOnTaskBar && QCoreApplication::instance())
        Fail(":MainFormOnTaskBar has not been set.");
    QWidget* ownerWindow = parentWidget() ? parentWidget()->window() : nullptr;
    if (ownerWindow && !ownerWindow->isVisible() && !modal)
        Fail(":Owner windows must be visible.");
    const bool centreOverForm = FPosition == poMainFormCenter || FPosition == poOwnerFormCenter;
    QWidget* target = app.MainForm;
    if (FPosition == poOwnerFormCenter && FOwner && FOwner->isWindow())
        target = FOwner;
    if (centreOverForm && target && target != this && !target->isVisible())
        Fail(":No form may be centered over an invisible form.");
    if (FPosition == poOwnerFormCenter && OwnerHandle && !OwnerHandle->isVisible())
        Fail(":An invisible OwnerHandle was specified to center over.");
    if (FAutoScroll)
        Fail(":Form has auto-scrolling enabled.");
    if ((FBorderIcons & biMinimize) && centreOverForm && FBorderStyle != bsDialog)
        Fail(" appears to be a dialog with a minimize button.");
    if (const QWidget* c = FindBitmapFontControl(this))
        Fail(" has an obsolete bitmap font on control " + c->objectName());
}

bool TZELForm::MakeScreenCentred()
{
    if (FPopupMode == pmExplicit && !FPopupParent && FPosition == poOwnerFormCenter) {
        FPosition = poScreenCenter;
        return true;
    }
    return false;
}

int TZELForm::ShowModal()
{
    return RunModal(false);
}

int TZELForm::ShowModalTakingDrops()
{
    return RunModal(true);
}

int TZELForm::RunModal(bool takingDrops)
{
    const bool screenCentred = MakeScreenCentred();
    RunShowChecks(true);
    if (Application().ModalPopupMode != pmAuto)
        Fail(":ModalPopupMode must be pmAuto.");
    if (!FModalChecked && FPosition != poOwnerFormCenter && !screenCentred)
        Fail(" appears to be a dialog not correctly centered over its owner.");
    if ((FBorderIcons & biMinimize) && FBorderStyle != bsDialog)
        Fail(" appears to be a dialog with a minimize button.");
    FModalChecked = true;
    FModal = true;
    try {
        // The checks that showing runs, done here so that none can fail
        // inside Qt's modal loop.
        RunShowChecks(false);
    } catch (...) {
        FModal = false;
        throw;
    }
    int result = 0;
    try {
        result = takingDrops ? ExecTakingDrops() : QDialog::exec();
    } catch (...) {
        FModal = false;
        throw;
    }
    FModal = false;
    return result;
}

void TZELForm::setVisible(bool visible)
{
    if (!visible || isVisible() || FInShowingChanged) {
        QDialog::setVisible(visible);
        return;
    }
    Q_ASSERT_X(FConstructed, "TZELForm::setVisible", "the form's constructor must call Loaded()");
    FInShowingChanged = true;
    try {
        RunShowChecks(false);
        // As the window is made: an explicit mode without a popup parent has
        // no owner window and centres on the screen.
        MakeScreenCentred();
        ApplyWindowFlags();
        // A maximised form is placed at its normal size while still hidden, so
        // its restored bounds follow the position rules and it never flashes.
        setWindowState(Qt::WindowNoState);
        // With the native window made, the frame size is known on most
        // platforms; where it arrives only with the showing, place again.
        create();
        QSize placedSize;
        if (FFormStyle != fsMDIChild) {
            PlaceForm();
            placedSize = frameGeometry().size();
        }
        if (FWindowState == wsMaximized)
            setWindowState(Qt::WindowMaximized);
        else if (FWindowState == wsMinimized)
            setWindowState(Qt::WindowMinimized);
        QDialog::setVisible(true);
        if (FFormStyle != fsMDIChild && FWindowState == wsNormal &&
            frameGeometry().size() != placedSize)
            PlaceForm();
        if (FFormStyle != fsMDIChild && FWindowState == wsNormal && !(windowFlags() & Qt::FramelessWindowHint)) {
            // Whatever Qt says of the frame now: it is known for sure only
            // once the window manager has mapped the window.
            AwaitFrame();
            WatchPlacement();
        }
    } catch (...) {
        FInShowingChanged = false;
        throw;
    }
    FInShowingChanged = false;
    NoteActivated(this);
    WatchScreen();
}

void TZELForm::MoveTo(int left, int top)
{
    const bool shown = isVisible() && windowHandle() && frameGeometry().topLeft() != QPoint(left, top);
    move(left, top);
    if (shown)
        AwaitMove();
}

void TZELForm::MoveFrameTo(const QPoint& topLeft, const QMargins& frame)
{
    // The window's own area goes where that frame leaves it: Qt's idea of the
    // frame may not have caught up with the window manager yet.
    const QPoint client = topLeft + QPoint(frame.left(), frame.top());
    if (client == geometry().topLeft())
        return;
    setGeometry(QRect(client, size()));
    AwaitMove();
}

void TZELForm::AwaitMove()
{
    // Qt takes a shown window's new place at once; the screen shows it there
    // only once the window manager has moved the window.
    FMoveAwaited = true;
    FAwaitedPosition = geometry().topLeft();
}

bool TZELForm::OnScreenInPlace()
{
    if (!isVisible() || !windowHandle() || !windowHandle()->isExposed())
        return false;
    const std::optional<platform::WindowOnScreen> shown = platform::ShownWindow(this);
    if (!shown)
        return true; // a window system without a window manager to wait for
    // Qt's place of the window comes from what the window manager reported,
    // which it may do before it has taken the form's own last request.
    const auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= 2; };
    const QPoint position = shown->client.topLeft();
    if (FMoveAwaited && near(position, FAwaitedPosition))
        FMoveAwaited = false;
    return !FMoveAwaited && near(position, geometry().topLeft());
}

void TZELForm::PlaceForm()
{
    {
        // The screen the form is placed on: its owner's when it is centred
        // over one, else the one a new window opens on.
        QWidget* over = nullptr;
        if (FPosition == poOwnerFormCenter)
            over = OwnerHandle ? OwnerHandle.data() : FOwner.data();
        else if (FPosition == poMainFormCenter)
            over = Application().MainForm.data();
        if (over == this)
            over = nullptr;
        const QRect frame = frameGeometry();
        const QRect client = geometry();
        FitIntoWorkArea(over ? over->window()->screen() : QGuiApplication::primaryScreen(),
                        QMargins(client.left() - frame.left(), client.top() - frame.top(),
                                 frame.right() - client.right(), frame.bottom() - client.bottom()));
    }
    const QRect bounds = frameGeometry();
    int left = bounds.left();
    int top = bounds.top();
    const int w = bounds.width();
    const int h = bounds.height();
    const QRect desktop = DesktopRect();
    const TApplicationSettings& app = Application();
    bool placed = false;

    const bool centreOverForm = FPosition == poMainFormCenter || FPosition == poOwnerFormCenter;
    QWidget* target = app.MainForm;
    if (FPosition == poOwnerFormCenter && FOwner && FOwner->isWindow())
        target = FOwner;
    const bool screenCentre =
        FPosition == poScreenCenter || (centreOverForm && (!target || target == this));

    if (FPosition == poOwnerFormCenter && OwnerHandle) {
        const QRect r = OwnerHandle->window()->frameGeometry();
        left = std::max(CentreIn(r.left(), r.left() + r.width(), w), desktop.left());
        top = std::max(CentreIn(r.top(), r.top() + r.height(), h), desktop.top());
        MoveTo(left, top);
        placed = true;
    }
    if (!placed && screenCentre) {
        // The monitor a new default-positioned window opens on.
        QScreen* s = QGuiApplication::primaryScreen();
        const QRect wa = s ? s->availableGeometry() : QRect(0, 0, w, h);
        left = std::max(CentreIn(wa.left(), wa.left() + wa.width(), w), desktop.left());
        top = std::max(CentreIn(wa.top(), wa.top() + wa.height(), h), desktop.top());
        MoveTo(left, top);
        placed = true;
    }
    if (!placed && centreOverForm && target) {
        // Qt leaves centring over a form to us (and MDI children get the same).
        const QRect r = target->window()->frameGeometry();
        left = std::max(CentreIn(r.left(), r.left() + r.width(), w), desktop.left());
        top = std::max(CentreIn(r.top(), r.top() + r.height(), h), desktop.top());
        MoveTo(left, top);
    } else if (!placed && FPosition == poDesktopCenter) {
        left = CentreIn(desktop.left(), desktop.left() + desktop.width(), w);
        top = CentreIn(desktop.top(), desktop.top() + desktop.height(), h);
        MoveTo(left, top);
    }

    // Keep the form inside the work area of its own screen.
    QScreen* own = ScreenOf(QRect(left, top, w, h));
    if (!own)
        return;
    const QRect wa = own->availableGeometry();
    const int waRight = wa.left() + wa.width();
    const int waBottom = wa.top() + wa.height();
    if (wa.width() < w || left < wa.left())
        left = wa.left();
    else if (left + w > waRight)
        left = waRight - w;
    if (wa.height() < h || top < wa.top())
        top = wa.top();
    else if (top + h > waBottom)
        top = waBottom - h;
    MoveTo(left, top);
}

void TZELForm::WatchScreen()
{
    if (FScreenWatched || !windowHandle())
        return;
    FScreenWatched = true;
    connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen*) {
        const int ppi = ScreenPixelsPerInch(this);
        if (ppi != FPixelsPerInch)
            DpiChanged(ppi, frameGeometry());
    });
}

void TZELForm::DpiChanged(int newPixelsPerInch, const QRect& suggested)
{
    if (!FConstructed || newPixelsPerInch <= 0)
        return;
    // Qt does not rescale the form for us: the inherited handling is ours.
    ChangeScale(newPixelsPerInch, FPixelsPerInch);
    FPixelsPerInch = newPixelsPerInch;
    if (FAutoScroll)
        setGeometry(suggested);
    else
        MoveTo(suggested.left(), suggested.top());
}

bool TZELForm::event(QEvent* e)
{
    if (e->type() == QEvent::Hide)
        FMoveAwaited = false;
    FitOnceFramed(e);
    if (e->type() == QEvent::WindowActivate)
        NoteActivated(this);
    // Keep the state the user gave the window (say, through the window
    // manager) for its next showing.
    if (e->type() == QEvent::WindowStateChange && isVisible() && !FInShowingChanged)
        FWindowState = isMaximized() ? wsMaximized : isMinimized() ? wsMinimized : wsNormal;
    return QDialog::event(e);
}

void TZELForm::keyPressEvent(QKeyEvent* e)
{
    // A dialog of Qt closes on Esc; a form closes only through a Cancel
    // button, as a click on it would.
    if (e->matches(QKeySequence::Cancel)) {
        for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
            if (b->window() == this && IsCancel(b) && b->isVisible() && b->isEnabled()) {
                b->click();
                break;
            }
        }
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

TZELForm* FindActiveForm()
{
    for (const QPointer<TZELForm>& f : Activations())
        if (f && f->isVisible())
            return f;
    return nullptr;
}

const QList<TZELForm*>& CustomForms()
{
    return Forms();
}
