#pragma once
// A textured PLY model names its JPEG in its header ("comment TextureFile
// <name>"). When the JPEG is renamed with its model, the comment must follow.
#include <map>
#include <string>

// When the PLY file at path names (by its bare name, without regard to case)
// one of the old names of renamed, rewrites that comment to the new name,
// leaving every other byte as it was; the file is replaced atomically.
// Returns true when the file was changed; false when it names none of them,
// is no PLY file or cannot be rewritten (it is then left untouched).
bool RetargetPlyTextureReference(const std::string& path, const std::map<std::string, std::string>& renamed);

// The same on the bytes of a PLY file: true when the comment was rewritten.
bool RetargetPlyTextureBytes(std::string& bytes, const std::map<std::string, std::string>& renamed);
