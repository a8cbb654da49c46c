#include "SessionPrivateFolder.h"

#include <QDateTime>
#include <QDir>
#include <sys/stat.h>

#include "platform/Strings.h"
#include "platform/WorkDirectories.h"

namespace {

const char* const kPrefix = "CX";

std::string TemporaryFolder()
{
    return platform::FromQString(QDir::tempPath());
}

} // namespace

bool IsSessionPrivateFolderName(const std::string& name)
{
    if (name.size() != 12 || name.compare(0, 2, kPrefix) != 0)
        return false;
    return name.find_first_not_of("0123456789", 2) == std::string::npos;
}

SessionPrivateFolder::SessionPrivateFolder()
{
    const std::string temp = TemporaryFolder();
    if (temp.empty())
        return;
    path_ = temp + "/" + kPrefix + platform::FromQString(QDateTime::currentDateTime().toString("MMddhhmmss"));
    made_ = platform::CreateLockedFolder(path_, 0700, lock_) == 0;
    if (!made_)
        return;
    ::chmod(path_.c_str(), 0700); // the umask may have taken bits away; never adds any
    // Removed also when vld ends without closing its window (a fatal error,
    // a session's end while it is busy).
    platform::RegisterWorkDirectory(path_);
}

SessionPrivateFolder::~SessionPrivateFolder()
{
    Remove();
}

void SessionPrivateFolder::Remove()
{
    if (!made_)
        return;
    made_ = false;
    platform::RemoveDirectoryTree(path_);
    platform::UnregisterWorkDirectory(path_);
    lock_.Release();
}

void SweepAbandonedSessionFolders()
{
    const std::string temp = TemporaryFolder();
    if (!temp.empty())
        platform::SweepAbandonedTemporaries(temp, IsSessionPrivateFolderName);
}
