#pragma once
// One QApplication for a test program, made on first use and kept to the end.
#include <QApplication>
#include <cstdlib>
#include <string>

namespace qttest {

// The program's QApplication; when there is none yet, prepare (if given) runs
// first, for the settings Qt reads only when the application is made.
inline QApplication& App(const char* programName, void (*prepare)() = nullptr)
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    if (prepare)
        prepare();
    static std::string name = programName;
    static int argc = 1;
    static char* argv[] = {&name[0], nullptr};
    return *new QApplication(argc, argv);
}

// The offscreen platform unless QT_QPA_PLATFORM names another.
inline void OffscreenUnlessSet()
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

} // namespace qttest

inline QApplication& TestApp()
{
    return qttest::App("vld_platform_tests", qttest::OffscreenUnlessSet);
}
