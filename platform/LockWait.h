#pragma once
// A wait for a lock that another program holds (this one on another
// workstation too): the settings folder during another save, a patient
// folder or the data path during another change. The waiter tries, pauses,
// tries again. Paused on the GUI thread, the program does not look hung:
// from the first pause to the end of the wait its windows go on painting
// (a window uncovered or shown again is drawn at once) and show the busy
// cursor. They take no input meanwhile, and nothing else of the program
// starts in the middle of the action that waits: a click, a key, a drop or
// a close is dropped, and the program's timers, activations and the requests
// of other programs wait until the wait is over. Elsewhere (another thread,
// a program without windows) a pause only sleeps.
namespace platform {

class LockWait {
public:
    LockWait() = default;
    ~LockWait(); // the busy show ends with the wait
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

    // One pause of about ms milliseconds between two tries.
    void Pause(int ms = 100);

private:
    bool showing_ = false;
};

// True while a wait on the GUI thread shows that the program waits.
bool LockWaitShowing();

} // namespace platform
