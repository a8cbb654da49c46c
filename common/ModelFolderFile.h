#pragma once
// Finds a file that a model file names (an OBJ's "mtllib", an MTL's "map_Kd",
// a PLY's "TextureFile" comment) inside the model's own folder.
#include <string>

// Resolves name inside folder. The name may use "/" or "\" between parts
// (files written on Windows), each part is matched without regard to case,
// "." parts are skipped. A rooted name, a drive letter or a ".." part is
// refused. Returns the path of the existing regular file, or empty; on
// failure, *problem (when given) says why.
std::string ResolveFileInModelFolder(const std::string& folder, const std::string& name,
                                     std::string* problem = nullptr);

// The folder part of path, up to and including its last "/" ("" when none).
std::string ModelFolderOf(const std::string& path);
