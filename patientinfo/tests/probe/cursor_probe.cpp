// The cursor the X server shows now, for the tests of whole programs: prints
// its serial and its name ("watch"; "-" when it has none) on one line.
// cursor_probe; exits 0 when the server told it.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    int event = 0, error = 0;
    if (!XFixesQueryExtension(display, &event, &error)) {
        XCloseDisplay(display);
        return 1;
    }
    XFixesCursorImage* cursor = XFixesGetCursorImage(display);
    if (!cursor) {
        XCloseDisplay(display);
        return 1;
    }
    std::printf("%lu %s\n", cursor->cursor_serial, cursor->name && *cursor->name ? cursor->name : "-");
    XFree(cursor);
    XCloseDisplay(display);
    return 0;
}
