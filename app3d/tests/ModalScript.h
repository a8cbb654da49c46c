#pragma once
// Answers a modal dialog from inside a test: the action runs on the next
// modal dialog that opens (the event loop is polled for it). When none opens
// within a generous limit the test that asked fails, naming what the screen
// showed, and the looking stops, so that it cannot act on a later test's
// dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "platform/tests/TestWatch.h"

namespace modaltest {

// How long a dialog may take to come; a machine at full load is slow to open one.
constexpr int kNextModalLimitMs = 300000;

inline std::string CurrentTestName()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
}

inline void OnNextModal(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    const std::string test = CurrentTestName();
    QObject::connect(timer, &QTimer::timeout, [timer, action, clock, test] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (clock->elapsed() > kNextModalLimitMs) {
            timer->stop();
            timer->deleteLater();
            if (CurrentTestName() == test)
                ADD_FAILURE() << "no modal dialog opened within " << kNextModalLimitMs / 1000
                              << " s for the test to answer. " << testwatch::WhatWasSeen();
        }
    });
    timer->start(20);
}

} // namespace modaltest
