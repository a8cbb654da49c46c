#pragma once
// A change of several files of a patient folder as one step, also across a
// kill. The command describes its whole change (new files written into a
// staging folder, copies, renames, removals, INI rewrites, a folder renamed);
// Commit writes a journal of it and syncs it to disk before the first file
// moves, then makes the moves and removes the journal. Whoever opens or
// writes the folder next (RecoverPatientFolder) finishes a change whose
// journal is complete, or drops one whose journal never was (nothing had
// moved yet), so the folder is only ever seen as before or as after.
//
// Paths are full paths inside the change's folder (any other path is
// refused with vcl::EOSError). Removals and copy
// sources name files as they are now; targets name them as they will be
// after the folder renames. Commit runs the removals, then the folder
// renames, then puts every new file in place.
//
// A change of several patient folders is journalled in the folder holding
// them (the data path), and says in its journal from the moment it takes the
// lock which of them it holds: the folders given to Lock, and at Commit
// every folder it moves files in or renames (their new names too). While it
// runs it holds up only those; every other patient folder there is read and
// changed as if it did not exist.
//
// Two programs may change one patient at the same moment. The journal's
// name is the folder's lock: a change takes it (Lock) before it reads what
// it derives from the folder (the names file, File.INI, which files exist)
// and keeps it until its files are in place, so what it read is what it
// acts on and no other program's change is overwritten. New content that
// does not depend on the folder (a new series' models, an archive's files)
// is best staged before Lock, so that the folder is held only briefly.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataPathNames.h"
#include "platform/VclExceptions.h"

namespace platform {
class IniFile;
}

class PatientFolderChange {
public:
    // folder: the patient folder, or for a change of several folders (a
    // series moved to another patient, a patient folder renamed or deleted)
    // the folder holding all of them. A change that a killed program left
    // there is finished or undone first; one that cannot be settled now
    // throws EPatientFolderBusy. Throws vcl::EOSError "Cannot write to the
    // <kind> "<folder>".  <reason>" when the staging folder cannot be made.
    explicit PatientFolderChange(const std::string& folder, const std::string& kind = "patient directory");
    // Without Commit nothing changes; the staged files go.
    ~PatientFolderChange();
    PatientFolderChange(const PatientFolderChange&) = delete;
    PatientFolderChange& operator=(const PatientFolderChange&) = delete;

    // The folder the change was made for, without a trailing "/".
    const std::string& Folder() const;

    // Takes the folder's lock, waiting (a minute at most) for another
    // program's change of it to end: from now on no other change of the
    // folder takes effect until this one is made or dropped. subFolders:
    // the patient folders below Folder() that a change of several folders
    // reads or writes (a series moved to another patient), which the change
    // holds from now on; a change a killed program left in one of them is
    // finished or undone, a live one's is waited for. Throws
    // EPatientFolderBusy when one of them cannot be settled now (naming it
    // when another program's change holds it). Commit and EditIniFile lock
    // when nothing did before.
    void Lock(const std::vector<std::string>& subFolders = {});

    // A new path in the staging folder, ending in extension (".ply"; writers
    // that add their own extension need it), for the caller to write the new
    // content of target into. At Commit it replaces target.
    std::string NewFile(const std::string& target, const std::string& extension = std::string());
    // target gets bytes.
    void WriteFile(const std::string& target, const std::string& bytes);
    // target gets the present bytes of source, which may lie anywhere (a
    // second link to the same file where the file system allows, else a
    // synced copy). Throws
    // vcl::EOSError when source cannot be read.
    void CopyFile(const std::string& source, const std::string& target);
    // CopyFile, and from is removed (unless it is also a target).
    void Rename(const std::string& from, const std::string& to);
    // The file at path goes (nothing happens when there is none).
    void Remove(const std::string& path);
    // The folder from is renamed to to, which must not exist.
    void RenameFolder(const std::string& from, const std::string& to);
    // The INI file at target (or a new one) edited through edit: the folder
    // is locked first (Lock), the file read as it is then, and the edited
    // copy replaces it at Commit; a file the edit leaves as it is stays.
    // source: the file the copy starts from when it is not target now (a
    // File.INI whose folder is renamed in the same change). Throws
    // vcl::EIniFileException "Unable to write to <target>" when the copy
    // cannot be made or written; edit's own errors pass on.
    void EditIniFile(const std::string& target, const std::function<void(platform::IniFile&)>& edit,
                     const std::string& source = std::string());

