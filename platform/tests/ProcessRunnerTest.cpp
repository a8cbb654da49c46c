/*
 * Tests RunProcess, which runs a program with an argument list and ProcessOptions (captured
 * output, working directory, output limit, poll interval, terminate grace time) and reports a
 * ProcessResult. An optional callback is called once per poll slice, and returning true cancels
 * the run. The tests cover start failures raised as vcl::EOSError, killing on cancel or on output
 * overflow, and cleanup when the callback throws or the calling process dies. They also cover
 * StartDetached, which does not wait, and IsLink. TestHome supplies a scratch folder, and
 * ProcessGone comes from KilledChild.h.
 */
#include "platform/ProcessRunner.h"
#include "platform/VclExceptions.h"

#include "KilledChild.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

// The script prints each argument followed by "|", then its working directory, then exits with 3.
// One string therefore checks verbatim arguments, the working directory and the exit code
// together.
TEST(ProcessRunner, ReturnsTheExitCodeAndPassesArgumentsVerbatim)
{
    TestHome home;
    ProcessOptions options;
    options.output = ProcessOutput::Capture;
    options.workingDirectory = home.Root();
    // Counts callback calls; the callback returns false, so it never asks to cancel.
    int polls = 0;
    // Arguments reach the child as they are: no shell splits or expands them.
    const ProcessResult r = RunProcess("sh", {"-c", "printf '%s|' \"$@\" \"$(pwd)\"; exit 3", "sh", "a b", "$HOME", "*"},
                                       options, [&] { ++polls; return false; });
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_FALSE(r.canceled);
    EXPECT_EQ(r.output, "a b|$HOME|*|" + home.Root() + "|");
    EXPECT_GE(polls, 1); // the slice that saw the end is reported too
}

TEST(ProcessRunner, StandardInputIsClosed)
{
    ProcessOptions options;
    options.output = ProcessOutput::Capture;
    // cat would wait forever on an inherited terminal or pipe.
    const ProcessResult r = RunProcess("cat", {}, options);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "");
}

// 1 << 20 is 1,048,576 bytes. The output must stop at exactly that size, with -1 as the exit code
// of the killed child.
TEST(ProcessRunner, EndlessOutputIsCutAndTheChildKilled)
{
    ProcessOptions options;
    options.output = ProcessOutput::Capture;
    options.maxOutputBytes = 1 << 20;
    // "yes" never ends on its own; without the limit this would never return.
    const ProcessResult r = RunProcess("yes", {}, options);
    EXPECT_TRUE(r.outputLimitExceeded);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(r.output.size(), size_t(1) << 20);

    // The same options with a 100-byte limit: "short" is 5 bytes, so the flag stays clear and the
    // output is whole.
    options.maxOutputBytes = 100;
    const ProcessResult small = RunProcess("printf", {"short"}, options);
    EXPECT_FALSE(small.outputLimitExceeded);
    EXPECT_EQ(small.output, "short");
}

// Four programs that cannot start: a name not on the search path, an absent path, a file that
// std::ofstream creates without execute permission (its shebang does not help), and a directory.
// Each error message must quote the program.
TEST(ProcessRunner, AProgramThatCannotStartIsAnError)
{
    TestHome home;
    const std::string notExecutable = home.Path("data.txt");
    std::ofstream(notExecutable) << "#!/bin/sh\nexit 0\n";
    for (const std::string& program : {std::string("no-such-program-vld"), home.Path("missing"), notExecutable,
                                       home.Root()}) {
        try {
            RunProcess(program, {});
            // Reaching this line means RunProcess returned instead of throwing.
            ADD_FAILURE() << program;
        } catch (const vcl::EOSError& e) {
            EXPECT_NE(e.Message().find("Cannot run program \"" + program + "\""), std::string::npos) << e.Message();
        }
    }
    // A working directory that does not exist fails the start even for a program that exists.
    ProcessOptions options;
    options.workingDirectory = home.Path("nowhere");
    EXPECT_THROW(RunProcess("true", {}, options), vcl::EOSError);
}

