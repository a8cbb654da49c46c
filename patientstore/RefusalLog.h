#pragma once
// Why a file given to an import was refused goes into the program's log (the
// log that VTK's messages go to), one line a file, besides what is shown.
#include <string>

// Writes "Refused "<path>": <reason>" to the log.
void LogRefusedFile(const std::string& path, const std::string& reason);
