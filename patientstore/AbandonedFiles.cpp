#include "AbandonedFiles.h"

#include <filesystem>
#include <sys/stat.h>

#include "general/SharedUtility.h"

#include "PatientFolderJournal.h"
#include "StagingDirectory.h"
#include "TempDirectory.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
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
    RecoverDataPath(ReadSharedSettings().DataPath);
}

void RecoverDataPath(const std::string& dataPath)
{
    if (dataPath.empty())
        return;
    // Changes of several patient folders are journalled in the data path
    // itself; a patient folder's own change is found by its journal alone,
    // so that a large practice's start costs one look per patient.
    RecoverPatientFolder(dataPath);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dataPath, ec)) {
        std::error_code entryError;
        if (entry.is_directory(entryError) && !entry.is_symlink(entryError) &&
            std::filesystem::exists(entry.path() / PatientFolderJournalName, entryError))
            RecoverPatientFolder(entry.path().string());
    }
}

void SweepAbandonedStoreFiles(const std::string& folder)
{
    // A change a killed program left is finished (or undone) first: its
    // staging folder may hold the new files.
    SettlePatientFolder(folder.empty() ? std::string(".") : folder);
}

void SweepAbandonedWorkFiles(const std::string& folder)
{
    const std::string bare = folder.empty() ? std::string(".") : platform::WithoutTrailingSlash(folder);
    struct stat st {};
    if (::lstat((bare + "/" + PatientFolderJournalName).c_str(), &st) == 0)
        return;
    // Only names that are made locked, as in a patient folder.
    platform::SweepAbandonedTemporaries(bare, [](const std::string& name) {
        return IsWorkDirectoryName(name, true) || platform::IsAtomicWriteTemporaryName(name);
    });
}
