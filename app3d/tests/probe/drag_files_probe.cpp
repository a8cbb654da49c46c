// A file manager's part in a drag, for the window tests: drags the files
// named on the command line from a small window of its own to a point of the
// screen and drops them there, with the real pointer (xdotool) and the X
// server's drag and drop protocol, as a person drags files from another
// program. drag_files_probe <x> <y> <file>...
// Prints "copy" when the window under the point took the files, "refused"
// when it did not; exits 0 for copy, 1 for refused, 64 for wrong arguments.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSource : public QWidget {
public:
    DragSource(QPoint target, QList<QUrl> files)
        : QWidget(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint), target_(target),
          files_(std::move(files))
    {
        setGeometry(0, 0, 80, 80);
        setStyleSheet("background: #c04040");
    }

    int result = 1;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* data = new QMimeData;
        data->setUrls(files_);
        // Qt frees the drag once the target has its data.
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        // The pointer goes to the target in two steps (the second one after the
        // target has answered the first) and lets go there.
        const QString x = QString::number(target_.x()), y = QString::number(target_.y());
        QTimer::singleShot(0, this, [x, y, this] {
            QProcess::startDetached("xdotool", {"mousemove", "--sync", x, y, "sleep", "0.3", "mousemove", "--sync",
                                                QString::number(target_.x() + 3), QString::number(target_.y() + 3),
                                                "sleep", "0.3", "mouseup", "1"});
        });
        result = drag->exec(Qt::CopyAction) == Qt::CopyAction ? 0 : 1;
        std::printf("%s\n", result == 0 ? "copy" : "refused");
        std::fflush(stdout);
        // The target asks for the files' names after the drop: answer for a while.
        QTimer::singleShot(3000, qApp, &QApplication::quit);
    }

private:
    QPoint target_;
    QList<QUrl> files_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: drag_files_probe x y file...\n");
        return 64;
    }
    QApplication app(argc, argv);
    QList<QUrl> files;
    for (int i = 3; i < argc; ++i)
        files.push_back(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    DragSource source(QPoint(std::atoi(argv[1]), std::atoi(argv[2])), files);
    source.show();
    // Once the window is on the screen, the pointer presses in it.
    QTimer::singleShot(300, &source, [] {
        QProcess::startDetached("xdotool", {"mousemove", "--sync", "40", "40", "mousedown", "1"});
    });
    app.exec();
    return source.result;
}