// With 10 ms slices the third poll cancels after about 30 ms. The 5 s bound, far below sleep's 30
// s, shows the child was stopped rather than waited for.
TEST(ProcessRunner, CancelTerminatesTheChild)
{
    ProcessOptions options;
    options.pollIntervalMs = 10;
    int polls = 0;
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult r = RunProcess("sleep", {"30"}, options, [&] { return ++polls >= 3; });
    EXPECT_TRUE(r.canceled);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // A child that ignores SIGTERM is killed after the grace time.
    options.terminateGraceMs = 100;
    // Reset so the second run cancels on its own second poll; start is not reset, so the 10 s
    // bound covers both runs.
    polls = 0;
    const ProcessResult stubborn =
        RunProcess("sh", {"-c", "trap '' TERM; while :; do sleep 0.05; done"}, options, [&] { return ++polls >= 2; });
    EXPECT_TRUE(stubborn.canceled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(ProcessRunner, CancelOnTheLastSliceStillCounts)
{
    // The child ends at once; the one report after it asks to cancel.
    const ProcessResult r = RunProcess("true", {}, {}, [] { return true; });
    EXPECT_TRUE(r.canceled);
}

// The shell ends itself by SIGSEGV rather than by an exit code, and that ending is expected as an
// error, not as a result.
TEST(ProcessRunner, ACrashedChildIsAnError)
{
    EXPECT_THROW(RunProcess("sh", {"-c", "kill -SEGV $$"}), vcl::EOSError);
}

// The callback throws at its first call. Left running, the child would create the marker after 1
// s.
TEST(ProcessRunner, AThrowingCallbackLeavesNoChildBehind)
{
    TestHome home;
    const std::string marker = home.Path("still-running");
    EXPECT_THROW(RunProcess("sh", {"-c", "sleep 1; touch '" + marker + "'"}, {},
                            []() -> bool { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    ::usleep(1500 * 1000);
    // 1.5 s outlasts the child's 1 s sleep, so a missing marker shows it was ended.
    EXPECT_NE(::access(marker.c_str(), F_OK), 0);
}

// The script writes once, closes stdout and stderr, then sleeps 0.4 s. ++polls < 0 is never true,
// so the run is never canceled.
TEST(ProcessRunner, PollsOncePerSliceAlsoAfterTheOutputCloses)
{
    ProcessOptions options;
    options.output = ProcessOutput::Capture;
    options.pollIntervalMs = 50;
    int polls = 0;
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult r =
        RunProcess("sh", {"-c", "echo early; exec >&- 2>&-; sleep 0.4"}, options, [&] { return ++polls < 0; });
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.output, "early\n");
    EXPECT_GE(polls, 2);
    EXPECT_LE(polls, elapsed / 50 + 2); // a closed pipe must not turn the wait into a busy loop
}

// The relative "done" lands in home.Root() because that is the working directory given. The loop
// below waits up to 200 × 50 ms = 10 s.
TEST(ProcessRunner, StartDetachedDoesNotWait)
{
    TestHome home;
    const std::string marker = home.Path("done");
    StartDetached("sh", {"-c", "sleep 1; pwd > done"}, home.Root());
    EXPECT_NE(::access(marker.c_str(), F_OK), 0); // returned before the program ended
    for (int i = 0; i < 200 && ::access(marker.c_str(), F_OK) != 0; ++i)
        ::usleep(50 * 1000);
    EXPECT_EQ(::access(marker.c_str(), F_OK), 0);
    EXPECT_THROW(StartDetached("no-such-program-vld", {}), vcl::EOSError);
}

// A forked runner calls RunProcess. The child writes its pid to ".part" and renames it, so the
// reader never sees a half-written number.
TEST(ProcessRunner, TheChildDiesWithAProgramKilledOutright)
{
    TestHome home;
    const std::string pidFile = home.Root() + "/child.pid";
    const pid_t runner = ::fork();
    ASSERT_GE(runner, 0);
    if (runner == 0) {
        try {
            RunProcess("sh", {"-c", "echo $$ > '" + pidFile + ".part'; mv '" + pidFile + ".part' '" + pidFile +
                                        "'; exec sleep 30"});
        } catch (...) {
        }
        ::_exit(0);
    }
    // Polls up to 500 × 10 ms = 5 s for the pid file.
    pid_t child = 0;
    for (int i = 0; i < 500 && child == 0; ++i) {
        std::ifstream in(pidFile);
        if (!(in >> child))
            ::usleep(10000);
    }
    ASSERT_GT(child, 0);
    ::kill(runner, SIGKILL);
    int status = 0;
    ::waitpid(runner, &status, 0);
    EXPECT_TRUE(ProcessGone(child, 3000)) << "the child " << child << " outlived its killed parent";
    ::kill(child, SIGKILL); // never leave it behind when the test fails
}

TEST(ProcessRunner, OnlyMailAndWebAddressesAreLinks)
{
    for (const char* link : {"mailto:models@example.org", "http://example.org/", "HTTPS://example.org/a?b=c"})
        EXPECT_TRUE(platform::IsLink(link)) << link;
    // Anything else opens as a local file, a name that holds "://" too.
    for (const char* other : {"/data/report.pdf", "report.pdf", "ftp://example.org/", "folder://x/report.pdf",
                              "file:///tmp/a.pdf", "http:", "mailto"})
        EXPECT_FALSE(platform::IsLink(other)) << other;
}
