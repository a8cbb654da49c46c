#pragma once
// A private work directory "KOBLEX-{GUID}" in the temporary folder that lives
// exactly as long as the object: archive and import work stages files there.
// It is locked while it lives, so that the sweep at a program's start
// (SweepAbandonedWorkDirectories) removes only those whose owner died.
#include <string>

#include "platform/TemporaryLock.h"

// The temporary folder, ending with "/".
std::string GetTemporaryPath();

// True for a work directory "KOBLEX-{GUID}" of the temporary folder and for
// anything inside one: a private copy a program of the suite made for
// itself (an unpacked archive, an export being put together).
bool IsInWorkDirectory(const std::string& path);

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
