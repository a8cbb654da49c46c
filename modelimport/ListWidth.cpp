#include "ListWidth.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include <algorithm>

int WidthForWholeRows(const QAbstractItemView* list, int contentsWidth)
{
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    const int wanted = contentsWidth + 2 * list->frameWidth() + scrollBar;
    const QScreen* screen = list->screen() ? list->screen() : QGuiApplication::primaryScreen();
    return screen ? std::min(wanted, screen->availableGeometry().width() / 2) : wanted;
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
