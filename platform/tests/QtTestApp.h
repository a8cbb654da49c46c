#pragma once
// One QApplication for the widget tests of this program (offscreen).
#include <QApplication>
#include <cstdlib>

inline QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "vld_platform_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
