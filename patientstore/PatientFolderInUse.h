#pragma once
// A patient folder that the 3D program has open: the program holds a shared
// flock on a runtime file of this user named after the folder, which the
// kernel drops when the program ends in any way. The patient information
// program takes the same lock exclusively, without waiting, before it moves
// or renames a patient folder, so it never moves a folder from under a
// running 3D session, and a session that starts meanwhile waits until the
// move is over (and then finds the folder gone).
#include <memory>
#include <string>

class PatientFolderLock {
public:
    ~PatientFolderLock();
    PatientFolderLock(const PatientFolderLock&) = delete;
    PatientFolderLock& operator=(const PatientFolderLock&) = delete;

    // A 3D session on folder: the shared lock, waiting while a change holds
    // it. Null when the lock file cannot be made (the session then runs
    // unguarded rather than not at all).
    static std::unique_ptr<PatientFolderLock> HoldOpen(const std::string& folder);
    // Before a change of folder: the exclusive lock, or null when a session
    // holds the folder open (inUse set) or the lock file cannot be made
    // (inUse clear; the change may go on, as nobody can hold it either).
    static std::unique_ptr<PatientFolderLock> TakeForChange(const std::string& folder, bool& inUse);

    // The runtime file that stands for folder (tests).
    static std::string LockFileOf(const std::string& folder);

private:
    explicit PatientFolderLock(int fd) : fd_(fd) {}
    int fd_;
};
