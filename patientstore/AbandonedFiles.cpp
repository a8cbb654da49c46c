#include "AbandonedFiles.h"

#include "PatientFolderJournal.h"
#include "StagingDirectory.h"
#include "TempDirectory.h"
#include "platform/AtomicFile.h"
#include "platform/TemporaryLock.h"
#include "platform/VclExceptions.h"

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
    // A change a killed program left is finished (or undone) first: its
    // staging folder may hold the new files.
    RecoverPatientFolder(folder.empty() ? std::string(".") : folder);
}
