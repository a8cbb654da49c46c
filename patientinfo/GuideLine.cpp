#include "GuideLine.h"

namespace {

const int GuideLines = 3;

} // namespace

GuideLine::GuideLine(QWidget* parent) : QLabel(parent)
{
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
}

int GuideLine::RoomHeight() const
{
    const QMargins m = contentsMargins();
    return GuideLines * fontMetrics().lineSpacing() + m.top() + m.bottom() + 2 * margin();
}

QSize GuideLine::sizeHint() const { return {QLabel::minimumSizeHint().width(), RoomHeight()}; }

QSize GuideLine::minimumSizeHint() const { return {QLabel::minimumSizeHint().width(), 0}; }
