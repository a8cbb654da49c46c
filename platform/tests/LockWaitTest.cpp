// A wait for another program's lock, paused on the GUI thread: the windows
// are drawn meanwhile and the busy cursor is up until the wait ends, while
// the program's timers wait for its end. Off the GUI thread a pause only
// sleeps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <thread>


#include "platform/LockWait.h"
#include "platform/tests/EventPump.h"
#include "platform/tests/QtTestApp.h"

namespace {

class Counted : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

class LockWaitTest : public ::testing::Test {
protected:
    void SetUp() override { qttest::App("vld_platform_tests", qttest::OffscreenUnlessSet); }
    static bool Busy()
    {
        const QCursor* cursor = QApplication::overrideCursor();
        return cursor && cursor->shape() == Qt::WaitCursor;
    }
};

TEST_F(LockWaitTest, WhileItWaitsTheWindowsAreDrawnAndTheBusyCursorIsUp)
{
    Counted window;
    window.resize(200, 100);
    window.show();
    QCoreApplication::processEvents();
    int fired = 0;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    {
        platform::LockWait waiting;
        EXPECT_FALSE(Busy()) << "no cursor before the first pause: a lock taken at once shows nothing";
        const int paints = window.paints;
        window.update();
        timer.start(1);
        for (int i = 0; i < 5; ++i)
            waiting.Pause(20);
        EXPECT_GT(window.paints, paints) << "not drawn while it waited";
        EXPECT_TRUE(Busy());
        EXPECT_TRUE(platform::LockWaitShowing());
        EXPECT_EQ(fired, 0) << "a timer ran in the middle of the action that waits";
        {
            platform::LockWait inner; // a wait within the wait
            inner.Pause(1);
        }
        EXPECT_TRUE(Busy()) << "the inner wait's end ended the outer one's show";
    }
    EXPECT_FALSE(Busy());
    EXPECT_FALSE(platform::LockWaitShowing());
    // The held timer fires once the wait is over: given a minute on a busy machine.
    QElapsedTimer after;
    after.start();
    while (fired == 0 && after.elapsed() < 60000)
        testpump::PumpEvents();
    EXPECT_EQ(fired, 1) << "the timer's turn was lost";
}

TEST_F(LockWaitTest, OffTheGuiThreadAPauseOnlySleeps)
{
    bool busy = true;
    std::thread other([&] {
        platform::LockWait waiting;
        waiting.Pause(10);
        busy = platform::LockWaitShowing();
    });
    other.join();
    EXPECT_FALSE(busy);
    EXPECT_FALSE(Busy());
}

} // namespace
