#pragma once
#include <string>

namespace platform {
// Folder of the running program (ends without a slash).
std::string ProgramDirectory();
} // namespace platform
