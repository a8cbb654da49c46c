#include "ListWidth.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QWidgetItem>

#include <algorithm>
#include <optional>

#include "platform/WindowOnScreen.h"

namespace {

// The width of the frame the window manager gives the window: as it says for
// the window, or else for the window it is shown over; before either is on
// screen, room for a wide frame.
int FrameWidth(const QWidget* window)
{
    for (const QWidget* w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (const std::optional<platform::WindowOnScreen> shown = platform::ShownWindow(w))
            if (shown->framed)
                return shown->frame.left() + shown->frame.right();
    }
    constexpr int kWideFrame = 16;
    return kWideFrame;
}

// The least width the list's window needs beside the list.
int WidthBeside(QAbstractItemView* list)
{
    QWidget* window = list->window();
    if (window == list || !window->layout())
        return 0;
    // Brought up to date: the nested layouts keep their last measures until then.
    window->layout()->activate();
    const int listLeast = QWidgetItem(list).minimumSize().width();
    return std::max(0, window->layout()->totalMinimumSize().width() - listLeast);
}

} // namespace

int WidthForWholeRows(QAbstractItemView* list, int contentsWidth)
{
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    const int wanted = contentsWidth + 2 * list->frameWidth() + scrollBar;
    const QScreen* screen = list->screen() ? list->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return wanted;
    const int wide = screen->availableGeometry().width();
    const int room = std::min(wide / 2, wide - FrameWidth(list->window()) - WidthBeside(list));
    // Never narrower than the list would be without rows to show whole.
    return std::max(std::min(wanted, room), std::min(list->minimumSizeHint().width(), wanted));
}

int RowTextWidth(const QAbstractItemView* list, const QStringList& texts)
{
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    // A row keeps a focus margin on either side of its text, and a pixel more.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    return widest + 2 * margin;
}
