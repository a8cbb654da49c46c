#pragma once
// What the X server shows of a window of the built program, read back by
// window_picture_probe (the test programs themselves draw offscreen).
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <string>

namespace windowpicture {

// What the X server shows of the window now; a null image when it cannot be read.
inline QImage WindowPicture(const std::string& window, const std::string& file)
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM"); // the X server's picture, not an offscreen one
    probe.setProcessEnvironment(env);
    probe.start(WINDOW_PICTURE_PROBE, {QString::fromStdString(window), QString::fromStdString(file)});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return {};
    return QImage(QString::fromStdString(file));
}

// The window's picture once it has held still (the window manager and the
// program are done drawing).
inline QImage SettledPicture(const std::string& window, const std::string& file)
{
    QImage last = WindowPicture(window, file);
    for (int same = 0, i = 0; same < 3 && i < 100; ++i) {
        const QImage now = WindowPicture(window, file);
        same = now == last && !now.isNull() ? same + 1 : 0;
        last = now;
    }
    return last;
}

} // namespace windowpicture
