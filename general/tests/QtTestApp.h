#pragma once
// One QApplication for the widget tests of this program, made on first use
// with Qt's own high-DPI scaling off, as the programs run.
#include "ZELForm.h"
#include "platform/tests/QtTestApp.h"

inline QApplication* EnsureTestApplication()
{
    return &qttest::App("vld_general_tests", [] { TZELForm::DisableQtHighDpiScaling(); });
}
