// The main of every test program: GoogleTest as ever, and two things for a
// test that hangs where nobody watches (a CI machine under ctest):
// - each test's name as it starts, also under --gtest_brief=1 (which leaves
//   GoogleTest's own "[ RUN      ]" lines out), so that the log shows which
//   test a program was in when it stopped;
// - a watchdog: a test that runs beyond VLD_TEST_TIME_LIMIT seconds (1800
//   when not set: the longest tests, which start vld again and again, take
//   a quarter of an hour where four suites run at once beside a busy loop
//   on every core; 0 turns it off) is named on standard error with the
//   windows the X server shows, the files its programs log to and the
//   processes it started; those are killed and the program aborts, so that
//   ctest reports it at once instead of at its own time limit for the whole
//   program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/tests/TestWatch.h"

namespace {

struct Running {
    std::mutex mutex;
    std::string name; // "" between tests
    long long startedMs = 0;
};

Running& Current()
{
    static Running running;
    return running;
}

void WriteError(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(2, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
}

class NameEachTest : public ::testing::EmptyTestEventListener {
public:
    // A program run as one share of its tests (ctest runs such shares side
    // by side) has taken its share by now; the test program it starts again
    // for a single test must run that test, whatever its share.
    void OnTestProgramStart(const ::testing::UnitTest&) override
    {
        ::unsetenv("GTEST_TOTAL_SHARDS");
        ::unsetenv("GTEST_SHARD_INDEX");
        ::unsetenv("GTEST_SHARD_STATUS_FILE");
    }
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        {
            std::lock_guard<std::mutex> lock(Current().mutex);
            Current().name = name;
            Current().startedMs = testwatch::NowMs();
        }
        // GoogleTest prints this line itself unless told to be brief.
        if (GTEST_FLAG_GET(brief)) {
            std::printf("[ RUN      ] %s\n", name.c_str());
            std::fflush(stdout);
        }
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::lock_guard<std::mutex> lock(Current().mutex);
        Current().name.clear();
    }
};

long long LimitSeconds()
{
    const char* set = std::getenv("VLD_TEST_TIME_LIMIT");
    if (!set || !*set)
        return 1800;
    return std::atoll(set);
}

[[noreturn]] void StopHungTest(const std::string& name, long long ranSeconds, long long limitSeconds)
{
    std::fflush(stdout);
    WriteError("\n[ WATCHDOG ] " + name + " has run for " + std::to_string(ranSeconds) +
               " s, over the limit of " + std::to_string(limitSeconds) +
               " s for one test (VLD_TEST_TIME_LIMIT): it is stopped.\n");
    WriteError(testwatch::WhatWasSeen());
    const std::vector<pid_t> started = testwatch::Descendants(::getpid());
    WriteError("processes it started (killed now):\n" + (started.empty() ? "  (none)\n" : testwatch::Describe(started)));
    for (const pid_t pid : started)
        ::kill(pid, SIGKILL);
    WriteError("[ WATCHDOG ] " + name + " aborted.\n");
    std::abort();
}

void Watch(long long limitSeconds)
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::string name;
        long long ranMs = 0;
        {
            std::lock_guard<std::mutex> lock(Current().mutex);
            if (Current().name.empty())
                continue;
            name = Current().name;
            ranMs = testwatch::NowMs() - Current().startedMs;
        }
        if (ranMs > limitSeconds * 1000)
            StopHungTest(name, (ranMs + 999) / 1000, limitSeconds);
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new NameEachTest);
    const long long limit = LimitSeconds();
    if (limit > 0)
        std::thread(Watch, limit).detach();
    return RUN_ALL_TESTS();
}
