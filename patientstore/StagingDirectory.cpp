/*
 * Makes, releases and removes the hidden locked staging folders, and recognises work-directory
 * names. The constructor creates a fresh locked folder under a new GUID name and registers it.
 * Keep unregisters and unlocks it but leaves it on disk. The destructor deletes the tree unless
 * Keep ran first.
 */
#include "StagingDirectory.h"

#include <cerrno>
#include <cstring>

#include "platform/Guid.h"
#include "platform/SystemErrorText.h"
#include "platform/VclExceptions.h"
#include "platform/WorkDirectories.h"

bool IsWorkDirectoryName(const std::string& name, bool hidden)
{
    const std::string prefix = (hidden ? "." : "") + std::string(WorkDirectoryPrefix);
    platform::Guid guid;
    // 38 is the length of a braced GUID: 36 characters plus the two braces.
    return name.size() == prefix.size() + 38 && name.compare(0, prefix.size(), prefix) == 0 &&
           platform::TryStringToGuid(name.substr(prefix.size()), guid);
}

StagingDirectory::StagingDirectory(const std::string& folder, const std::string& kind)
{
    int err = EAGAIN;
    // Only EAGAIN leads to another try under a new GUID, for at most ten attempts; success or any
    // other error ends the loop at once.
    for (int attempt = 0; attempt < 10 && err == EAGAIN; ++attempt) {
        path_ = folder + "/." + WorkDirectoryPrefix + platform::NewGuidString();
        // Shared as the folder it stages for (the umask decides), so that
        // another user of a shared data path can finish a change after a kill.
        err = platform::CreateLockedFolder(path_, 0777, lock_);
    }
    if (err != 0)
        throw vcl::EOSError(
            "Cannot write to the " + kind + " \"" + folder + "\": " + platform::PlainErrorReason(err) + ".",
            unsigned(err));
    platform::RegisterWorkDirectory(path_);
}

void StagingDirectory::Keep()
{
    platform::UnregisterWorkDirectory(path_);
    // An empty path is what makes the destructor skip removal, so a kept folder survives this
    // object.
    path_.clear();
    lock_.Release();
}

StagingDirectory::~StagingDirectory()
{
    if (path_.empty())
        return;
    platform::RemoveDirectoryTree(path_);
    platform::UnregisterWorkDirectory(path_);
}
