#pragma once
// The patient window's tests: a home whose "CX.ini" names a data path and a
// SQLite database, the window made on demand (or shown and active, so that
// clicks and keys reach it as a person's do), boxes recorded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "WindowTestSetup.h"
#include "general/SharedUtility.h"
#include "general/tests/TestEnvironment.h"
#include "patientinfo/Main1.h"
#include "patientinfo/PatientDatabase.h"
#include "patientstore/MergeRecordStep.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/TestHome.h"

// What vld's import does with the patient of an unpacked archive: the
// target callback, then the merge (of no series) that writes the record with
// the folder's change. The target, "" when the person declined.
inline std::string ImportArchivePatient(void* window, const std::string& extracted)
{
    const std::string target = TAppCX::PrepareImportPatientDirectory(window, extracted);
    if (!target.empty()) {
        MeshCheckMode skip = MeshCheckSkip;
        MergeWithRecordStep(target, extracted, {}, &skip, nullptr);
    }
    return target;
}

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
    static void TypeInto(QLineEdit* box, const std::string& text) { windowtest::TypeInto(box, text); }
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
    std::vector<std::string> Boxes() const { return windowtest::BoxTexts(boxes_); }

    TestHome home_{TestHome::Folders::Settings};
    testenv::PresenterScope boxes_;
    std::string dataPath_;
    TAppCX* window_ = nullptr;
};

inline std::string Text(const QLineEdit* e) { return e->text().toStdString(); }

// The place beside the tests where the 3D program goes, held by one test at a
// time: runs of this test program side by side (a repeat run) share it. A
// test that needs the place empty holds it too. Held again inside one process
// it is simply held on.
class ThreeDProgramPlace {
public:
    ThreeDProgramPlace()
    {
        if (Holders()++ == 0) {
            const std::string lock = GetApplicationDirectory() + "vld3d.lock";
            Descriptor() = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (Descriptor() >= 0)
                ::flock(Descriptor(), LOCK_EX);
        }
    }
    ~ThreeDProgramPlace()
    {
        if (--Holders() == 0 && Descriptor() >= 0) {
            ::flock(Descriptor(), LOCK_UN);
            ::close(Descriptor());
            Descriptor() = -1;
        }
    }
    ThreeDProgramPlace(const ThreeDProgramPlace&) = delete;
    ThreeDProgramPlace& operator=(const ThreeDProgramPlace&) = delete;

private:
    static int& Holders()
    {
        static int holders = 0;
        return holders;
    }
    static int& Descriptor()
    {
        static int fd = -1;
        return fd;
    }
};

// The 3D program beside the tests, for one test: a stand-in that writes
// down the arguments it is started with, or (runnable false) a file that
// cannot run, so that a start that was made fails with a box at once.
class ThreeDProgramStandIn {
public:
    ThreeDProgramStandIn(const std::string& argsFile, bool runnable) : argsFile_(argsFile)
    {
        WriteWholeFile(program_, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + argsFile + ".tmp' && mv '" +
                                     argsFile + ".tmp' '" + argsFile + "'\n");
        ::chmod(program_.c_str(), runnable ? 0755 : 0644);
    }
    ~ThreeDProgramStandIn() { ::unlink(program_.c_str()); }
    ThreeDProgramStandIn(const ThreeDProgramStandIn&) = delete;
    ThreeDProgramStandIn& operator=(const ThreeDProgramStandIn&) = delete;

    // The arguments of its start, one a line, once it has written them ("" when it never does).
    std::string Arguments() const
    {
        for (int i = 0; i < 400 && ReadWholeFile(argsFile_).empty(); ++i)
            QThread::msleep(50);
        return ReadWholeFile(argsFile_);
    }
    static std::string Program() { return GetApplicationDirectory() + "vld3d"; }

private:
    ThreeDProgramPlace place_;
    std::string argsFile_;
    std::string program_ = Program();
};
