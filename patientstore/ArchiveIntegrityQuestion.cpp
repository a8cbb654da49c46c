/*
 * Runs the archive's mesh tests and, at the first integrity failure, lets the import dialogs
 * decide whether to go on, cancel, or abort with that finding.
 */
#include "ArchiveIntegrityQuestion.h"

#include "ArchiveMerge.h"
#include "ImportDialogs.h"
#include "MeshCheck.h"
#include "general/Exceptions.h"

void CheckArchiveMeshesAsking(const std::string& sourceDirectory, const std::set<platform::TDateTime>& seriesDates,
                              zelutil::ProgressCallback* progress)
{
    MeshCheckMode mode = MeshCheckTestCancelable;
    try {
        CheckArchiveMeshes(sourceDirectory, seriesDates, &mode, progress);
    } catch (const EMeshIntegrityError& e) {
        switch (CurrentImportDialogs().AskArchiveIntegrity(e.Message())) {
        case ArchiveIntegrityAnswer::Ignore:
            return;
        case ArchiveIntegrityAnswer::Cancel:
            throw zelutil::CanceledException();
        case ArchiveIntegrityAnswer::Abort:
            break;
        }
        // Abort rethrows the caught error unchanged, so the refusal keeps the failing file's name
        // that CheckArchiveMeshes put before the finding.
        throw;
    }
}
