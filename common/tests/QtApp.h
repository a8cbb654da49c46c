#pragma once
// One QApplication for the tests of this program: on the display when there
// is one (the rendering tests need OpenGL), else on the offscreen platform.
#include <QApplication>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

#include <cstdlib>

#include "platform/tests/QtTestApp.h"

inline QApplication* EnsureQtApplication()
{
    return &qttest::App("vld_common_tests", [] {
        if (!std::getenv("DISPLAY"))
            qttest::OffscreenUnlessSet();
        // VTK's widget needs its OpenGL format before the first context is made.
        QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    });
}

// True when windows can be shown and drawn with OpenGL.
inline bool HasDisplay()
{
    EnsureQtApplication();
    return std::getenv("DISPLAY") && QGuiApplication::platformName() == "xcb";
}
