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
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
}

int GuideLine::RoomHeight() const
{
    const QMargins m = contentsMargins();
    const int lines = GuideLines * fontMetrics().lineSpacing() + m.top() + m.bottom() + 2 * margin();
    // The text's own need at this width, as the label lays it out to draw it.
    const int needed = text().isEmpty() || width() <= 0 ? 0 : QLabel::heightForWidth(width());
    return std::max(lines, needed);
}

QSize GuideLine::sizeHint() const
{
    const_cast<GuideLine*>(this)->shownRoom_ = RoomHeight();
    return {QLabel::minimumSizeHint().width(), shownRoom_};
}

QSize GuideLine::minimumSizeHint() const { return sizeHint(); }

void GuideLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Narrower, the text may need another line; wider, the room may go back
    // to three lines.
    if (event->size().width() != event->oldSize().width() && RoomHeight() != shownRoom_)
        updateGeometry();
}

void GuideLine::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
}
