#pragma once
// One QApplication for the widget tests of this program, made on first use
// with Qt's own high-DPI scaling off, as the programs run.
#include <QApplication>

#include "ZELForm.h"

inline QApplication* EnsureTestApplication()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return app;
    static int argc = 1;
    static char name[] = "vld_general_tests";
    static char* argv[] = {name, nullptr};
    TZELForm::DisableQtHighDpiScaling();
    return new QApplication(argc, argv);
}
