#pragma once
// Looks at an STL file before VTK's STL reader does, which would load half a
// mesh from a damaged file without a word.
#include <string>

// True when path holds a well-formed STL with at least one triangle: a binary
// file whose size is exactly 84 + 50 * its triangle count, or an ASCII file of
// one or more "solid ... endsolid" blocks of complete facets (a binary file
// whose header starts with "solid" is told apart by its size). Otherwise
// false, and *message (when given) says what is wrong.
bool CheckSTLFile(const std::string& path, std::string* message);
