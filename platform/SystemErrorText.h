#pragma once
// The reason a file operation failed, in words a person can read inside a
// sentence: "there is not enough space on the disk" for a full disk or quota,
// the system's own text (first letter in lower case) otherwise.
#include <string>

namespace platform {

std::string PlainErrorReason(int errorNumber);

} // namespace platform
