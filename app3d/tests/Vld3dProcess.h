#pragma once
// The built vld3d run as a person runs it, for tests that watch it from
// outside: on the test's display (or a virtual one of its own), message
// boxes logged to a file and answered with their default button, the
// program's own dialogs driven through its test hooks.
#include <QElapsedTimer>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ProcessRunner.h"
#include "platform/tests/ScopedEnv.h"

namespace vld3dtest {

// The lines of a text file (none when it is missing).
inline std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// How a run ended, for a test that fails to say.
struct Vld3dEnd {
    int exitCode = -1;  // -1: stopped by the test
    std::string output; // what it wrote to standard output and error
    std::string Text() const { return "exit code " + std::to_string(exitCode) + ", output:\n" + output; }
};

// Runs program with args and the message boxes logged to boxLog; poll runs
// every 50 ms while it lives (true: stop it). False when it did not end
// within the generous deadline (deadlineMs). end (when given) gets how it ended.
inline bool RunVld3d(const std::string& program, const std::vector<std::string>& args, const std::string& boxLog,
                     const std::function<bool()>& poll = {}, Vld3dEnd* end = nullptr, int deadlineMs = 120000)
{
    ScopedEnv boxes("VLD_MESSAGEBOX_LOG", boxLog);
    std::string runner = program;
    std::vector<std::string> runnerArgs = args;
    std::unique_ptr<ScopedEnv> platformScope;
    if (std::getenv("DISPLAY")) {
        // The tests' own offscreen platform is not the program's.
        platformScope = std::make_unique<ScopedEnv>("QT_QPA_PLATFORM", "xcb");
    } else {
        runner = "xvfb-run";
        runnerArgs = {"-a", "-s", "-screen 0 1280x1024x24 -r", program}; // -r: no key repeats
        runnerArgs.insert(runnerArgs.end(), args.begin(), args.end());
    }
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    platform::ProcessOptions options;
    options.output = end ? platform::ProcessOutput::Capture : platform::ProcessOutput::Discard;
    const platform::ProcessResult result = platform::RunProcess(runner, runnerArgs, options, [&] {
        if (clock.elapsed() > deadlineMs) {
            timedOut = true;
            return true;
        }
        return poll ? poll() : false;
    });
    if (end) {
        end->exitCode = result.exitCode;
        end->output = result.output;
    }
    return !timedOut;
}

} // namespace vld3dtest
