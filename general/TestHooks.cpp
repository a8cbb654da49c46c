#include "TestHooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "ZELForm.h"

namespace {

class ClickScript : public QObject {
public:
    ClickScript(const QString& script, std::string logPath) : logPath_(std::move(logPath))
    {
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
        const QString entry = pending->second.front();
        pending->second.pop_front();
        const int at = entry.indexOf('@');
        const QString button = at < 0 ? entry : entry.left(at);
        const QString waitFor = at < 0 ? QString() : entry.mid(at + 1);
        QPointer<QWidget> target(window);
        const std::string step = (window->objectName() + "." + button).toStdString();
        auto* timer = new QTimer(window);
        timer->start(50);
        QObject::connect(timer, &QTimer::timeout, window, [this, timer, target, button, waitFor, step] {
            if (!waitFor.isEmpty() && !QFile::exists(waitFor))
                return;
            // Stopped first: the click's action may pump events for a long
            // while (a wait for another program), before the timer goes.
            timer->stop();
            timer->deleteLater();
            auto* b = target ? target->findChild<QAbstractButton*>(button) : nullptr;
            if (!b)
                return;
            // Logged before the click: a modal window the click opens runs its own loop.
            if (!logPath_.empty())
                std::ofstream(logPath_, std::ios::app) << step << "\n";
            b->click();
        });
        return false;
    }

private:
    std::string logPath_;
    std::map<QString, std::deque<QString>> clicks_;
};

// Appends the text of each key press as a window of the program takes it.
// The window hands the key to its widget in the same call, before the
// program looks at anything else (a session's end included).
class KeyLog : public QObject {
public:
    explicit KeyLog(std::string path) : path_(std::move(path)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWindowType())
            return false;
        QString text = static_cast<QKeyEvent*>(event)->text();
        const auto* box = qobject_cast<const QLineEdit*>(QApplication::focusWidget());
        // A box that hides what is typed, wholly or in part (a password in a
        // server's address), has each key logged as "*".
        if (box && (box->echoMode() != QLineEdit::Normal ||
                    (box->inputMethodHints() & (Qt::ImhHiddenText | Qt::ImhSensitiveData))))
            text.fill('*');
        if (!text.isEmpty())
            std::ofstream(path_, std::ios::app | std::ios::binary) << text.toStdString();
        return false;
    }

private:
    std::string path_;
};

// Appends the name of each widget that takes the keyboard focus.
void LogFocus(const std::string& path)
{
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [path](QWidget*, QWidget* now) {
        if (!now)
            return;
        const QString name = now->objectName().isEmpty() ? now->metaObject()->className() : now->objectName();
        std::ofstream(path, std::ios::app | std::ios::binary) << name.toStdString() << "\n";
    });
}

void WatchCloseFile(const QString& path)
{
    auto* timer = new QTimer(qApp);
    auto ready = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [path, ready] {
        QWidget* main = TZELForm::Application().MainForm;
        if (!main || !main->isVisible())
            return;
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
    if (const char* clicks = std::getenv("VLD_TEST_CLICKS")) {
        const char* log = std::getenv("VLD_TEST_CLICK_LOG");
        qApp->installEventFilter(new ClickScript(QString::fromUtf8(clicks), log ? log : ""));
    }
    if (const char* keyLog = std::getenv("VLD_TEST_KEY_LOG"))
        qApp->installEventFilter(new KeyLog(keyLog));
    if (const char* focusLog = std::getenv("VLD_TEST_FOCUS_LOG"))
        LogFocus(focusLog);
    if (const char* closeFile = std::getenv("VLD_TEST_CLOSE_FILE"))
        WatchCloseFile(QString::fromUtf8(closeFile));
}

void RunWindowFindableTestHook()
{
    if (std::getenv("VLD_TEST_TERMINATE_WHEN_FINDABLE"))
        std::raise(SIGTERM);
}
