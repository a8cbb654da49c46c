#pragma once
// The programs' logs ("vld3d.log", "vld.log"): one line a message, after the
// local date and time.
#include <string>

namespace platform {

// Appends "<YYYY-MM-DD hh:mm:ss> <text>" and a line end (unless text ends
// with one) to the log at path in one write, so that lines written at once
// from two threads never mix. The log's folder is made with its first line;
// a log that cannot be written loses the line.
void AppendLogLine(const std::string& path, const std::string& text);

} // namespace platform
