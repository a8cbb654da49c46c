/*
 * Keeps a mutex-guarded, process-wide map from target directory to the step its target callback
 * handed over. MergeWithRecordStep takes the step before merging, so each step serves one merge at
 * most.
 */
#include "MergeRecordStep.h"

#include <map>
#include <mutex>

#include "ArchiveMerge.h"
#include "platform/FileNames.h"

namespace {

std::mutex& StepsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, MergeRecordStep>& Steps()
{
    static std::map<std::string, MergeRecordStep> steps;
    return steps;
}

} // namespace

void SetMergeRecordStep(const std::string& targetDirectory, MergeRecordStep step)
{
    std::lock_guard<std::mutex> guard(StepsMutex());
    // Keys lose a trailing slash, so "/p/x/" and "/p/x" share one step.
    Steps()[platform::WithoutTrailingSlash(targetDirectory)] = std::move(step);
}

MergeRecordStep TakeMergeRecordStep(const std::string& targetDirectory)
{
    std::lock_guard<std::mutex> guard(StepsMutex());
    const auto it = Steps().find(platform::WithoutTrailingSlash(targetDirectory));
    if (it == Steps().end())
        return {};
    MergeRecordStep step = std::move(it->second);
    Steps().erase(it);
    return step;
}

void MergeWithRecordStep(const std::string& targetDirectory, const std::string& sourceDirectory,
                         const std::set<platform::TDateTime>& seriesDates, MeshCheckMode* checkMode,
                         zelutil::ProgressCallback* progress)
{
    // Taken first, so the step is gone even when the merge throws.
    const MergeRecordStep step = TakeMergeRecordStep(targetDirectory);
    try {
        MergePatientDirectory(targetDirectory, sourceDirectory, seriesDates, checkMode, progress, &step);
    } catch (...) {
        // Members of the step may be empty, so each is checked before it is called.
        if (step.dropped)
            step.dropped();
        throw;
    }
    if (step.committed)
        step.committed();
}
