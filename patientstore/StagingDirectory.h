#pragma once
// A private hidden folder ".KOBLEX-{GUID}" inside a folder the store writes
// to: new files are made there and then put in place by a rename on one file
// system. It is locked while it lives, so that a later run removes it only
// when its owner died (SweepAbandonedStoreFiles), and it goes with
// everything in it when the object dies.
#include <string>

#include "DataPathNames.h"
#include "platform/TemporaryLock.h"

class StagingDirectory {
public:
    // Throws vcl::EOSError "Cannot write to the <kind> "<folder>".  <reason>",
    // kind naming the folder for the user ("folder", "patient directory").
    explicit StagingDirectory(const std::string& folder, const std::string& kind = "folder");
    ~StagingDirectory();
    StagingDirectory(const StagingDirectory&) = delete;
    StagingDirectory& operator=(const StagingDirectory&) = delete;

    // The folder, without a trailing "/".
    const std::string& GetPath() const { return path_; }

    // Leaves the folder on disk, unlocked, for a later run to take over
    // (a change's journal still needs what it holds).
    void Keep();

private:
    std::string path_;
    platform::TemporaryLock lock_;
};

// WorkDirectoryPrefix ("KOBLEX-") is in DataPathNames.h.
// True for a name "KOBLEX-" followed by a braced GUID; with hidden, for the
// same name after a leading dot.
bool IsWorkDirectoryName(const std::string& name, bool hidden);
