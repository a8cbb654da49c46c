#pragma once
// A damaged settings file is kept as it was, under a name of its own, before
// anything is written in its place: nothing it held is lost, and the person
// can be told where it is.
#include <string>

namespace platform {

// The first free name of "<file>.unreadable", "<file>.unreadable-2", ...
std::string FreeAsideName(const std::string& file);

// Keeps the file (or the link that stands in its place) under the first free
// aside name and returns that name; the file itself stays where it is, to be
// written over afterwards. Throws vcl::EOSError when it cannot be kept, so
// that the write does not happen.
std::string KeepFileAside(const std::string& file);

} // namespace platform
