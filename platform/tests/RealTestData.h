#pragma once
// Files that others made (real dental scans, STL, PLY and OBJ files of other
// programs) are kept outside the repository, in shared/testdata/real beside
// the clone (VLD_TESTDATA_REAL, set by the build). A test that reads them is
// skipped where they are not, and its skip names the file it missed:
//
//   if (const std::string missing = realdata::Missing({"iosseg/003_L.ply"}); !missing.empty())
//       GTEST_SKIP() << missing;
#include <initializer_list>
#include <string>
#include <sys/stat.h>

namespace realdata {

// The folder of the real test files, whether or not it is there.
inline std::string Folder()
{
    return VLD_TESTDATA_REAL;
}

// A file of that folder by its name there ("iosseg/003_L.ply").
inline std::string Path(const std::string& name)
{
    return Folder() + "/" + name;
}

// Why a test that reads the file or folder at path is skipped.
inline std::string Absent(const std::string& path)
{
    return "the real test files are not here (" + path +
           " is missing): they are kept outside the repository, in shared/testdata/real beside the clone; see "
           "docs/developers.md";
}

// Why a test that reads these files (names within the folder; none: the
// folder alone) cannot run here; "" when every one is there.
inline std::string Missing(std::initializer_list<const char*> names = {})
{
    struct stat st {};
    std::string missing;
    if (::stat(Folder().c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        missing = Folder();
    else
        for (const char* name : names)
            if (::stat(Path(name).c_str(), &st) != 0) {
                missing = Path(name);
                break;
            }
    return missing.empty() ? missing : Absent(missing);
}

} // namespace realdata
