#pragma once
// The count of the file operations of one change of a patient folder (or of
// one recovery), for the test hooks of PatientFolderJournal.h: the step
// hook, VLD_JOURNAL_KILL_AFTER and VLD_JOURNAL_PAUSE_AT.
#include <string>

class PatientFolderStepCounter {
public:
    PatientFolderStepCounter();
    // One file operation done.
    void Step();
    // A change is about to take its folder's lock.
    void BeforeLock() { PauseAt(0); }

private:
    // Makes the pause file and waits until it is gone (ten minutes at
    // most), once per process.
    void PauseAt(int step);
    int count_ = 0;
    int killAfter_ = 0;
    int pauseAt_ = -1;
    std::string pauseFile_;
};
