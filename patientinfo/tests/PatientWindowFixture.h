#pragma once
// The patient window's tests: a home whose "CX.ini" names a data path and a
// SQLite database, the window made on demand (or shown and active, so that
// clicks and keys reach it as a person's do), boxes recorded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "WindowTestSetup.h"
#include "general/tests/TestEnvironment.h"
#include "patientinfo/Main1.h"
#include "patientinfo/PatientDatabase.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/TestHome.h"

class PatientWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        windowtest::PrepareApplication();
        dataPath_ = windowtest::WriteSettings(home_.Root(), home_.Root() + "/db/");
    }
    void TearDown() override { delete window_; }

    TAppCX& Window()
    {
        if (!window_) {
            window_ = new TAppCX(nullptr);
            window_->InitFromCommandLine(false, "");
        }
        return *window_;
    }
    // The window shown and active, so that clicks and keys reach it as a person's do.
    TAppCX& ShownWindow()
    {
        TAppCX& w = Window();
        TZELForm::Application().MainForm = &w;
        w.show();
        QApplication::setActiveWindow(&w);
        return w;
    }
    // Clicks into a box, replaces its text by typing, and leaves it with Tab.
    static void TypeInto(QLineEdit* box, const std::string& text)
    {
        QTest::mouseClick(box, Qt::LeftButton);
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, QString::fromStdString(text));
        QTest::keyClick(box, Qt::Key_Tab);
    }
    std::string CxIni() const { return ReadWholeFile(home_.Root() + "/data/Calyxa 3D/CX.ini"); }
    // A saved patient; its key.
    long long AddPatient(const std::string& id, const std::string& first, const std::string& last)
    {
        PatientDatabase& store = *Window().Store();
        PatientRecord r;
        store.LoadRecord(store.AppendPlaceholder(), r);
        r.Set("ID", id);
        r.Set("FName", first);
        r.Set("LName", last);
        AutoIdSettings off;
        off.Enabled = false;
        store.SavePatient(r, off);
        return r.ThisKey();
    }
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> texts;
        for (const auto& b : boxes_.presenter->boxes)
            texts.push_back(b.text);
        return texts;
    }

    TestHome home_{TestHome::Folders::Settings};
    testenv::PresenterScope boxes_;
    std::string dataPath_;
    TAppCX* window_ = nullptr;
};

inline std::string Text(const QLineEdit* e) { return e->text().toStdString(); }
