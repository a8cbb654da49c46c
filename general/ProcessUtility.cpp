/*
 * Turns a command text into an argument vector and runs a program with it through the platform
 * process runner, stepping an unknown-length progress on each poll and turning a cancel into
 * CanceledException.
 */
#include "ProcessUtility.h"

#include "Exceptions.h"
#include "ProgressCallback.h"
#include "platform/ProcessRunner.h"

namespace zelutil {

// Example: a "b c" "" gives the three arguments a, b c and an empty one; ab"c d"e gives the single
// argument abc de, and an unclosed quote runs to the end.
std::vector<std::string> SplitCommandLine(const std::string& parameters)
{
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (const char c : parameters) {
        if (c == '"') {
            quoted = !quoted;
            inArgument = true; // "" is an empty argument
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inArgument)
                args.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        args.push_back(current);
    return args;
}

int RunProgramAndWait(const std::string& file, const std::string& parameters, const std::string& directory,
                      bool show, ProgressCallback* progress)
{
    platform::ProcessOptions options;
    options.workingDirectory = directory;
    options.pollIntervalMs = 50;
    options.output = show ? platform::ProcessOutput::Inherit : platform::ProcessOutput::Discard;

    platform::ProcessResult result;
    {
        // Step k reports k / (k + 20): 0.75 after 60 slices; 1.0 when it dies.
        UnknownProgressCallback waiting(progress, 60, 0.75);
        result = platform::RunProcess(file, SplitCommandLine(parameters), options,
                                      [&waiting] { return waiting.Step(true); });
    }
    if (result.canceled)
        throw CanceledException();
    return result.exitCode;
}

} // namespace zelutil
