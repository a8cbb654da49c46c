#pragma once
#include <string>

namespace platform {

// Windows wildcard matching of a file name (no folder part) against a mask,
// without regard to case: "*" any run of characters, "?" one character, with
// the Windows rules for dots: "*.*" matches every name, also one without a
// dot; "*." matches names without an extension; a "?" before a dot or at the
// end may match nothing ("a?.txt" matches "a.txt"); "*" before a dot cannot
// run past the name's last dot.
bool MatchesMask(const std::string& name, const std::string& mask);

} // namespace platform
