#pragma once
// Moving one file as the Windows move does: a rename within a file system
// (never replacing an existing destination); across file systems a copy with
// the same permission bits and times, synced to disk, after which the source
// is removed.
#include <string>

namespace waypost {

struct MoveOutcome {
    int error = 0;              // 0 on success, else the error code
    bool sourceRemoved = false; // false after a copy whose source could not be removed
};

// Across file systems only a regular file is moved (EXDEV otherwise). When
// the copied source cannot be removed (read-only media), the move still
// succeeds and the source stays. A failed copy leaves no destination behind.
MoveOutcome MoveFile(const std::string& source, const std::string& destination);

} // namespace waypost
