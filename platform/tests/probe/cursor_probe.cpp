// The cursor the X server shows now, for the tests of whole programs: prints
// its serial, its name ("watch"; "-" when it has none) and a checksum of its
// picture on one line.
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
    unsigned long long sum = 1469598103934665603ull; // FNV-1a over the picture's pixels
    for (int i = 0; i < int(cursor->width) * int(cursor->height); ++i) {
        sum ^= static_cast<unsigned long long>(cursor->pixels[i] & 0xFFFFFFFFul);
        sum *= 1099511628211ull;
    }
    std::printf("%lu %s %016llx\n", cursor->cursor_serial, cursor->name && *cursor->name ? cursor->name : "-", sum);
    XFree(cursor);
    XCloseDisplay(display);
    return 0;
}
