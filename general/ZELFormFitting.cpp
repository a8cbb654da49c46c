// The base form keeps every window within the screen's work area: a form
// scaled up for a high resolution is shrunk to fit before it is placed.
#include "ZELForm.h"

#include <QLayout>
#include <QScreen>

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
