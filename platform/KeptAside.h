#pragma once
// A damaged settings file is kept as it was, under a name of its own, before
// anything is written in its place: nothing it held is lost, and the person
// can be told where it is.
#include <string>

namespace platform {

// The first free name of "<file>.unreadable", "<file>.unreadable-2", ...
std::string FreeAsideName(const std::string& file);

// Keeps the file's bytes under the first free aside name, as a plain file
// (also when the file is a link to a shared file, which the save then writes
// through), and returns that name; the file itself stays where it is, to be
// written over afterwards. Throws vcl::EOSError when it cannot be kept, so
// that the write does not happen.
std::string KeepFileAside(const std::string& file);

} // namespace platform
