#include "GuideLine.h"

#include <QEvent>
#include <QResizeEvent>
#include <algorithm>

namespace {

const int GuideLines = 3;

} // namespace

GuideLine::GuideLine(QWidget* parent) : QLabel(parent)
{
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
}

void GuideLine::SetRoomFor(const QStringList& texts)
{
    if (texts == texts_)
        return;
    texts_ = texts;
    updateGeometry();
}

int GuideLine::Needed(const QString& text, int width) const
{
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right() - 2 * margin();
    if (text.isEmpty() || inner <= 0)
        return 0;
    const QRect bounds =
        fontMetrics().boundingRect(QRect(0, 0, inner, 1 << 20), int(alignment()) | Qt::TextWordWrap, text);
    return bounds.height() + m.top() + m.bottom() + 2 * margin();
}

int GuideLine::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    int room = GuideLines * fontMetrics().lineSpacing() + m.top() + m.bottom() + 2 * margin();
    for (const QString& text : texts_)
        room = std::max(room, Needed(text, width));
    // The text shown, as the label lays it out to draw it.
    if (!text().isEmpty())
        room = std::max(room, QLabel::heightForWidth(width));
    return room;
}

QSize GuideLine::sizeHint() const
{
    // Asked before the page gave it its width (a label starts a few words
    // wide), it asks for three lines: what its texts need at such a width
    // would stay asked of the page around it, a scroll into nothing. The
    // page's layout asks heightForWidth at the width it gives.
    const int width = this->width();
    const int base = heightForWidth(1 << 20);
    if (width < fontMetrics().averageCharWidth() * 30)
        return {QLabel::minimumSizeHint().width(), base};
    return {QLabel::minimumSizeHint().width(), heightForWidth(width)};
}

QSize GuideLine::minimumSizeHint() const { return sizeHint(); }

void GuideLine::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
}

void GuideLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}
