#pragma once
// A private work directory "KOBLEX-{GUID}" in the temporary folder that lives
// exactly as long as the object: archive and import work stages files there.
// It is locked while it lives, so that the sweep at a program's start
// (SweepAbandonedWorkDirectories) removes only those whose owner died.
#include <string>

#include "platform/TemporaryLock.h"

// The temporary folder, ending with "/".
std::string GetTemporaryPath();

class TempDirectory {
public:
    // Creates the directory (mode 0700) with "SN.txt" holding a second new
    // GUID. Throws vcl::EOSError "Failed to create temporary directory.".
    TempDirectory();
    // Deletes the tree; failures are ignored.
    virtual ~TempDirectory();

    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    // The directory, without a trailing "/".
    std::string GetPath() const { return path; }

private:
    std::string path;
    platform::TemporaryLock lock;
};
