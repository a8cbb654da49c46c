#pragma once
// Starting other programs: always an argument vector, never a command line
// through a shell; the child's standard input reads from /dev/null.
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class ProcessOutput {
    Inherit, // the child writes to our standard output and error
    Discard, // to /dev/null
    Capture  // collected into ProcessResult::output (stdout and stderr together)
};

struct ProcessOptions {
    std::string workingDirectory; // empty: ours
    int pollIntervalMs = 50;      // how often the poll callback runs
    int terminateGraceMs = 2000;  // after SIGTERM, wait this long before SIGKILL
    ProcessOutput output = ProcessOutput::Inherit;
    // With Capture: a child that writes more than this is killed (0: no limit),
    // so a program fed hostile input cannot make us hold unbounded output.
    size_t maxOutputBytes = 0;
};

struct ProcessResult {
    int exitCode = -1;    // the child's exit status; -1 when it was canceled and killed
    bool canceled = false; // the poll callback asked to cancel and the child was terminated
    std::string output;   // with ProcessOutput::Capture
    bool outputLimitExceeded = false; // killed for writing more than maxOutputBytes
};

// Called after each wait slice while the child runs, and once more after the
// slice that saw it end; returns true to ask for cancellation. Only the first
// request terminates the child; the call goes on until the child has ended.
using ProcessPoll = std::function<bool()>;

// Runs program (a path, or a bare name searched on PATH) with args (without
// argv[0]) and waits for it. Throws vcl::EOSError when the program cannot be
// started ("Cannot run program "<program>": <reason>") and when it dies from
// a signal it was not sent by a cancel. A canceled run returns canceled =
// true; callers decide what that means (the general layer throws its
// CanceledException). If the callback throws, the child is killed and reaped
// before the exception leaves.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {}, const ProcessPoll& poll = {});

// Starts a program without waiting for it (standard input from /dev/null).
// Throws vcl::EOSError when it cannot be started.
void StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingDirectory = {});

// True for a link: a text that starts with "mailto:", "http:" or "https:"
// (any case). Only these schemes, so that no other text is ever read as one.
bool IsLink(const std::string& text);
// Hands a link to the desktop's URL handler and opens anything else as a
// local file with the desktop's handler for it (xdg-open); false when the
// link is no valid URL or no handler took it.
bool OpenDocument(const std::string& pathOrLink);

// Full path of a program: an absolute path as is, a name with "/" made
// absolute, a bare name searched on PATH; empty when not found/executable.
std::string FindProgram(const std::string& program);

} // namespace platform
