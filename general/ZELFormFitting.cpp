// The base form keeps every window within the screen's work area: a form
// scaled up for a high resolution is shrunk to fit before it is placed.
#include "ZELForm.h"

#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

void TZELForm::FitIntoWorkArea(const QScreen* screen)
{
    if (!screen)
        return;
    const QRect wa = screen->availableGeometry();
    const QSize frame = frameGeometry().size();
    if (frame.width() <= wa.width() && frame.height() <= wa.height())
        return;
    // The window manager's frame around the client area stays as it is.
    const QSize decoration = frame - size();
    const int width = std::min(frame.width(), wa.width()) - decoration.width();
    const int height = std::min(frame.height(), wa.height()) - decoration.height();
    // Never below what the form's layout needs: such a form is placed at the
    // work area's left and top.
    const QSize least = minimumSize().expandedTo(layout() ? layout()->totalMinimumSize() : QSize());
    resize(std::max(width, least.width()), std::max(height, least.height()));
}

bool TZELForm::OnScreenAndFramed() const
{
    // Until the window manager has mapped the window, its place and frame are
    // the window manager's work in progress (a window being framed passes
    // through the screen's corner, its frame first as large as a pixel).
    if (!isVisible() || !windowHandle() || !windowHandle()->isExposed())
        return false;
    const QRect frame = frameGeometry();
    return frame != geometry() && frame.contains(geometry());
}

void TZELForm::FitOnceFramed(QEvent* e)
{
    if (!FAwaitingFrame)
        return;
    if (e && (e->type() == QEvent::Hide || e->type() == QEvent::WindowStateChange)) {
        FAwaitingFrame = false;
        return;
    }
    if (!OnScreenAndFramed())
        return;
    FAwaitingFrame = false;
    KeepInsideWorkArea();
}

void TZELForm::KeepInsideWorkArea()
{
    QScreen* own = screen();
    if (!own || windowState() != Qt::WindowNoState || !OnScreenAndFramed())
        return;
    const QRect wa = own->availableGeometry();
    FitIntoWorkArea(own);
    // A window placed before its frame was known, or grown by its contents
    // afterwards, can stand with its title bar above the screen: kept inside,
    // as the placing does, the left and top visible first. One that is inside
    // keeps the place the placing gave it.
    const QRect frame = frameGeometry();
    if (wa.contains(frame))
        return;
    const int left = std::max(wa.left(), std::min(frame.left(), wa.left() + wa.width() - frame.width()));
    const int top = std::max(wa.top(), std::min(frame.top(), wa.top() + wa.height() - frame.height()));
    MoveTo(left, top);
}

void TZELForm::AwaitFrame()
{
    FAwaitingFrame = true;
    // The frame may become known without an event of its own: look a few
    // times while the window manager takes the new window.
    QPointer<TZELForm> self(this);
    for (int ms : {25, 50, 100, 200, 400, 800, 1600})
        QTimer::singleShot(ms, this, [self] {
            if (self)
                self->FitOnceFramed(nullptr);
        });
}

void TZELForm::WatchPlacement()
{
    // While the window manager takes a new window (slowly on a busy machine)
    // and its contents settle, its place is looked at a few times more; after
    // that, where the person puts the window is theirs.
    QPointer<TZELForm> self(this);
    for (int ms : {300, 1000, 2000, 3500})
        QTimer::singleShot(ms, this, [self] {
            if (self)
                self->KeepInsideWorkArea();
        });
}
