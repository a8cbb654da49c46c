// What the X server shows of a window, for the tests of whole programs:
// saves the screen's picture of the window (frame left out) as a PNG file.
// window_picture_probe <X window id> <file>; exits 0 when saved.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 64;
    QGuiApplication app(argc, argv);
    bool ok = false;
    const WId window = QString(argv[1]).toULongLong(&ok, 0);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!ok || !screen)
        return 64;
    return screen->grabWindow(window).save(argv[2], "PNG") ? 0 : 1;
}
