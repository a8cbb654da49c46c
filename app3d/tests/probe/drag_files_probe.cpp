// A file manager's part in a drag, for the window tests: drags the files
// named on the command line from a small window of its own to a point of the
// screen and drops them there, with the real pointer (xdotool) and the X
// server's drag and drop protocol, as a person drags files from another
// program. drag_files_probe <x> <y> <file>...
// Prints "copy" when the window under the point took the files, "refused"
// when it did not; exits 0 for copy, 1 for refused, 2 when a step never came
// about, 64 for wrong arguments.
//
// No step is timed by the clock: each waits for what it needs. The press waits
// for the X server to show the window under the pointer; the pointer goes to
// the target in two steps, each after the target has answered the last
// position it was sent (XdndStatus); it lets go once the target has answered
// the second; the program stays to hand the files' names over until the
// target says it is done with them (XdndFinished).
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QRect>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// Generous: a machine at full load may take long over any one step.
constexpr int kStepLimitMs = 90000;

[[noreturn]] void GiveUp(const QString& step)
{
    std::fprintf(stderr, "drag_files_probe: %s did not come about\n", qPrintable(step));
    // The pointer's button is let go, so that the X server holds no press
    // of this program's for the next one (a window under it would take
    // every later click for a drag).
    QProcess release;
    release.start("xdotool", {"mouseup", "1"});
    if (!release.waitForFinished(10000))
        release.kill();
    std::printf("timeout\n");
    std::fflush(stdout);
    std::_Exit(2);
}

// Polls the condition from the running event loop (the drag runs one of its
// own) until it holds, then runs next; gives up after the step limit.
void WhenTrue(const char* step, std::function<bool()> done, std::function<void()> next)
{
    auto* timer = new QTimer(qApp);
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        if (done()) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            next();
        } else if (clock->elapsed() > kStepLimitMs) {
            GiveUp(step);
        }
    });
    timer->start();
}

// xdotool with the arguments, then next once it has finished; gives up when
// it has not within the step limit (its --sync waits for what may never come).
void Xdotool(const QStringList& arguments, std::function<void()> next)
{
    auto* process = new QProcess(qApp);
    const QString what = "xdotool " + arguments.join(' ');
    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, [=] {
        process->kill();
        GiveUp(what + " (it never finished)");
    });
    QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished),
                     [=](int code, QProcess::ExitStatus status) {
                         // Stopped at once: the process is deleted only once the
                         // drag's own loop, which next may start, has ended.
                         limit->stop();
                         process->deleteLater();
                         if (status != QProcess::NormalExit || code != 0)
                             GiveUp(what + " (it failed)");
                         next();
                     });
    QObject::connect(process, &QProcess::errorOccurred, [=](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            GiveUp(what + " (it could not start)");
    });
    limit->start(kStepLimitMs);
    process->start("xdotool", arguments);
}

// The drop target's answers, as they come to this program.
class XdndAnswers : public QAbstractNativeEventFilter {
public:
    explicit XdndAnswers(xcb_connection_t* connection)
        : status_(Atom(connection, "XdndStatus")), finished_(Atom(connection, "XdndFinished"))
    {
    }

    xcb_window_t own = 0; // this program's window: its answers do not count
    int statuses = 0;     // XdndStatus messages so far
    bool accepted = false; // the last one took the drop
    QRect sameAnswer;      // where the last one holds without being asked again
    bool finished = false;

    bool nativeEventFilter(const QByteArray& type, void* message, long*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (m->type == status_ && m->data.data32[0] != own) {
            ++statuses;
            accepted = m->data.data32[1] & 1;
            const uint32_t at = m->data.data32[2], size = m->data.data32[3];
            sameAnswer = QRect(int(at >> 16), int(at & 0xffff), int(size >> 16), int(size & 0xffff));
        } else if (m->type == finished_) {
            finished = true;
        }
        return false;
    }

private:
    static xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    const xcb_atom_t status_;
    const xcb_atom_t finished_;
};

class DragSource : public QWidget {
public:
    DragSource(QPoint target, QList<QUrl> files, XdndAnswers& answers)
        : QWidget(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint), target_(target),
          files_(std::move(files)), answers_(answers)
    {
        setGeometry(0, 0, 80, 80);
        setStyleSheet("background: #c04040");
    }

    bool pressed = false;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        if (pressed)
            return;
        pressed = true;
        auto* data = new QMimeData;
        data->setUrls(files_);
        // Qt frees the drag once the target has its data.
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        QTimer::singleShot(0, this, [this] { MoveThenWaitForAnswer(target_, [this] { Nudge(); }); });
        const bool copied = drag->exec(Qt::CopyAction) == Qt::CopyAction;
        dragEnded_ = true;
        std::printf("%s\n", copied ? "copy" : "refused");
        std::fflush(stdout);
        if (!copied)
            QApplication::exit(1);
        else // the target asks for the files' names after the drop
            WhenTrue("the target's end of the drop", [this] { return answers_.finished; }, [] { QApplication::exit(0); });
    }

private:
    // Moves the pointer to the point, then next once the target has answered
    // a position sent since.
    void MoveThenWaitForAnswer(QPoint point, std::function<void()> next)
    {
        const int before = answers_.statuses;
        Xdotool({"mousemove", "--sync", QString::number(point.x()), QString::number(point.y())}, [=] {
            WhenTrue(
                "the target's answer",
                [=] {
                    // The source asks no more while the pointer stays where the
                    // last answer holds.
                    return answers_.statuses > before ||
                           (answers_.statuses > 0 && answers_.accepted && answers_.sameAnswer.contains(point));
                },
                next);
        });
    }

    // A second position, asked after the target has answered the first, so
    // that the target knows the drag well by the drop; then the drop.
    void Nudge()
    {
        MoveThenWaitForAnswer(target_ + QPoint(3, 3), [this] {
            // The drag's own loop ends as the button is let go.
            Xdotool({"mouseup", "1"},
                    [this] { WhenTrue("the drag's end as the button was let go", [this] { return dragEnded_; }, [] {}); });
        });
    }

    QPoint target_;
    QList<QUrl> files_;
    XdndAnswers& answers_;
    bool dragEnded_ = false;
};

// The window is mapped and is what the X server shows at the point.
bool ShownAt(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, QPoint point)
{
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable)
        return false;
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, root, root, int16_t(point.x()), int16_t(point.y())),
        nullptr);
    const bool shown = at && at->child == window;
    std::free(at);
    return shown;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: drag_files_probe x y file...\n");
        return 64;
    }
    QApplication app(argc, argv);
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "drag_files_probe: no X display\n");
        return 64;
    }
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen; ++i)
        xcb_screen_next(&roots);
    const xcb_window_t root = roots.data->root;
    XdndAnswers answers(connection);
    app.installNativeEventFilter(&answers);
    QList<QUrl> files;
    for (int i = 3; i < argc; ++i)
        files.push_back(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    DragSource source(QPoint(std::atoi(argv[1]), std::atoi(argv[2])), files, answers);
    source.show();
    // Once the X server shows the window, the pointer presses in it.
    const QPoint press(40, 40);
    const auto window = xcb_window_t(source.winId());
    answers.own = window;
    WhenTrue("the drag window on the screen", [&] { return ShownAt(connection, root, window, press); }, [&] {
        Xdotool({"mousemove", "--sync", QString::number(press.x()), QString::number(press.y()), "mousedown", "1"},
                [&] { WhenTrue("the press", [&] { return source.pressed; }, [] {}); });
    });
    const int code = app.exec();
    xcb_disconnect(connection);
    return code;
}
