// The test programs' watchdog: a test that hangs is named in the output (also
// under --gtest_brief=1), with what it started, which is ended, and the
// program aborts instead of running on to ctest's limit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/TestWatch.h"
#include "QtTestApp.h"

// Run only as a child of the test below: starts a process that would run for
// long, writes its id down and waits for good.
TEST(TestWatchdogChild, DISABLED_HangsForGood)
{
    const char* pidFile = std::getenv("VLD_WATCHDOG_PID_FILE");
    ASSERT_NE(pidFile, nullptr);
    const pid_t sleeper = ::fork();
    if (sleeper == 0) {
        ::execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::ofstream(pidFile) << sleeper;
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST(TestWatchdog, AHungTestIsNamedAndStoppedWithWhatItStarted)
{
    TestApp();
    TempFolder folder("/tmp", "vld-watchdog-");
    const std::string pidFile = folder.Root() + "/sleeper.pid";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VLD_TEST_TIME_LIMIT", "3");
    environment.insert("VLD_WATCHDOG_PID_FILE", QString::fromStdString(pidFile));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_brief=1", "--gtest_also_run_disabled_tests",
                 "--gtest_filter=TestWatchdogChild.DISABLED_HangsForGood"});
    const bool ended = child.waitForFinished(120000);
    const std::string output = child.readAll().toStdString();
    if (!ended) {
        testwatch::KillTree(pid_t(child.processId()));
        child.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "the hung test ran on for 120 s; its output:\n" << output;
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << output; // aborted
    EXPECT_NE(output.find("[ RUN      ] TestWatchdogChild.DISABLED_HangsForGood\n"), std::string::npos) << output;
    EXPECT_NE(output.find("[ WATCHDOG ] TestWatchdogChild.DISABLED_HangsForGood has run for"), std::string::npos)
        << output;
    EXPECT_NE(output.find("sleep 600"), std::string::npos) << "the process it started is not named:\n" << output;
    const pid_t sleeper = pid_t(std::atol(ReadWholeFile(pidFile).c_str()));
    ASSERT_GT(sleeper, 0) << output;
    // Killed: gone, or a zombie whose parent has not reaped it yet.
    std::string state;
    {
        std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
        std::string line;
        if (std::getline(stat, line) && line.rfind(')') != std::string::npos)
            state = line.substr(line.rfind(')') + 2, 1);
    }
    EXPECT_TRUE(state.empty() || state == "Z") << "the process it started still runs (state " << state << ")";
}

// Under GoogleTest's brief output a test's name is still printed as it
// starts; without it, GoogleTest's own line is not doubled.
TEST(TestWatchdog, EachTestIsNamedAsItStarts)
{
    TestApp();
    for (const bool brief : {true, false}) {
        SCOPED_TRACE(brief ? "brief" : "full");
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments = {"--gtest_filter=Strings.*"};
        if (brief)
            arguments << "--gtest_brief=1";
        child.start(QCoreApplication::applicationFilePath(), arguments);
        const bool ended = child.waitForFinished(120000);
        const std::string output = child.readAll().toStdString();
        if (!ended) {
            testwatch::KillTree(pid_t(child.processId()));
            child.waitForFinished(10000);
        }
        ASSERT_TRUE(ended) << output;
        EXPECT_EQ(child.exitCode(), 0) << output;
        const size_t first = output.find("[ RUN      ] Strings.");
        ASSERT_NE(first, std::string::npos) << output;
        const std::string line = output.substr(first, output.find('\n', first) - first);
        EXPECT_EQ(output.find(line + "\n", first + 1), std::string::npos) << "printed twice: " << line;
    }
}
