#pragma once
// Names inside a patient directory compare without regard to case ("File.INI"
// and "File.ini" are one file). Writers resolve a name first so that they
// reuse the spelling that is already on disk.
#include <optional>
#include <string>

namespace platform {

// The name of the existing entry of the folder that equals name without
// regard to case: the exact spelling when it exists, else the first match in
// byte order; nothing when the folder has no such entry or cannot be read.
std::optional<std::string> FindExistingName(const std::string& folder, const std::string& name);

// folder joined with a relative path of one or more components ("/"), each
// component replaced by the spelling found on disk; components from the
// first one that does not exist on are kept as given.
std::string ResolvePath(const std::string& folder, const std::string& relative);

} // namespace platform
