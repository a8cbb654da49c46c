#include "AbandonedFiles.h"

#include "StagingDirectory.h"
#include "TempDirectory.h"
#include "platform/AtomicFile.h"
#include "platform/TemporaryLock.h"
#include "platform/VclExceptions.h"

namespace {

// Only names that are made locked: an unlocked file of any other name may be
// another program's work in progress.
bool IsStoreTemporaryName(const std::string& name)
{
    return IsWorkDirectoryName(name, true) || platform::IsAtomicWriteTemporaryName(name);
}

} // namespace

void SweepAbandonedWorkDirectories()
{
    try {
        platform::SweepAbandonedTemporaries(GetTemporaryPath(),
                                            [](const std::string& name) { return IsWorkDirectoryName(name, false); });
    } catch (const vcl::Exception&) {
        // No temporary folder: nothing to clean.
    }
}

void SweepAbandonedStoreFiles(const std::string& folder)
{
    platform::SweepAbandonedTemporaries(folder.empty() ? std::string(".") : folder, IsStoreTemporaryName);
}
