#include "WindowOnScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>

namespace platform {
namespace {

// A connection of our own to the display Qt uses: the question is answered
// by the server, whatever Qt's connection still has queued.
struct Display {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;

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
        const char name[] = "_NET_FRAME_EXTENTS";
        xcb_generic_error_t* error = nullptr;
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::strlen(name), name), &error);
        std::free(error);
        if (atom) {
            frameExtents = atom->atom;
            std::free(atom);
        }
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

template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> Owned(Reply* reply)
{
    return {reply, &std::free};
}

// Qt scales its coordinates about the top-left of the window's screen.
struct Scaling {
    QPoint origin;
    qreal factor = 1;
    QPoint Point(int x, int y) const
    {
        const QPointF logical = QPointF(QPoint(x, y) - origin) / factor;
        return origin + QPoint(static_cast<int>(std::lround(logical.x())), static_cast<int>(std::lround(logical.y())));
    }
    int Length(int n) const { return static_cast<int>(std::lround(n / factor)); }
};

} // namespace

std::optional<WindowOnScreen> ShownWindow(const QWidget* window)
{
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!handle || QGuiApplication::platformName() != "xcb" || !std::getenv("DISPLAY"))
        return std::nullopt;
    Display* display = TheDisplay();
    if (!display)
        return std::nullopt;
    xcb_connection_t* c = display->connection;
    const auto id = static_cast<xcb_window_t>(handle->winId());
    const auto cookie = xcb_translate_coordinates(c, id, display->root, 0, 0);
    const auto geometryCookie = xcb_get_geometry(c, id);
    const auto extentsCookie =
        xcb_get_property(c, 0, id, display->frameExtents, XCB_ATOM_CARDINAL, 0, 4);
    // A window gone meanwhile answers with an error, taken here rather than
    // left queued on the connection.
    xcb_generic_error_t* errors[3] = {};
    const auto position = Owned(xcb_translate_coordinates_reply(c, cookie, &errors[0]));
    const auto geometry = Owned(xcb_get_geometry_reply(c, geometryCookie, &errors[1]));
    const auto extents = Owned(xcb_get_property_reply(c, extentsCookie, &errors[2]));
    for (xcb_generic_error_t* error : errors)
        std::free(error);
    if (!position || !geometry)
        return std::nullopt;
    Scaling scaling;
    if (const QScreen* screen = handle->screen())
        scaling.origin = screen->geometry().topLeft();
    if (handle->devicePixelRatio() > 0)
        scaling.factor = handle->devicePixelRatio();
    WindowOnScreen shown;
    shown.client = QRect(scaling.Point(position->dst_x, position->dst_y),
                         QSize(scaling.Length(geometry->width), scaling.Length(geometry->height)));
    if (extents && extents->type == XCB_ATOM_CARDINAL && extents->format == 32 &&
        xcb_get_property_value_length(extents.get()) == 4 * 4) {
        // left, right, top, bottom
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(extents.get()));
        shown.frame = QMargins(scaling.Length(static_cast<int>(v[0])), scaling.Length(static_cast<int>(v[2])),
                               scaling.Length(static_cast<int>(v[1])), scaling.Length(static_cast<int>(v[3])));
        shown.framed = true;
    }
    return shown;
}

} // namespace platform
