#pragma once
// Work directories that must not outlive the process: a fatal error path
// deletes every registered one before the process ends.
#include <string>

namespace platform {

void RegisterWorkDirectory(const std::string& path);
void UnregisterWorkDirectory(const std::string& path);
// Deletes every registered directory tree (symbolic links are removed, never
// followed) with its lock file and forgets them. Failures are ignored.
void DeleteRegisteredWorkDirectories();

// Deletes a directory tree without following links; true when all is gone.
bool RemoveDirectoryTree(const std::string& path);

} // namespace platform
