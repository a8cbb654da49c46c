#pragma once
// The reason a file operation failed, in words a person can read inside a
// sentence: "there is not enough space on the disk" for a full disk or quota,
// the system's own text (first letter in lower case) otherwise.
#include <string>

namespace platform {

std::string PlainErrorReason(int errorNumber);

// "Cannot create file "<path>": <reason>." (reason without its closing
// stop), for the file a person knows, never a hidden staging path.
std::string CannotCreateFileMessage(const std::string& path, std::string reason);

} // namespace platform
