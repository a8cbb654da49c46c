#include "LockWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace platform {

namespace {

// What reaches the program while it waits: painting goes on, the rest is
// dropped (what a person did) or held until the wait is over.
class WhileWaiting : public QObject {
public:
    // The windows activated or deactivated meanwhile: told once the wait is over.
    std::vector<QPointer<QWidget>> activations;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::NativeGesture:
            return event->spontaneous();
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true; // a drop starts an action of its own: refused (a drag event starts ignored)
        case QEvent::Close:
            if (!event->spontaneous())
                return false;
            event->ignore(); // the window stays until the action has finished
            return true;
        case QEvent::Timer:
            // A timer left unanswered fires again after its interval: what
            // it starts comes once the wait is over.
            return true;
        case QEvent::ActivationChange:
            if (!event->spontaneous() || !watched->isWidgetType())
                return false;
            activations.emplace_back(static_cast<QWidget*>(watched));
            return true;
        default:
            return false;
        }
    }
};

struct Showing {
    int waits = 0; // waits showing now (one inside another: the outer one's end ends it)
    WhileWaiting* filter = nullptr;
};

Showing& State()
{
    static Showing state;
    return state;
}

QApplication* GuiThreadApplication()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread() ? app : nullptr;
}

void BeginShowing(QApplication* app)
{
    Showing& state = State();
    if (state.waits++ > 0)
        return;
    state.filter = new WhileWaiting;
    app->installEventFilter(state.filter);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void EndShowing()
{
    Showing& state = State();
    if (--state.waits > 0)
        return;
    QApplication::restoreOverrideCursor();
    if (!state.filter)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(state.filter);
    // A window activated meanwhile acts on it once the action has finished.
    for (const QPointer<QWidget>& window : state.filter->activations)
        if (window)
            QCoreApplication::postEvent(window, new QEvent(QEvent::ActivationChange));
    delete state.filter;
    state.filter = nullptr;
}

} // namespace

LockWait::~LockWait()
{
    if (showing_)
        EndShowing();
}

void LockWait::Pause(int ms)
{
    QApplication* app = GuiThreadApplication();
    if (!app) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    if (!showing_) {
        showing_ = true;
        BeginShowing(app);
    }
    QElapsedTimer paused;
    paused.start();
    for (;;) {
        // Other programs' requests (sockets) wait; the window system's
        // events are handled, through the filter above.
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
        const qint64 left = ms - paused.elapsed();
        if (left <= 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(left, 10)));
    }
}

bool LockWaitShowing()
{
    return State().waits > 0;
}

} // namespace platform
