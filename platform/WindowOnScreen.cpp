#include "WindowOnScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace platform {
namespace {

// A connection of our own to the display Qt uses: the question is answered
// by the server, whatever Qt's connection still has queued.
struct Display {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;

    Display()
    {
        int screen = 0;
        connection = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screen && it.rem; ++i)
            xcb_screen_next(&it);
        if (it.rem)
            root = it.data->root;
    }
    ~Display()
    {
        if (connection)
            xcb_disconnect(connection);
    }
};

Display* TheDisplay()
{
    static const std::unique_ptr<Display> display = [] {
        auto d = std::make_unique<Display>();
        return d->connection && d->root ? std::move(d) : nullptr;
    }();
    return display.get();
}

} // namespace

std::optional<QPoint> WindowPositionOnScreen(const QWidget* window)
{
    if (!window || !window->windowHandle() || QGuiApplication::platformName() != "xcb" || !std::getenv("DISPLAY"))
        return std::nullopt;
    Display* display = TheDisplay();
    if (!display)
        return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window->windowHandle()->winId());
    xcb_translate_coordinates_cookie_t cookie = xcb_translate_coordinates(display->connection, id, display->root, 0, 0);
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(display->connection, cookie, nullptr);
    if (!reply)
        return std::nullopt;
    const QPoint native(reply->dst_x, reply->dst_y);
    std::free(reply);
    // Qt scales its coordinates about the top-left of the window's screen.
    const QScreen* screen = window->windowHandle()->screen();
    const qreal factor = window->windowHandle()->devicePixelRatio();
    if (!screen || factor <= 0)
        return native;
    const QPoint origin = screen->geometry().topLeft();
    const QPointF logical = QPointF(native - origin) / factor;
    return origin + QPoint(static_cast<int>(std::lround(logical.x())), static_cast<int>(std::lround(logical.y())));
}

} // namespace platform
