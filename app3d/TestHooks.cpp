/*
 * Reads two environment variables and, when they are set, lets a test script click buttons in
 * named windows and close the main window from outside. Each install is done once, at start-up,
 * and both work through the application object: one as an event filter on every object, one as a
 * timer.
 */
#include "TestHooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <deque>
#include <map>

#include "general/ZELForm.h"

namespace {

class ClickScript : public QObject {
public:
    explicit ClickScript(const QString& script)
    {
        // A step without a dot, or with one as its first character, is skipped, so "Form.OK;;junk"
        // yields one click.
        for (const QString& step : script.split(';', Qt::SkipEmptyParts)) {
            const int dot = step.indexOf('.');
            if (dot > 0)
                clicks_[step.left(dot).trimmed()].push_back(step.mid(dot + 1).trimmed());
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        auto pending = clicks_.find(window->objectName());
        if (!window->isWindow() || pending == clicks_.end() || pending->second.empty())
            return false;
        const QString button = pending->second.front();
        pending->second.pop_front();
        QPointer<QWidget> target(window);
        // The click waits 50 ms so the window can finish showing, and QPointer turns it into
        // nothing when the window is gone by then.
        QTimer::singleShot(50, window, [target, button] {
            if (!target)
                return;
            if (auto* b = target->findChild<QAbstractButton*>(button))
                b->click();
        });
        return false;
    }

private:
    std::map<QString, std::deque<QString>> clicks_;
};

void WatchCloseFile(const QString& path)
{
    auto* timer = new QTimer(qApp);
    auto ready = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [path, ready] {
        QWidget* main = TZELForm::Application().MainForm;
        if (!main || !main->isVisible())
            return;
        // The ready marker is tried on each tick until it is written, and only after the main
        // window is visible.
        if (!*ready) {
            QFile marker(path + ".ready");
            *ready = marker.open(QIODevice::WriteOnly);
        }
        if (QFile::exists(path))
            main->close();
    });
    timer->start(100);
}

} // namespace

void InstallTestHooks()
{
    if (const char* clicks = std::getenv("VLD3D_TEST_CLICKS"))
        qApp->installEventFilter(new ClickScript(QString::fromUtf8(clicks)));
    if (const char* closeFile = std::getenv("VLD3D_TEST_CLOSE_FILE"))
        WatchCloseFile(QString::fromUtf8(closeFile));
}
