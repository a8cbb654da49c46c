#pragma once
// One QApplication for the tests of this program: on the display when there
// is one (the rendering tests need OpenGL), else on the offscreen platform.
#include <QApplication>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

#include <cstdlib>

inline QApplication* EnsureQtApplication()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return app;
    if (!std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // VTK's widget needs its OpenGL format before the first context is made.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    static int argc = 1;
    static char name[] = "vld_common_tests";
    static char* argv[] = { name, nullptr };
    return new QApplication(argc, argv);
}

// True when windows can be shown and drawn with OpenGL.
inline bool HasDisplay()
{
    EnsureQtApplication();
    return std::getenv("DISPLAY") && QGuiApplication::platformName() == "xcb";
}
