#pragma once
// Views make their OpenGL context when first shown; pictures of a session are
// taken only once every shown view has one.
#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/tests/EventPump.h"
#include "Child3D1.h"
#include "PatData.h"

// Pumps events until every shown view of the session (re-read on each pass,
// since a reload replaces it) has its context, at most ten seconds, then 50 ms more.
template <typename SessionOf>
void WaitForSessionViews(SessionOf session)
{
    QElapsedTimer timer;
    timer.start();
    auto allValid = [&] {
        TPatData* data = session();
        for (int i = 0; data && i < ChildViewTypeCount; ++i) {
            TChild3D1* v = data->View(i);
            if (v && v->isVisible() && !v->vtkWindow1()->isValid())
                return false;
        }
        return true;
    };
    while (!allValid() && timer.elapsed() < 10000)
        testpump::PumpEvents();
    timer.restart();
    do {
        testpump::PumpEvents();
    } while (timer.elapsed() < 50);
}
