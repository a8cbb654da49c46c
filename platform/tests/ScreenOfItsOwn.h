#pragma once
// One test of the running test program, run again in a process of its own on
// a virtual X display of its own (a screen of the size asked for, with the
// window manager a person's desktop has, through scripts/in-x-session.sh):
// for the windows on a small screen or at a scale the test's display has not.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

#include <string>

#include "platform/tests/TestWatch.h"

namespace ownscreen {

struct Run {
    bool started = false; // false: no virtual display could be made
    int exitCode = -1;
    std::string output;
};

// True when virtual displays can be made here.
inline bool Available()
{
    return !QStandardPaths::findExecutable("Xvfb").isEmpty() &&
           !QStandardPaths::findExecutable("openbox").isEmpty();
}

// Runs the test named by filter (a GoogleTest filter) on a new display whose
// screen is screen ("800x600x24"), with environment as given (DISPLAY is
// that display's); waits at most timeoutMs for it.
inline Run RunTest(const QString& filter, const QString& screen, QProcessEnvironment environment, int timeoutMs)
{
    Run run;
    // The server picks a free display number itself and writes it down once
    // it takes connections: no other display is taken, none is waited for.
    QProcess server;
    // No key repeats (-r): a late key release must not type the key again.
    server.start("Xvfb", {"-displayfd", "1", "-screen", "0", screen, "-r", "-nolisten", "tcp"});
    if (!server.waitForStarted(10000))
        return run;
    QString number;
    while (!number.endsWith('\n') && server.state() == QProcess::Running && server.waitForReadyRead(30000))
        number += QString::fromLatin1(server.readAllStandardOutput());
    number = number.trimmed();
    if (number.isEmpty()) {
        server.kill();
        server.waitForFinished(10000);
        return run;
    }
    run.started = true;
    environment.insert("DISPLAY", ":" + number);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    // Its output a line at a time, so that a run stopped for taking too long
    // still shows how far it came.
    program.start(VLD_X_SESSION, {"stdbuf", "-oL", "-eL", QCoreApplication::applicationFilePath(),
                                  "--gtest_filter=" + filter});
    std::string stopped;
    if (!program.waitForFinished(timeoutMs)) {
        // The session script, the test program and the window manager it
        // started all end here (a killed script leaves its children running).
        stopped = "\n(stopped after " + std::to_string(timeoutMs / 1000) + " s)\n";
        testwatch::KillTree(pid_t(program.processId()));
        program.waitForFinished(10000);
    }
    run.output = program.readAll().toStdString() + stopped;
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    server.terminate();
    if (!server.waitForFinished(10000)) {
        server.kill();
        server.waitForFinished(10000);
    }
    return run;
}

// Runs the test named by filter on a display of its own for each of a small
// screen and a large one at twice Qt's scale (half as many of Qt's pixels as
// the screen has); it passes on each.
inline void ExpectPassesOnSmallScreens(const QString& filter, int timeoutMs)
{
    struct Screen {
        const char* size;
        const char* scale;
    };
    for (const Screen& screen : {Screen{"800x600x24", "1"}, Screen{"1920x1080x24", "2"}}) {
        SCOPED_TRACE(std::string(screen.size) + " at scale " + screen.scale);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_FONT_DPI", "96");
        environment.insert("QT_SCALE_FACTOR", screen.scale);
        const Run run = RunTest(filter, screen.size, environment, timeoutMs);
        ASSERT_TRUE(run.started) << "no virtual display could be made";
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
    }
}

} // namespace ownscreen
