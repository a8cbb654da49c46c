#pragma once
// Running another program and waiting for it under a progress window. The
// command texts the callers build stay the source of truth; the argument
// vector is derived from them, and no shell ever sees them.
#include <string>
#include <vector>

namespace zelutil {

class ProgressCallback;

// Splits a command text into arguments: blanks and tabs separate them outside
// double quotes; each double quote switches quoting on or off and is dropped;
// every other character, backslashes included, is kept as it is. Callers
// never put a double quote inside an argument.
std::vector<std::string> SplitCommandLine(const std::string& parameters);

// Runs file with the arguments of parameters in directory (empty: ours) and
// waits in slices of 50 ms, each slice one step of a progress of unknown
// length on progress (60 steps reach 0.75; 1.0 when the wait ends). Returns
// the exit code. On a cancel request the program is terminated, and once it
// has ended CanceledException is thrown. A program that cannot be started
// raises vcl::EOSError. show false discards the program's output.
int RunProgramAndWait(const std::string& file, const std::string& parameters, const std::string& directory,
                      bool show, ProgressCallback* progress);

} // namespace zelutil
