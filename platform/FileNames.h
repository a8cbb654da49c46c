#pragma once
// Splitting a Linux path at its last "/" ("\" is an ordinary character in a
// name here), and what kind of entry a path names (links followed).
#include <string>

namespace platform {

// What follows the last "/"; the whole path when there is none.
std::string FileNameOf(const std::string& path);
// The folder holding path: "." when there is no "/", "/" for an entry of the root.
std::string FolderOf(const std::string& path);
// path without trailing "/" characters; "/" itself stays.
std::string WithoutTrailingSlash(std::string path);

bool IsFolder(const std::string& path);
bool IsRegularFile(const std::string& path);

} // namespace platform
