#pragma once
// Plays the user's part in modal dialogs: every few milliseconds the step
// function sees the active modal widget and may return an action for it. The
// action runs from the event loop, so that a modal window it opens runs its
// own loop while the script goes on looking.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

class ModalScript {
public:
    using Action = std::function<void()>;

    explicit ModalScript(std::function<Action(QWidget* modal)> step) : step_(std::move(step))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (pending_)
                return;
            QWidget* modal = QApplication::activeModalWidget();
            Action action = step_(modal);
            if (!action)
                return;
            pending_ = true;
            QTimer::singleShot(0, [this, action, modal] {
                pending_ = false;
                // Only on the window it was meant for: that one may have
                // closed, or opened another, in the meantime.
                if (QApplication::activeModalWidget() == modal)
                    action();
            });
        });
        timer_.start();
    }

private:
    std::function<Action(QWidget*)> step_;
    QTimer timer_;
    bool pending_ = false;
};
