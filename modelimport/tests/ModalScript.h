#pragma once
// Plays the user's part in modal dialogs: every few milliseconds the step
// function sees the active modal widget and may return an action for it. The
// action runs from the event loop, so that a modal window it opens runs its
// own loop while the script goes on looking.
//
// A modal window that the script leaves alone for longer than the limit (the
// step never returns an action for it: a window the test did not expect, or
// one that never came about as the step waits for) would hold the test in
// its loop for good: the test fails naming it and what the screen showed,
// and the window is closed, so that the code that opened it goes on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

#include "platform/tests/TestWatch.h"

namespace modaltest {

// How long a modal window may wait for a test's answer; a machine at full
// load may take long to show and draw one.
constexpr int kUnansweredModalLimitMs = 300000;

// A modal window for a failure's message: its class and title.
inline std::string DescribeModal(const QWidget* modal)
{
    return std::string(modal->metaObject()->className()) + " \"" + modal->windowTitle().toStdString() + "\"";
}

// Fails the test for a modal window nobody answered and closes it.
inline void CloseUnansweredModal(QWidget* modal, int openMs, const std::string& waitedFor)
{
    ADD_FAILURE() << "the modal window " << DescribeModal(modal) << " was open for " << openMs / 1000
                  << " s and the test never answered it (" << waitedFor
                  << "); it is closed now. " << testwatch::WhatWasSeen();
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

} // namespace modaltest

class ModalScript {
public:
    using Action = std::function<void()>;

    // limitMs: how long a modal window may go unanswered.
    explicit ModalScript(std::function<Action(QWidget* modal)> step,
                         int limitMs = modaltest::kUnansweredModalLimitMs)
        : step_(std::move(step)), limitMs_(limitMs)
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (pending_)
                return;
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != unanswered_) {
                unanswered_ = modal;
                since_.start();
            }
            Action action = step_(modal);
            if (!action) {
                if (modal && unanswered_ == modal && since_.elapsed() > limitMs_) {
                    unanswered_ = nullptr;
                    modaltest::CloseUnansweredModal(modal, int(since_.elapsed()), "the script had no answer for it");
                }
                return;
            }
            unanswered_ = nullptr;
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
    int limitMs_;
    QTimer timer_;
    bool pending_ = false;
    QPointer<QWidget> unanswered_; // the modal window the step has not answered yet
    QElapsedTimer since_;          // since it became the active one
};
