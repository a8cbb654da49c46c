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
#include <optional>

#include "platform/WindowOnScreen.h"

namespace {

// The shown window as the screen shows it once the window manager has mapped
// and framed it: the display server's word where it can be asked, else Qt's.
// Nothing while the window manager is still at work: while a window is being
// framed, Qt sees it pass through the screen's corner and its frame first as
// large as a pixel.
std::optional<platform::WindowOnScreen> ShownFramed(const QWidget* form)
{
    if (!form->isVisible() || !form->windowHandle() || !form->windowHandle()->isExposed())
        return std::nullopt;
    if (std::optional<platform::WindowOnScreen> shown = platform::ShownWindow(form))
        return shown->framed ? shown : std::nullopt;
    const QRect frame = form->frameGeometry();
    const QRect client = form->geometry();
    if (frame == client || !frame.contains(client))
        return std::nullopt;
    platform::WindowOnScreen shown;
    shown.client = client;
    shown.frame = QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    shown.framed = true;
    return shown;
}

} // namespace

void TZELForm::FitIntoWorkArea(const QScreen* screen, const QMargins& frame)
{
    if (!screen)
        return;
    const QRect wa = screen->availableGeometry();
    const QSize framed = size().grownBy(frame);
    if (framed.width() <= wa.width() && framed.height() <= wa.height())
        return;
    // The window manager's frame around the client area stays as it is.
    const int width = std::min(framed.width(), wa.width()) - (frame.left() + frame.right());
    const int height = std::min(framed.height(), wa.height()) - (frame.top() + frame.bottom());
    // Never below what the form's layout needs: such a form is placed at the
    // work area's left and top.
    const QSize least = minimumSize().expandedTo(layout() ? layout()->totalMinimumSize() : QSize());
    resize(std::max(width, least.width()), std::max(height, least.height()));
}

bool TZELForm::OnScreenAndFramed() const
{
    return ShownFramed(this).has_value();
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
    if (!own || windowState() != Qt::WindowNoState)
        return;
    const std::optional<platform::WindowOnScreen> shown = ShownFramed(this);
    if (!shown)
        return;
    const QRect wa = own->availableGeometry();
    FitIntoWorkArea(own, shown->frame);
    // A window placed before its frame was known, or grown by its contents
    // afterwards, can stand with its title bar above the screen: kept inside,
    // as the placing does, the left and top visible first. One that is inside
    // keeps the place the placing gave it.
    const QRect frame(shown->Frame().topLeft(), size().grownBy(shown->frame));
    if (wa.contains(frame))
        return;
    const int left = std::max(wa.left(), std::min(frame.left(), wa.left() + wa.width() - frame.width()));
    const int top = std::max(wa.top(), std::min(frame.top(), wa.top() + wa.height() - frame.height()));
    MoveFrameTo(QPoint(left, top), shown->frame);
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
