#pragma once
// Where Waypost works: the temporary folder and its own file path.
#include <string>

namespace waypost {

// TMPDIR when it is set and absolute, else the system's default temporary
// folder; always ending with "/".
std::string TemporaryPath();

// The running program's own file path; false with error set when it cannot
// be read or does not fit the path limit (ENAMETOOLONG).
bool ProgramFilePath(std::string& path, int& error);

} // namespace waypost
