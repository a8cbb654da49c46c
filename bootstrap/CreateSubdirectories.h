#pragma once
// Makes the folders of a manifest line inside a base folder: every component
// before a "\" or a "/" becomes a folder (the last component is the file
// itself and is not made).
#include <string>

namespace waypost {

// 0 when every folder exists afterwards; ENAMETOOLONG when a folder path
// would pass the path limit; otherwise the error code of the failed mkdir.
// A folder that exists already is no error.
int CreateSubdirectories(const std::string& base, const std::string& relative);

} // namespace waypost
