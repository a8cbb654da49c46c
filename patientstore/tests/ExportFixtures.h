#pragma once
// A small patient directory with two series, written by the store's own PLY
// writer, and a look into archives through the real 7za.
#include <set>
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace exportfixture {

// 24 May 2021 ("Final") and 25 May 2021 (unnamed).
platform::TDateTime FirstDay();
platform::TDateTime SecondDay();

// A closed tetrahedron; with texture coordinates when textured.
// textureName goes into the "TextureFile" comment when not empty.
void WriteModel(const std::string& path, const std::string& textureName = std::string());
// A small JPEG image.
void WriteJpeg(const std::string& path);

// Fills dir (which exists) with the two series, their companions, every
// category's files and "File.INI" of Jane Q. Smith (ID 1234).
void MakePatient(const std::string& dir);

// The names held by a ".vld" archive, listed by the real 7za.
std::set<std::string> ListArchive(const std::string& archive);
// Removes the members that match the patterns (7za's wildcards, such as
// "Upper210524*") with the real 7za, as a person changes an archive by hand
// ("7za d"); true when 7za did.
bool DeleteFromArchive(const std::string& archive, const std::vector<std::string>& patterns);

} // namespace exportfixture
