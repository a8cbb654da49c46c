#pragma once
// Where the display server itself shows a window, as against where Qt
// believes it is: Qt takes a window's new place as soon as it asks for it,
// while the window manager moves the window (and frames a new one) in its
// own time.
#include <QPoint>

#include <optional>

class QWidget;

namespace platform {

// The top-left of a shown top-level widget's client area as the display
// server has it now, in Qt's screen coordinates; nothing when the server
// cannot be asked (a display other than X11, or the widget has no window).
std::optional<QPoint> WindowPositionOnScreen(const QWidget* window);

} // namespace platform
