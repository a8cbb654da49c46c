#pragma once
// One step of a test's wait for what the event loop brings (a window shown,
// a paint, a child program's answer): runs the events that are due, then
// sleeps until the next event comes or the given time has passed. A loop of
// processEvents() alone never sleeps: it spins on a core the programs and
// the X server it waits for need, most of all on a busy machine.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace testpump {

inline void PumpEvents(int sleepAtMostMs = 10)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(sleepAtMostMs);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Lets queued calls and paint events run for the given time.
inline void PumpEventsFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    do {
        PumpEvents(static_cast<int>(std::clamp<qint64>(milliseconds - timer.elapsed(), 1, 10)));
    } while (timer.elapsed() < milliseconds);
}

} // namespace testpump
