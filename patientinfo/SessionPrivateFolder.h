#pragma once
// The private folder of a vld session in the temporary folder: "CX" and the
// local time "MMddhhmmss", as the database engine kept one. It is locked
// while vld lives, so that the folder a killed vld left is told from one in
// use and removed at the next start, as the store's work directories are.
#include <string>

#include "platform/TemporaryLock.h"

class SessionPrivateFolder {
public:
    // Makes the folder (mode 0700) in the temporary folder; Path() names it
    // and Made() is false when it existed already or could not be made.
    SessionPrivateFolder();
    // Removes the folder with its contents, when it was made.
    ~SessionPrivateFolder();
    SessionPrivateFolder(const SessionPrivateFolder&) = delete;
    SessionPrivateFolder& operator=(const SessionPrivateFolder&) = delete;

    // Removes the folder now (the window's close); once only.
    void Remove();
    const std::string& Path() const { return path_; }
    bool Made() const { return made_; }

private:
    std::string path_;
    bool made_ = false;
    platform::TemporaryLock lock_;
};

// True for "CX" and ten digits, the name of a session's private folder.
bool IsSessionPrivateFolderName(const std::string& name);

// Removes the private folders (and their lock files) of vld sessions of this
// user that ended without removing them; one in use is never touched.
void SweepAbandonedSessionFolders();