    // True when something was described.
    bool HasWork() const;

    // Makes the change as one step, locking the folder first when nothing
    // did (Lock), and settling the patient folders below it that the change
    // moves files in. On a failure the moves made so far are undone and the
    // error passes on (vcl::EOSError with the file's name and the reason);
    // a kill at any moment leaves the journal for RecoverPatientFolder.
    void Commit();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Finishes or undoes the change a killed program left in folder (or in the
// folder holding it, where changes of several patient folders are
// journalled), then removes the staging folders and temporary files there
// whose programs died. Afterwards the folder holds the whole old or the
// whole new state and nothing else. Returns false, changing nothing, when a
// running program is in the middle of a change there (it finishes it
// itself), or when the change can be neither finished nor undone now (its
// journal or staged files cannot be read or moved by this user, or an undo
// would move a folder onto one that took its old name). Never throws; a
// folder that does not exist is no error.
bool RecoverPatientFolder(const std::string& folder);

// Settles what killed programs left in every folder of dataPath (their
// journals, staging folders and temporary files), and in dataPath itself, as
// RecoverPatientFolder does; a folder with a live program's change is left to
// that program. Hidden folders are left out. Never throws.
void RecoverPatientFolders(const std::string& dataPath);

// A change of a patient folder (or of the folder holding it) that cannot be
// finished or undone now: a live program holds it, or this user cannot read
// or move its journal or staged files, or something took an old name in the
// way of the undo. Nothing may write to that folder or make one in its place.
class EPatientFolderBusy : public vcl::EOSError {
public:
    // "The <kind> "<folder>" is being changed by another program or
    // workstation, or a change to it could not be finished (<reason>).
    // Please try again in a moment."
    EPatientFolderBusy(const std::string& kind, const std::string& folder, const std::string& reason);
    std::unique_ptr<vcl::Exception> Clone() const override { return std::make_unique<EPatientFolderBusy>(*this); }

    // True when a running program's change holds the folder (it ends by
    // itself; trying again later may succeed).
    bool HeldByLiveProgram() const { return live_; }

protected:
    // A busy folder whose reason says more than the sentence above; live as
    // HeldByLiveProgram tells it.
    explicit EPatientFolderBusy(const std::string& message, bool live = false);

private:
    bool live_ = false;
};

// RecoverPatientFolder for a writer or reader of folder: throws
// EPatientFolderBusy (kind names the folder in it, "patient folder" or
// "data path") when a change there, or one in the folder holding it that
// holds folder, is left unsettled, after waiting about a minute for a live
// program's. A data path (or any folder whose live change holds patient
// folders in it) that a running program's change still holds then is
// EDataPathInUse (DataPathInUse.h), naming the folders that change holds.
void SettlePatientFolder(const std::string& folder, const std::string& kind = "patient folder");

// The journal's file name inside a folder (PatientFolderJournalName) and
// the import note (PatientImportNoteName) are in DataPathNames.h; both are
// work names (IsPatientStoreWorkName).

// True for the names of the store's own work in a folder: the journal, its
// temporary files, staging folders and their locks. Such names never come
// from an archive into a patient folder, nor go into one.
bool IsPatientStoreWorkName(const std::string& name);

// For tests: called after each file operation of a change or a recovery
// with its number, counted from 1 (the lock taken is the first, the whole
// journal the second). For tests of the built programs, the environment
// variable VLD_JOURNAL_KILL_AFTER=N kills the process with SIGKILL after
// the N-th; VLD_JOURNAL_PAUSE_AT=N with VLD_JOURNAL_PAUSE_FILE=path makes
// the process create that file after the N-th (N = 0: as a change is about
// to take its folder's lock) and wait until the file is gone, once.
void SetPatientFolderChangeStepHook(std::function<void(int step)> hook);
// For tests: called each time a change or a settle of a folder waits for a
// running program's change of it to end.
void SetPatientFolderWaitHook(std::function<void()> hook);
