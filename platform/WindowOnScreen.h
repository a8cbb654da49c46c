#pragma once
// Where the display server itself shows a window, as against where Qt
// believes it is: Qt takes a window's new place as soon as it asks for it,
// and while the window manager frames a new window Qt's idea of the frame
// passes through odd values, while the server holds what the screen shows.
#include <QMargins>
#include <QPoint>
#include <QRect>

#include <optional>

class QWidget;

namespace platform {

// A top-level window as the display server has it now, in Qt's screen
// coordinates.
struct WindowOnScreen {
    QRect client;   // the window's own area
    QMargins frame; // the window manager's frame around it, as it says
    bool framed = false; // the window manager has said how large its frame is
    QRect Frame() const { return client.marginsAdded(frame); }
};

// The shown top-level widget's window as the server has it; nothing when the
// server cannot be asked (a display other than X11, or no window yet).
std::optional<WindowOnScreen> ShownWindow(const QWidget* window);

} // namespace platform
