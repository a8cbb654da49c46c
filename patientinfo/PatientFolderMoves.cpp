#include "PatientFolderMoves.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "PatientDatabase.h"
#include "PatientFolders.h"
#include "patientstore/PatientFolderJournal.h"
#include "patientstore/PatientFolderName.h"
#include "patientstore/Patini.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/LockWait.h"
#include "platform/NameResolver.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

namespace {

const char* const DataPathKind = "data path";

std::string Bare(const std::string& dataPath)
{
    return platform::WithoutTrailingSlash(AbsoluteFolderPath(dataPath));
}

std::string NotePath(const std::string& dataPath, long long key)
{
    return Bare(dataPath) + "/" + PatientFolderMoveNoteName(key);
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool ReadNote(const std::string& dataPath, long long key, PatientFolderMove& m)
{
    std::string text;
    return platform::ReadWholeFile(NotePath(dataPath, key), text) && ParsePatientFolderMove(text, m);
}

const int kLiveChangeWaits = 600; // a minute, in steps of 100 ms

void RemoveEmptyBackupFolder(const std::string& dataPath)
{
    ::rmdir((Bare(dataPath) + "/" + DeletedPatientsFolder).c_str()); // only when empty
}

// The holds of this program's changes under way, by record: taken before
// the note is placed, let go once it went, so that the 3D program waits for
// such a change rather than calling it cut off.
std::map<long long, std::unique_ptr<PatientRecordChangeHold>>& Holds()
{
    static std::map<long long, std::unique_ptr<PatientRecordChangeHold>> holds;
    return holds;
}

void Hold(const std::string& dataPath, long long key)
{
    Holds()[key] = std::make_unique<PatientRecordChangeHold>(Bare(dataPath));
}

void LetGo(long long key)
{
    Holds().erase(key);
}

// Commits a change of the folder held for key until its note goes; a change
// that cannot be committed lets go again.
void CommitHeld(PatientFolderChange& change, const std::string& dataPath, long long key)
{
    Hold(dataPath, key);
    try {
        change.Commit();
    } catch (...) {
        LetGo(key);
        throw;
    }
}

} // namespace

void BeginPatientIdChange(const std::string& dataPath, PatientFolderMove move)
{
    move.kind = PatientFolderMove::Kind::IdChange;
    const std::string data = Bare(dataPath);
    const std::string oldFolder = data + "/" + move.oldId;
    const std::string newFolder = data + "/" + move.newId;
    PatientFolderChange change(data, DataPathKind);
    // "File.INI" is read while no other change of the patient can take
    // effect: the folder takes it as it is when the folder moves, and the
    // note keeps those bytes for an undo. The change holds both IDs' folders
    // from now on, and no other patient's.
    change.Lock({oldFolder, newFolder});
    change.RenameFolder(oldFolder, newFolder);
    const std::optional<std::string> name = platform::FindExistingName(oldFolder, PatientIniFileName);
    move.iniBefore.clear();
    move.hadIni = name && platform::ReadWholeFile(oldFolder + "/" + *name, move.iniBefore);
    if (move.hadIni) {
        // The file keeps the spelling it has on disk.
        const std::string staged = change.NewFile(newFolder + "/" + *name, ".ini");
        platform::WriteFileAtomically(staged, move.iniBefore);
        platform::IniFile(staged).WriteString(PatientInfoSection, "ID No.", move.newId);
    }
    change.WriteFile(NotePath(dataPath, move.key), SerialisePatientFolderMove(move));
    CommitHeld(change, dataPath, move.key);
}

void BeginPatientDelete(const std::string& dataPath, PatientFolderMove move)
{
    move.kind = PatientFolderMove::Kind::Delete;
    const std::string data = Bare(dataPath);
    PatientFolderChange change(data, DataPathKind);
    const std::string backups = data + "/" + DeletedPatientsFolder;
    change.Lock({data + "/" + move.oldId, backups});
    // An empty "Deleted Patients" made for this delete may have been removed
    // meanwhile by another program's clean-up: made again now that this
    // change holds the data path (a kill before the move leaves it empty, and
    // the next start removes it).
    if (!platform::IsFolder(backups) && ::mkdir(backups.c_str(), 0777) == 0)
        move.madeBackupFolder = true;
    change.RenameFolder(data + "/" + move.oldId, data + "/" + DeletedPatientsFolder + "/" + move.backupName);
    change.WriteFile(NotePath(dataPath, move.key), SerialisePatientFolderMove(move));
    CommitHeld(change, dataPath, move.key);
}

void FinishPatientFolderMove(const std::string& dataPath, long long key)
{
    try {
        PatientFolderChange change(Bare(dataPath), DataPathKind);
        change.Remove(NotePath(dataPath, key));
        change.Commit();
    } catch (const vcl::Exception&) {
    }
    LetGo(key);
}

bool UndoPatientFolderMove(const std::string& dataPath, long long key)
{
    // Whether or not it can be undone now, this program's change is over.
    struct LetGoAtEnd {
        long long key;
        ~LetGoAtEnd() { LetGo(key); }
    } letGo{key};
    PatientFolderMove m;
    if (!ReadNote(dataPath, key, m))
        return true; // nothing of ours to undo
    const std::string data = Bare(dataPath);
    const std::string folder = data + "/" + m.oldId;
    try {
        PatientFolderChange change(data, DataPathKind);
        const std::string moved = data + "/" +
                                  (m.kind == PatientFolderMove::Kind::IdChange
                                       ? m.newId
                                       : std::string(DeletedPatientsFolder) + "/" + m.backupName);
        change.Lock({folder, moved});
        // Another workstation's recovery may have settled it meanwhile.
        PatientFolderMove now;
        if (!ReadNote(dataPath, key, now))
            return true;
        if (SerialisePatientFolderMove(now) != SerialisePatientFolderMove(m))
            return false; // another move of the patient since: the next recovery sees it
        if (m.kind == PatientFolderMove::Kind::IdChange) {
            // A folder made under the old ID meanwhile is not the patient's:
            // everything stays where it is rather than a File.INI going
            // into the wrong folder.
            if (Exists(moved) && Exists(folder))
                return false;
            // The file goes back under the spelling it has on disk now.
            const std::string name = platform::FindExistingName(Exists(folder) ? folder : moved, PatientIniFileName)
                                         .value_or(PatientIniFileName);
            if (Exists(moved) && !Exists(folder))
                change.RenameFolder(moved, folder);
            if (m.hadIni)
                change.WriteFile(folder + "/" + name, m.iniBefore);
        } else {
            if (Exists(moved) && Exists(folder))
                return false;
            if (Exists(moved) && !Exists(folder))
                change.RenameFolder(moved, folder);
        }
        change.Remove(NotePath(dataPath, key));
        change.Commit();
    } catch (const vcl::Exception&) {
        return false;
    }
    if (m.kind == PatientFolderMove::Kind::Delete && m.madeBackupFolder)
        RemoveEmptyBackupFolder(dataPath);
    return true;
}

void SettlePatientFolderMoves(const std::string& dataPath, PatientDatabase& store, const std::string& id)
{
    const std::string data = Bare(dataPath);
    std::string folder;
    std::string reason;
    platform::LockWait waiting;
    for (int attempt = 0;; ++attempt) {
        RecoverPatientFolderMoves(dataPath, store);
        folder = data + "/" + PatientFolderNameIn(data, id);
        SettlePatientFolder(folder);
        reason.clear();
        bool named = false;
        for (const PatientFolderMoveNote& note : ReadPatientFolderMoveNotes(data)) {
            if (note.error)
                reason = std::strerror(note.error);
            else if ((named = note.Names(id)))
                reason = "an earlier ID change or delete of the patient is not settled";
            if (!reason.empty())
                break;
        }
        if (reason.empty())
            return;
        // The note of a change that vld on another workstation has under way
        // goes once its record is saved: waited for, about a minute at most.
        if (!named || !Holds().empty() || !PatientRecordChangeHeld(data))
            break;
        reason = "a running program holds it";
        if (attempt >= kLiveChangeWaits)
            break;
        waiting.Pause(100);
    }
    reason[0] = char(std::tolower(static_cast<unsigned char>(reason[0])));
    throw EPatientFolderBusy("patient folder", folder, reason);
}

void RecoverPatientFolderMoves(const std::string& dataPath, PatientDatabase& store,
                               std::vector<SettledPatientFolderMove>* settled)
{
    const std::string data = Bare(dataPath);
    if (!platform::IsFolder(data))
        return;
    RecoverPatientFolder(data);
    // While a program (this one on another workstation) has such a change
    // under way, a note may be its own, whose record step is still to come:
    // undoing it would part the folder from the record. Notes are settled
    // once no change holds the data path.
    if (PatientRecordChangeHeld(data))
        return;
    std::vector<long long> keys;
    for (const PatientFolderMoveNote& note : ReadPatientFolderMoveNotes(data))
        if (note.whole && note.name == PatientFolderMoveNoteName(note.move.key))
            keys.push_back(note.move.key);
    for (const long long key : keys) {
        PatientFolderMove m;
        if (!ReadNote(dataPath, key, m) || m.key != key)
            continue;
        bool done = false;
        try {
            PatientRecord record;
            const bool exists = store.LoadRecord(key, record);
            if (m.kind == PatientFolderMove::Kind::Delete)
                done = !exists;
            else
                done = exists ? record.Text("ID") == m.newId : store.FindPatientKeyByID(m.newId) > 0;
        } catch (const vcl::Exception&) {
            continue; // the database cannot tell now
        }
        if (done)
            FinishPatientFolderMove(dataPath, key);
        else if (!UndoPatientFolderMove(dataPath, key))
            continue; // left for a later recovery, and said then
        if (settled)
            settled->push_back({m, done});
    }
    // "Deleted Patients" is made only to take a folder: one a killed delete
    // made and never used goes.
    RemoveEmptyBackupFolder(dataPath);
}
