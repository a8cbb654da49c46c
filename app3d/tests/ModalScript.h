#pragma once
// Answers a modal dialog from inside a test: the action runs on the next
// modal dialog that opens (the event loop is polled for it).
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace modaltest {

inline void OnNextModal(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start(20);
}

} // namespace modaltest
