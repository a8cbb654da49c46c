#pragma once
// One run of the installer bootstrap: the files named in the manifest beside
// the program move into a fresh private work folder "KOBLEX-{GUID}" in the
// temporary folder, and the installer for the machine's processor starts
// from there with the program's own arguments, without being waited for.
// A failed step is shown with its step code and the system error code; the
// files moved so far go back beside the program and the work folder goes.
#include <string>
#include <vector>

namespace waypost {

constexpr const char* kWorkFolderPrefix = "KOBLEX-";

// arguments: the command line without the program name, handed unchanged to
// the installer. Returns the exit code: 0 when the installer was started,
// 1 otherwise.
int RunWaypost(const std::vector<std::string>& arguments);

} // namespace waypost
