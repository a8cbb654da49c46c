#pragma once
// What the patient window's tests share: the application set up as the
// program sets it up, a home whose "CX.ini" names a data path and a
// database, the window shown, typing into it and the boxes it showed.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "common/GlyphBitmapScaling.h"
#include "general/ZELForm.h"
#include "general/tests/TestEnvironment.h"
#include "patientinfo/Main1.h"
#include "platform/tests/QtTestApp.h"
#include "platform/tests/TestFiles.h"

namespace windowtest {

inline void PrepareApplication()
{
    qttest::App("vld_patientinfo_tests", [] {
        qttest::OffscreenUnlessSet();
        TZELForm::DisableQtHighDpiScaling();
    });
    TZELForm::RegisterGlobalFixes();
    InstallGlyphBitmapScaling(); // as the program does at start-up
}

// Makes the data path "<home>/patients/" and writes "CX.ini" naming it and
// the database setting; returns the data path.
inline std::string WriteSettings(const std::string& home, const std::string& database)
{
    const std::string dataPath = home + "/patients/";
    ::mkdir(dataPath.c_str(), 0777);
    ::mkdir((home + "/data/Calyxa 3D").c_str(), 0777);
    WriteWholeFile(home + "/data/Calyxa 3D/CX.ini", "[Main]\r\nDataPath=" + dataPath + "\r\nDataBase=" + database +
                                                        "\r\n");
    return dataPath;
}

// A patient window set up as the program sets it up, shown and active, so
// that clicks and keys reach it as a person's do.
inline TAppCX* NewShownWindow()
{
    auto* window = new TAppCX(nullptr);
    window->InitFromCommandLine(false, "");
    TZELForm::Application().MainForm = window;
    window->show();
    QApplication::setActiveWindow(window);
    return window;
}

// The texts of the boxes shown so far, in order.
inline std::vector<std::string> BoxTexts(const testenv::PresenterScope& boxes)
{
    std::vector<std::string> texts;
    for (const auto& b : boxes.presenter->boxes)
        texts.push_back(b.text);
    return texts;
}

// Types text key by key, letters beyond ASCII too, as a keyboard layout of
// that language sends them.
inline void TypeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

// Clicks into a box, replaces its text by typing, and leaves it with Tab.
inline void TypeInto(QLineEdit* box, const std::string& text)
{
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, QString::fromStdString(text));
    QTest::keyClick(box, Qt::Key_Tab);
}

} // namespace windowtest
