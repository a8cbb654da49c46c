/*
 * Numbers each file operation of a change or recovery, hands the number to the step hook, and lets
 * environment variables kill the process or pause it at a chosen step.
 */
#include "PatientFolderSteps.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "PatientFolderJournal.h"

namespace {

// A function-local static, so the hook is built on first use whatever the order of static
// initialisation.
std::function<void(int)>& StepHook()
{
    static std::function<void(int)> hook;
    return hook;
}

bool PathExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

void SetPatientFolderChangeStepHook(std::function<void(int step)> hook)
{
    StepHook() = std::move(hook);
}

PatientFolderStepCounter::PatientFolderStepCounter()
{
    // atoi gives 0 for text that is not a number, and 0 turns the kill off.
    if (const char* env = std::getenv("VLD_JOURNAL_KILL_AFTER"))
        killAfter_ = std::atoi(env);
    const char* pauseAt = std::getenv("VLD_JOURNAL_PAUSE_AT");
    const char* pauseFile = std::getenv("VLD_JOURNAL_PAUSE_FILE");
    if (pauseAt && *pauseAt && pauseFile && *pauseFile) {
        pauseAt_ = std::atoi(pauseAt);
        pauseFile_ = pauseFile;
    }
}

void PatientFolderStepCounter::Step()
{
    ++count_;
    if (StepHook())
        StepHook()(count_);
    // The hook runs before the kill, so it still sees step N.
    if (killAfter_ > 0 && count_ == killAfter_)
        ::raise(SIGKILL);
    PauseAt(count_);
}

void PatientFolderStepCounter::PauseAt(int step)
{
    // Shared by every counter in the process, so only the first change reaching the step pauses.
    static bool paused = false;
    if (pauseFile_.empty() || step != pauseAt_ || paused)
        return;
    paused = true;
    const int fd = ::open(pauseFile_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
    // 60000 polls of 10 ms end the wait after about ten minutes; if the file could not be made,
    // the wait ends at once.
    for (int i = 0; i < 60000 && PathExists(pauseFile_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
