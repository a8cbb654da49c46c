#pragma once
// What a person sees and does, for the window tests: pictures read back from
// the X server (the part of the root window a widget covers, so whatever
// is really on screen there, other windows included) and real input sent
// through the X server with xdotool. A widget's own grab or a VTK view's
// grabFramebuffer() draws a fresh picture on demand and cannot tell whether
// the screen shows it.
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <optional>

#include "platform/tests/EventPump.h"
#include "platform/WindowOnScreen.h"

namespace onscreen {

// True on an X display where xdotool can send input.
inline bool CanSendInput()
{
    return std::getenv("DISPLAY") && QGuiApplication::platformName() == "xcb" &&
           !QStandardPaths::findExecutable("xdotool").isEmpty();
}

// The widget's rectangle in screen coordinates.
inline QRect ScreenRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// What the X server shows in a screen rectangle now.
inline QImage Grab(const QRect& rect)
{
    QScreen* screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// What the X server shows where the widget is.
inline QImage Grab(const QWidget* widget)
{
    return Grab(ScreenRect(widget));
}

// Pumps events until done() holds, at most the given time; returns done().
inline bool WaitUntil(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        testpump::PumpEvents();
    }
    return true;
}

// True when a person could work the widget's window now: the X server shows
// it where Qt puts its widgets (framed by the window manager, no move still
// on its way there, so that a click lands where the test aims it), and it is
// in front with the keyboard focus.
inline bool TakesInput(const QWidget* widget)
{
    const QWidget* window = widget->window();
    if (!window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed())
        return false;
    const std::optional<platform::WindowOnScreen> shown = platform::ShownWindow(window);
    if (shown && (!shown->framed || shown->client.topLeft() != window->geometry().topLeft()))
        return false;
    return window->isActiveWindow();
}

// Waits until a person could work the widget's window (see TakesInput),
// bringing it in front as a click on it would; at most the given time.
inline bool WaitUntilTakesInput(QWidget* widget, int milliseconds = 180000)
{
    QElapsedTimer asked;
    return WaitUntil(
        [&] {
            if (!widget->window()->isActiveWindow() && (!asked.isValid() || asked.elapsed() > 500)) {
                widget->window()->activateWindow();
                asked.start();
            }
            return TakesInput(widget);
        },
        milliseconds);
}

// What the X server shows where the widget is, once it has held still for
// stillMs (a window manager that places a window, or a view that draws, is
// done); a null image when it never held still within limitMs.
inline QImage SettledGrab(const QWidget* widget, int stillMs = 300, int limitMs = 180000)
{
    QImage last = Grab(widget);
    QElapsedTimer still;
    still.start();
    const bool settled = WaitUntil(
        [&] {
            QThread::msleep(20); // a grab now and then, not without pause
            const QImage now = Grab(widget);
            if (now != last) {
                last = now;
                still.restart();
            }
            return still.elapsed() >= stillMs;
        },
        limitMs);
    return settled ? last : QImage();
}

// Runs xdotool; false when it failed or had not finished within a minute
// (it waits for what --sync asks, which may never come), when it is stopped.
inline bool Xdotool(const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.setProcessChannelMode(QProcess::ForwardedChannels);
    xdotool.start("xdotool", arguments);
    if (!xdotool.waitForStarted(30000))
        return false;
    if (!xdotool.waitForFinished(60000)) {
        qWarning("xdotool %s did not finish within a minute: stopped", qPrintable(arguments.join(' ')));
        xdotool.kill();
        xdotool.waitForFinished(10000);
        return false;
    }
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

// Moves the pointer to a screen position. xdotool's --sync waits for the
// pointer to move, so a pointer already there is left alone.
inline bool MovePointer(const QPoint& position)
{
    if (QCursor::pos() == position)
        return true;
    return Xdotool({"mousemove", "--sync", QString::number(position.x()), QString::number(position.y())});
}

// Follows the button events this program's windows take. At the left
// button's release that ends a click it moves the pointer on to park, if
// there is one, before the click's action runs.
class ClickEvents : public QObject {
public:
    ClickEvents(int clicks, std::optional<QPoint> park) : Clicks(clicks), Park(park)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ClickEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (!watched->isWindowType() || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
                                         type != QEvent::MouseButtonDblClick))
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        Seen += QString(" %1 %2 at %3,%4")
                    .arg(type == QEvent::MouseButtonPress     ? "press"
                         : type == QEvent::MouseButtonRelease ? "release"
                                                              : "double-click")
                    .arg(int(mouse->button()))
                    .arg(mouse->globalPos().x())
                    .arg(mouse->globalPos().y());
        if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton && ++Releases == Clicks) {
            Parked = !Park || MovePointer(*Park);
            Taken = true;
        }
        return false;
    }
    bool Taken = false;
    bool Parked = false;
    int Releases = 0; // left-button releases taken
    QString Seen; // the button events taken, for a message

private:
    int Clicks;
    std::optional<QPoint> Park;
};

// Clicks a screen position on a window of this program with the left button
// (clicks times: 2 is a double-click), then moves the pointer on to park.
// The window manager holds the pointer at a press until it has passed the
// press on to the window (a click also raises and focuses it), and xdotool
// moves the pointer at once: a pointer moved away before then releases the
// button elsewhere, and on a busy machine the click is lost. So the pointer
// moves on only once the program has the click's release; the click's action
// runs after that. False when the click never reached the program within
// the given time.
inline bool ClickAt(const QPoint& position, std::optional<QPoint> park = std::nullopt, int clicks = 1,
                    int milliseconds = 60000)
{
    // A double-click whose first click came and whose second never did (a
    // loaded window manager has lost one) is given again, as a person would.
    for (int attempt = 1;; ++attempt) {
        ClickEvents events(clicks, park);
        QStringList arguments = {"mousemove", "--sync", QString::number(position.x()),
                                 QString::number(position.y()), "click"};
        if (clicks > 1)
            arguments << "--repeat" << QString::number(clicks);
        arguments << "1";
        if (!Xdotool(arguments))
            return false;
        if (WaitUntil([&] { return events.Taken; }, milliseconds))
            return events.Parked;
        const bool partial = events.Releases > 0;
        qWarning("%d click(s) at %d,%d never reached the program; it took:%s; the pointer is at %d,%d%s", clicks,
                 position.x(), position.y(), events.Seen.isEmpty() ? " nothing" : qPrintable(events.Seen),
                 QCursor::pos().x(), QCursor::pos().y(), partial && attempt < 3 ? "; clicking again" : "");
        if (!partial || attempt == 3)
            return false;
    }
}

// Clicks the middle of the widget with the left button, then leaves the
// pointer at park (screen coordinates), so that no tool tip comes up.
inline bool Click(const QWidget* widget, const QPoint& park)
{
    return ClickAt(ScreenRect(widget).center(), park);
}

// Pixels whose colour channels differ by more than tolerance; every pixel
// when the sizes differ.
inline int CountDifferentPixels(const QImage& a, const QImage& b, int tolerance = 0)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            count += std::abs(qRed(pa[x]) - qRed(pb[x])) > tolerance ||
                     std::abs(qGreen(pa[x]) - qGreen(pb[x])) > tolerance ||
                     std::abs(qBlue(pa[x]) - qBlue(pb[x])) > tolerance;
    }
    return count;
}

} // namespace onscreen
