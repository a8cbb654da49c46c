#include "PatientFolderJournal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "DataPathInUse.h"
#include "IniEdit.h"
#include "PatientFolderSteps.h"
#include "PatientRecordChange.h"
#include "StagingDirectory.h"
#include "TempDirectory.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/Strings.h"
#include "platform/LockWait.h"
#include "platform/TemporaryLock.h"
#include "platform/VclExceptions.h"
#include "platform/WorkDirectories.h"

namespace {

const char* const kHeader = "VLD patient folder journal 1";

std::function<void()>& WaitHook()
{
    static std::function<void()> hook;
    return hook;
}

void WaitForLiveChange(platform::LockWait& waiting)
{
    if (WaitHook())
        WaitHook()();
    waiting.Pause(100);
}

bool PathExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

using StepCounter = PatientFolderStepCounter;

bool IsFolderEntry(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void SyncPath(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

[[noreturn]] void ThrowMoveError(const std::string& from, const std::string& to, int err)
{
    throw vcl::EOSError("Cannot move \"" + from + "\" to \"" + to + "\". " + std::strerror(err), unsigned(err));
}

// A rename that may cross file systems (a patient folder mounted apart from
// its data path); a same-named target is replaced unless noReplace.
void Move(const std::string& from, const std::string& to, bool noReplace)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), noReplace ? RENAME_NOREPLACE : 0) == 0)
        return;
    const int err = errno;
    if (err == EINVAL && noReplace) {
        // A file system without RENAME_NOREPLACE.
        if (PathExists(to))
            ThrowMoveError(from, to, EEXIST);
        if (std::rename(from.c_str(), to.c_str()) == 0)
            return;
        ThrowMoveError(from, to, errno);
    }
    if (err != EXDEV)
        ThrowMoveError(from, to, err);
    struct stat st {};
    if (::lstat(from.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        ThrowMoveError(from, to, err);
    if (noReplace)
        platform::MoveFileNoReplace(from, to);
    else
        platform::MoveFileReplacing(from, to);
}

// A path below a folder that stays below it: no leading "/", no empty, "."
// or ".." part. A journal found on disk is held to it too, so that one
// that came from elsewhere (an archive) can only move files of its folder.
bool IsPlainRelativePath(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

bool IsStagedName(const std::string& name)
{
    return IsPlainRelativePath(name) && name.find('/') == std::string::npos;
}

// Text fields of the journal: one line per entry, fields split by tabs.
std::string Escape(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(Unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

std::string Digest(const std::string& text)
{
    unsigned long long h = 1469598103934665603ULL;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", h);
    return buf;
}

// One step of a change. Paths are relative to the journal's folder; staged
// and backup names are files of the staging folder.
struct Operation {
    enum Kind { RemoveFile, RenameFolder, Place } kind;
    std::string path;   // RemoveFile: the file; RenameFolder: from; Place: the target
    std::string to;     // RenameFolder: to
    std::string staged; // Place: the new content
    std::string backup; // RemoveFile, Place: where the old file waits
};

// The first lines of a journal: its header, then the patient folders below
// its folder that the change holds ("holds" lines). They are in the file from
// the moment the change takes the folder's lock, and stay first when the
// whole journal is written over them, so that another program can tell
// while the change runs whether it holds a folder it wants.
std::string DeclarationText(const std::vector<std::string>& holds)
{
    std::string text = std::string(kHeader) + "\n";
    for (const std::string& name : holds)
        text += "holds\t" + Escape(name) + "\n";
    return text;
}

struct Journal {
    std::vector<std::string> holds; // patient folders below the journal's folder
    std::string staging; // the staging folder's name
    std::vector<Operation> operations;

    std::string Serialise() const
    {
        std::string text = DeclarationText(holds) + "staging\t" + Escape(staging) + "\n";
        for (const Operation& op : operations) {
            switch (op.kind) {
            case Operation::RemoveFile:
                text += "remove\t" + Escape(op.path) + "\t" + Escape(op.backup) + "\n";
                break;
            case Operation::RenameFolder:
                text += "folder\t" + Escape(op.path) + "\t" + Escape(op.to) + "\n";
                break;
            case Operation::Place:
                text += "place\t" + Escape(op.staged) + "\t" + Escape(op.path) + "\t" + Escape(op.backup) + "\n";
                break;
            }
        }
        return text + "end\t" + Digest(text) + "\n";
    }

    // False for a journal that is not whole (torn, or not ours).
    static bool Parse(const std::string& text, Journal& journal)
    {
        const size_t endAt = text.rfind("end\t");
        if (endAt == std::string::npos || (endAt > 0 && text[endAt - 1] != '\n'))
            return false;
        const std::string body = text.substr(0, endAt);
        if (text.compare(endAt, std::string::npos, "end\t" + Digest(body) + "\n") != 0)
            return false;
        size_t start = 0;
        bool first = true;
        while (start < body.size()) {
            const size_t nl = body.find('\n', start);
            const std::string line = body.substr(start, nl - start);
            start = nl + 1;
            if (first) {
                if (line != kHeader)
                    return false;
                first = false;
                continue;
            }
            const std::vector<std::string> f = SplitFields(line);
            if (f[0] == "holds" && f.size() == 2 && IsStagedName(f[1])) {
                journal.holds.push_back(f[1]);
            } else if (f[0] == "staging" && f.size() == 2) {
                journal.staging = f[1];
            } else if (f[0] == "remove" && f.size() == 3 && IsPlainRelativePath(f[1]) && IsStagedName(f[2])) {
                journal.operations.push_back({Operation::RemoveFile, f[1], "", "", f[2]});
            } else if (f[0] == "folder" && f.size() == 3 && IsPlainRelativePath(f[1]) && IsPlainRelativePath(f[2])) {
                journal.operations.push_back({Operation::RenameFolder, f[1], f[2], "", ""});
            } else if (f[0] == "place" && f.size() == 4 && IsStagedName(f[1]) && IsPlainRelativePath(f[2]) &&
                       IsStagedName(f[3])) {
                journal.operations.push_back({Operation::Place, f[2], "", f[1], f[3]});
            } else {
                return false;
            }
        }
        return !first && IsWorkDirectoryName(journal.staging, true);
    }
};

// Where a journal's operations land; each operation can be run again after a
// kill at any point of it, forwards or backwards.
class Executor {
public:
    // fresh: the operations run for the first time (a Commit), so one that
    // failed did nothing; a recovery cannot tell.
    Executor(std::string folder, const Journal& journal, StepCounter& steps, bool fresh = false)
        : folder_(std::move(folder)), staging_(folder_ + "/" + journal.staging), journal_(journal), steps_(steps),
          fresh_(fresh)
    {
    }

    // A failure names the patient's file, never the hidden staging folder.
    void Forward()
    {
        undoFrom_ = journal_.operations.size();
        for (size_t i = 0; i < journal_.operations.size(); ++i) {
            const Operation& op = journal_.operations[i];
            try {
                Do(op);
            } catch (const vcl::EOSError& e) {
                // What comes after never moved; a folder rename that failed
                // in a Commit did not move either (a file's may have moved
                // its old file aside).
                undoFrom_ = op.kind == Operation::RenameFolder && fresh_ ? i : i + 1;
                const int err = e.ErrorCode() ? int(e.ErrorCode()) : EIO;
                const std::string reason = std::strerror(err);
                switch (op.kind) {
                case Operation::RemoveFile:
                    throw vcl::EOSError("Cannot delete file \"" + Full(op.path) + "\". " + reason, unsigned(err));
                case Operation::RenameFolder:
                    throw vcl::EOSError("Cannot move \"" + Full(op.path) + "\" to \"" + Full(op.to) + "\". " + reason,
                                        unsigned(err));
                case Operation::Place:
                    throw vcl::EOSError("Cannot create file \"" + Full(op.path) + "\". " + reason, unsigned(err));
                }
            }
        }
        SyncFolders();
    }

    // Undoes in reverse order; goes on past failures and reports the first.
    bool Backward()
    {
        bool ok = true;
        for (auto it = journal_.operations.rend() - std::ptrdiff_t(undoFrom_); it != journal_.operations.rend();
             ++it) {
            try {
                Undo(*it);
            } catch (const vcl::Exception& e) {
                if (ok) {
                    const auto* os = dynamic_cast<const vcl::EOSError*>(&e);
                    undoError_ = os && os->ErrorCode() ? int(os->ErrorCode()) : EIO;
                }
                ok = false;
            }
        }
        SyncFolders();
        return ok;
    }

    // Why the last Backward could not undo everything (an errno).
    int UndoError() const { return undoError_; }

private:
    std::string Full(const std::string& relative) const { return folder_ + "/" + relative; }
    std::string Staged(const std::string& name) const { return staging_ + "/" + name; }

    void Moved(const std::string& from, const std::string& to, bool noReplace)
    {
        Move(from, to, noReplace);
        touched_.insert(platform::FolderOf(from));
        touched_.insert(platform::FolderOf(to));
        steps_.Step();
    }

    void Do(const Operation& op)
    {
        switch (op.kind) {
        case Operation::RemoveFile:
            if (IsFolderEntry(Full(op.path)))
                ThrowMoveError(Full(op.path), Staged(op.backup), EISDIR);
            if (!PathExists(Staged(op.backup)) && PathExists(Full(op.path))) {
                Moved(Full(op.path), Staged(op.backup), true);
            } else if (PathExists(Full(op.path))) {
                // A copy to another file system killed after the copy was
                // whole, before the original went.
                if (::unlink(Full(op.path).c_str()) != 0)
                    ThrowMoveError(Full(op.path), Staged(op.backup), errno);
                steps_.Step();
            }
            break;
        case Operation::RenameFolder:
            if (!PathExists(Full(op.path)) && PathExists(Full(op.to)))
                break; // renamed already
            Moved(Full(op.path), Full(op.to), true);
            break;
        case Operation::Place:
            if (!PathExists(Staged(op.staged)))
                break; // in place already
            if (IsFolderEntry(Full(op.path))) // a file never replaces a folder
                ThrowMoveError(Staged(op.staged), Full(op.path), EISDIR);
            if (!PathExists(Staged(op.backup)) && PathExists(Full(op.path)))
                Moved(Full(op.path), Staged(op.backup), true);
            Moved(Staged(op.staged), Full(op.path), false);
            break;
        }
    }

    // A folder that took the old name of one renamed away (an empty one
    // another program made in its place) is never mixed with what goes
    // back: the undo stops there and everything stays for a person to see.
    void Undo(const Operation& op)
    {
        switch (op.kind) {
        case Operation::RemoveFile:
            if (PathExists(Staged(op.backup)) && !PathExists(Full(op.path)))
                Moved(Staged(op.backup), Full(op.path), true);
            break;
        case Operation::RenameFolder:
            if (PathExists(Full(op.to)) && PathExists(Full(op.path)))
                ThrowMoveError(Full(op.to), Full(op.path), EEXIST);
            if (PathExists(Full(op.to)))
                Moved(Full(op.to), Full(op.path), true);
            break;
        case Operation::Place:
            if (!PathExists(Staged(op.staged)) && PathExists(Full(op.path)))
                Moved(Full(op.path), Staged(op.staged), true);
            if (PathExists(Staged(op.backup)) && !PathExists(Full(op.path)))
                Moved(Staged(op.backup), Full(op.path), true);
            break;
        }
    }

    void SyncFolders()
    {
        for (const std::string& folder : touched_)
            SyncPath(folder);
        touched_.clear();
    }

    std::string folder_;
    std::string staging_;
    const Journal& journal_;
    StepCounter& steps_;
    std::set<std::string> touched_;
    int undoError_ = 0;
    bool fresh_ = false;
    size_t undoFrom_ = journal_.operations.size(); // operations [0, undoFrom_) may have moved
};

std::string JournalPath(const std::string& folder)
{
    return folder + "/" + PatientFolderJournalName;
}

// True when something that is no journal stands under the journal's name in
// folder: a folder or a link (made by hand, or by an older version for a
// patient of that ID). It holds no change.
bool NoJournalUnderItsName(const std::string& folder)
{
    struct stat entry {};
    return ::lstat(JournalPath(folder).c_str(), &entry) == 0 && !S_ISREG(entry.st_mode);
}

// Removes a staging folder (its owner is gone) with its lock file.
void RemoveStaging(const std::string& path)
{
    platform::RemoveDirectoryTree(path);
    ::unlink(platform::FolderLockFile(path).c_str());
}

enum class RecoverResult { Nothing, Recovered, Busy };

const char* const kHeldByProgram = "a running program holds it";
const char* const kRecordChangeCutOff = "a change of a patient record was cut off";

// A change whose other half is a patient's record, which a program that does
// not keep the records leaves as it is: the patient folders it moves (by
// their names in the journal's folder) and the move its note describes.
struct RecordChangeLeft {
    std::set<std::string> folders;
    bool described = false;
    PatientFolderMove move;
};

// The folders below the journal's folder that a change of several folders
// moves files in, or renames.
std::set<std::string> FoldersBelow(const Journal& journal)
{
    std::set<std::string> below;
    for (const Operation& op : journal.operations) {
        if (op.kind == Operation::RenameFolder)
            below.insert(op.path);
        for (const std::string& path : {op.path, op.to}) {
            const size_t slash = path.find('/');
            if (slash != std::string::npos)
                below.insert(path.substr(0, slash));
        }
    }
    return below;
}

// The patient folders below the journal's folder that a change holds: those
// it declared when it took the lock, those it moves files in or renames, and
// the new names of the folders it renames.
std::vector<std::string> HeldFolders(const Journal& journal)
{
    std::vector<std::string> held = journal.holds;
    std::set<std::string> named(held.begin(), held.end());
    std::set<std::string> moved = FoldersBelow(journal);
    for (const Operation& op : journal.operations)
        if (op.kind == Operation::RenameFolder)
            moved.insert(op.to.substr(0, op.to.find('/')));
    for (const std::string& name : moved)
        if (named.insert(name).second)
            held.push_back(name);
    return held;
}

// The patient folders (their names as the journal gives them) that the
// change journalled in folder holds, read without its lock while it runs:
// from the whole journal, or from the declaration a change writes when it
// takes the lock. Nothing when there is no journal; std::nullopt when it
// cannot be read or told, so that the change counts as holding every folder.
std::optional<std::vector<std::string>> HeldFolderNames(const std::string& folder)
{
    std::string text;
    errno = 0;
    if (NoJournalUnderItsName(folder))
        return std::vector<std::string>();
    if (!platform::ReadWholeFile(JournalPath(folder), text))
        return errno == ENOENT ? std::optional<std::vector<std::string>>(std::vector<std::string>()) : std::nullopt;
    Journal journal;
    if (!Journal::Parse(text, journal)) {
        journal = Journal();
        const std::string header = std::string(kHeader) + "\n";
        if (text.compare(0, header.size(), header) != 0)
            return std::nullopt;
        // Only whole lines count: a declaration never shrinks, and a line
        // cut off by a read meanwhile names nothing.
        for (size_t at = header.size(), nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
            const std::vector<std::string> f = SplitFields(text.substr(at, nl - at));
            if (f[0] != "holds" || f.size() != 2 || !IsStagedName(f[1]))
                break;
            journal.holds.push_back(f[1]);
        }
    }
    return HeldFolders(journal);
}

// HeldFolderNames with their letter case folded.
std::optional<std::set<std::string>> FoldersHeldBy(const std::string& folder)
{
    const std::optional<std::vector<std::string>> names = HeldFolderNames(folder);
    if (!names)
        return std::nullopt;
    std::set<std::string> held;
    for (const std::string& name : *names)
        held.insert(platform::FoldCase(name));
    return held;
}

// A folder of patient folders (kind "data path", or one whose live change
// holds folders in it) that a running program's change holds: the person
// learns which folders that change holds. Returns for any other folder.
void ThrowIfDataPathInUse(const std::string& kind, const std::string& folder)
{
    const std::optional<std::vector<std::string>> held = HeldFolderNames(folder);
    if (kind == "data path" || (held && !held->empty()))
        throw EDataPathInUse(folder, held.value_or(std::vector<std::string>()));
}

// True when the change journalled in parent (a live one) may hold folder, a
// patient folder in it.
bool JournalMayHold(const std::string& parent, const std::string& folder)
{
    const std::optional<std::set<std::string>> held = FoldersHeldBy(parent);
    return !held || held->count(platform::FoldCase(platform::FileNameOf(folder))) != 0;
}

// True, with what it is, when the journal places a record's note and this
// program does not keep the records.
bool IsRecordChangeLeftHere(const std::string& folder, const Journal& journal, RecordChangeLeft& left)
{
    if (PatientRecordsKeptInThisProgram())
        return false;
    for (const Operation& op : journal.operations) {
        if (op.kind != Operation::Place || !IsPatientFolderMoveNoteName(op.path))
            continue;
        left.folders = FoldersBelow(journal);
        // A folder renamed takes its new name too (an ID change's new ID).
        for (const Operation& rename : journal.operations)
            if (rename.kind == Operation::RenameFolder)
                left.folders.insert(rename.to.substr(0, rename.to.find('/')));
        // Once placed, the note is read where it went.
        std::string note;
        left.described = (platform::ReadWholeFile(folder + "/" + journal.staging + "/" + op.staged, note) ||
                          platform::ReadWholeFile(folder + "/" + op.path, note)) &&
                         ParsePatientFolderMove(note, left.move);
        return true;
    }
    return false;
}

// Finishes or drops the change journalled in folder. A journal whose lock a
// live program holds is left to it; so is one this user cannot read or
// settle, and why is said in reason; so is a record's change in a program
// that does not keep the records (said in left).
RecoverResult RecoverJournal(const std::string& folder, std::string* reason = nullptr,
                             RecordChangeLeft* left = nullptr)
{
    const auto busy = [&](const std::string& why) {
        if (reason)
            *reason = why;
        return RecoverResult::Busy;
    };
    const std::string path = JournalPath(folder);
    if (NoJournalUnderItsName(folder))
        return RecoverResult::Nothing;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return RecoverResult::Nothing;
        return busy(std::strerror(err));
    }
    platform::TemporaryLock lock(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return busy(kHeldByProgram);
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev)
        return RecoverResult::Nothing; // finished by another program meanwhile
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, size_t(n));
    }
    Journal journal;
    StepCounter steps;
    if (Journal::Parse(text, journal)) {
        RecordChangeLeft record;
        if (IsRecordChangeLeftHere(folder, journal, record)) {
            if (left)
                *left = record;
            return busy(kRecordChangeCutOff);
        }
        Executor executor(folder, journal, steps);
        try {
            executor.Forward();
        } catch (const vcl::Exception&) {
            // What cannot be finished is undone, so that no mix stays; when
            // neither works (a folder without write permission), everything
            // stays for a later try.
            if (!executor.Backward())
                return busy(std::strerror(executor.UndoError()));
        }
        RemoveStaging(folder + "/" + journal.staging);
    }
    // A journal that is not whole was never acted on: nothing moved, and its
    // staging folder goes with the sweep.
    ::unlink(path.c_str());
    SyncPath(folder);
    steps.Step();
    return RecoverResult::Recovered;
}

// Only names that are made locked: an unlocked file of any other name may be
// another program's work in progress.
bool IsStoreTemporaryName(const std::string& name)
{
    return IsWorkDirectoryName(name, true) || platform::IsAtomicWriteTemporaryName(name);
}

bool RecoverFolder(const std::string& folder, std::string* reason = nullptr, RecordChangeLeft* left = nullptr)
{
    if (RecoverJournal(folder, reason, left) == RecoverResult::Busy)
        return false; // its staging folder is still needed
    platform::SweepAbandonedTemporaries(folder, IsStoreTemporaryName);
    // A journal made while this sweep ran keeps its staging folder locked.
    return true;
}

// True when the journal at path is held by a live program's change (one
// whose lock cannot be taken now).
bool HeldByLiveProgram(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// A reason for EPatientFolderBusy: the system's text begins in lower case.
std::string BusyReason(std::string reason)
{
    if (reason.empty())
        return "unknown reason";
    if (reason != kHeldByProgram)
        reason[0] = char(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

// The error for a folder that cannot be settled now, for the reason given.
[[noreturn]] void ThrowUnsettled(const std::string& kind, const std::string& folder, const std::string& reason,
                                 const RecordChangeLeft& left)
{
    if (reason == kRecordChangeCutOff)
        throw EPatientRecordChangeCutOff(left.described ? &left.move : nullptr, folder);
    if (reason == kHeldByProgram)
        ThrowIfDataPathInUse(kind, folder);
    throw EPatientFolderBusy(kind, folder, BusyReason(reason));
}

// True when the change journalled in parent is a record's change this
// program leaves as it is and that does not move folder: the two never meet.
bool RecordChangeLeftBeside(const std::string& parent, const std::string& folder)
{
    if (PatientRecordsKeptInThisProgram())
        return false;
    std::string text;
    Journal journal;
    RecordChangeLeft left;
    return platform::ReadWholeFile(JournalPath(parent), text) && Journal::Parse(text, journal) &&
           IsRecordChangeLeftHere(parent, journal, left) && !left.folders.count(platform::FileNameOf(folder));
}

const int kWaitAttempts = 600; // a minute, in steps of 100 ms

// Waits until folder, a patient folder below the folder of a change whose
// journal this program holds, has no change under way: one a killed program
// left there is finished or undone, a live program's is waited for (a
// minute at most). Throws EPatientFolderBusy when that cannot be done now.
void SettleFolderBelow(const std::string& folder)
{
    platform::LockWait waiting;
    for (int attempt = 0;; ++attempt) {
        std::string reason;
        RecordChangeLeft left;
        if (RecoverFolder(folder, &reason, &left)) {
            // The folder holding it is locked here: a live record's change
            // could not end while this waited for it.
            LeaveRecordChangesAlone(folder, false);
            return;
        }
        if (reason != kHeldByProgram || attempt >= kWaitAttempts)
            ThrowUnsettled("patient folder", folder, reason, left);
        WaitForLiveChange(waiting);
    }
}

} // namespace

bool IsPatientStoreWorkName(const std::string& name)
{
    const std::string journal = PatientFolderJournalName;
    const bool lockFile = name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0;
    return name.compare(0, journal.size(), journal) == 0 || name == PatientImportNoteName || IsStoreTemporaryName(name) ||
           (lockFile && IsStoreTemporaryName(name.substr(0, name.size() - 5)));
}

bool RecoverPatientFolder(const std::string& given)
{
    const std::string folder = platform::WithoutTrailingSlash(given.empty() ? std::string(".") : given);
    if (IsInWorkDirectory(folder))
        return true; // no change of the store is ever left there
    try {
        // Changes of several patient folders are journalled in the folder
        // holding them (a patient folder renamed may not exist yet).
        const std::string parent = platform::FolderOf(folder);
        std::string reason;
        const bool parentIdle = parent == folder || RecoverFolder(parent, &reason) ||
                                (reason == kHeldByProgram && !JournalMayHold(parent, folder));
        return RecoverFolder(folder) && parentIdle;
    } catch (...) {
        return false;
    }
}

void RecoverPatientFolders(const std::string& dataPath)
{
    const std::string data = platform::WithoutTrailingSlash(dataPath.empty() ? std::string(".") : dataPath);
    if (IsInWorkDirectory(data))
        return;
    try {
        // The data path first: a change of several patient folders is
        // journalled there, and settles the folders it moves.
        // A live change of the data path settles the folders it holds itself.
        std::string reason;
        std::optional<std::set<std::string>> held;
        if (!RecoverFolder(data, &reason)) {
            if (reason != kHeldByProgram || !(held = FoldersHeldBy(data)))
                return;
        }
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(data, ec)) {
            const std::string name = entry.path().filename().string();
            std::error_code kindError;
            if (name.empty() || name[0] == '.' || !entry.is_directory(kindError) || entry.is_symlink(kindError))
                continue;
            if (held && held->count(platform::FoldCase(name)))
                continue;
            try {
                RecoverFolder(data + "/" + name);
            } catch (...) {
                // The next writer or reader of that folder settles it.
            }
        }
    } catch (...) {
    }
}

EPatientFolderBusy::EPatientFolderBusy(const std::string& message, bool live)
    : vcl::EOSError(message, EBUSY), live_(live)
{
}

EPatientFolderBusy::EPatientFolderBusy(const std::string& kind, const std::string& folder, const std::string& reason)
    : vcl::EOSError("The " + kind + " \"" + folder +
                        "\" is being changed by another program or workstation, or a change to it could not be "
                        "finished (" +
                        reason + ").  Please try again in a moment.",
                    EBUSY),
      live_(reason == kHeldByProgram)
{
}

void SettlePatientFolder(const std::string& given, const std::string& kind)
{
    const std::string folder = platform::WithoutTrailingSlash(given.empty() ? std::string(".") : given);
    // A private copy (an unpacked archive, an export being put together) is
    // changed by its own program alone, which leaves nothing to settle there
    // when it dies: a journal found there, or in the temporary folder that
    // holds it, came from elsewhere and is never obeyed.
    if (IsInWorkDirectory(folder))
        return;
    const std::string parent = platform::FolderOf(folder);
    std::string reason;
    RecordChangeLeft left;
    // A live program's change usually ends within moments; it is waited for
    // a little before the person is asked to try again.
    platform::LockWait waiting;
    for (int attempt = 0;; ++attempt) {
        reason.clear();
        bool settled = false;
        try {
            bool parentIdle = parent == folder || RecoverFolder(parent, &reason, &left);
            // A record's change left as it is keeps only the folders it moves,
            // and a running program's change only the folders it holds.
            if (!parentIdle && ((reason == kRecordChangeCutOff && !left.folders.count(platform::FileNameOf(folder))) ||
                                (reason == kHeldByProgram && !JournalMayHold(parent, folder)))) {
                parentIdle = true;
                reason.clear();
            }
            settled = parentIdle && RecoverFolder(folder, &reason, &left);
        } catch (const vcl::Exception& e) {
            reason = e.Message();
        }
        if (settled) {
            LeaveRecordChangesAlone(folder);
            return;
        }
        if (reason != kHeldByProgram || attempt >= kWaitAttempts)
            break;
        WaitForLiveChange(waiting);
    }
    ThrowUnsettled(kind, folder, reason, left);
}

void SetPatientFolderWaitHook(std::function<void()> hook)
{
    WaitHook() = std::move(hook);
}

struct PatientFolderChange::Impl {
    std::string folder;
    std::string kind;
    std::optional<StagingDirectory> staging;
    Journal journal;
    std::vector<Operation> removals, folders, places;
    std::set<std::string> targets;
    int names = 0;
    StepCounter steps;
    // The journal's name, held from Lock() until the change is made or
    // dropped: first by a journal that is not whole (nothing moves for it,
    // and a recovery after a kill drops it), then by the whole one.
    platform::TemporaryLock journalLock;
    bool locked = false;
    // The patient folders below the folder that the change holds, as its
    // journal declares them from the moment it takes the lock.
    std::vector<std::string> holds;

    // Inside the folder, as a relative path; anything else is refused.
    std::string Relative(const std::string& path) const
    {
        const std::string p = Collapsed(path);
        if (p.size() > folder.size() + 1 && p.compare(0, folder.size() + 1, folder + "/") == 0 &&
            IsPlainRelativePath(p.substr(folder.size() + 1)))
            return p.substr(folder.size() + 1);
        throw vcl::EOSError("\"" + path + "\" cannot be changed with \"" + folder + "\".", EINVAL);
    }

    // "dir/" + "/" + name names the same file as "dir/name".
    static std::string Collapsed(const std::string& path)
    {
        std::string p;
        for (const char c : platform::WithoutTrailingSlash(path))
            if (c != '/' || p.empty() || p.back() != '/')
                p += c;
        return p;
    }

    std::string NewName(const std::string& extension) { return std::to_string(names++) + extension; }

    // How the folder is named in EPatientFolderBusy.
    std::string SettleKind() const { return kind == "data path" ? kind : "patient folder"; }

    [[noreturn]] void CannotWrite(int err) const
    {
        throw vcl::EOSError("Cannot write to the " + kind + " \"" + folder + "\".  " + std::strerror(err),
                            unsigned(err));
    }

    void TakeJournalName();
    void WriteJournal(const std::string& text);
    void Hold(const std::vector<std::string>& names);
    [[noreturn]] void ThrowHeldElsewhere() const;

    // Gives the journal's name up; with removeJournal its file goes first.
    void ReleaseJournal(bool removeJournal)
    {
        if (locked && removeJournal)
            ::unlink(JournalPath(folder).c_str());
        locked = false;
        journalLock.Release();
    }
};

// The journal's name is the folder's lock: whoever holds it is the one
// change of the folder that may read what it derives from the folder and
// then act on it. A change of several patient folders, journalled in the
// folder holding them, goes first: this one gives the name back and waits
// while such a change is under way.
void PatientFolderChange::Impl::TakeJournalName()
{
    const std::string path = JournalPath(folder);
    const std::string parent = platform::FolderOf(folder);
    std::string temp = folder + "/" + PatientFolderJournalName + ".~XXXXXX.tmp";
    platform::TemporaryLock lock;
    // Readable as the folder's other files are, so that another user of a
    // shared data path can finish or undo the change after a kill.
    if (const int err = platform::CreateLockedFile(temp, 4, platform::NewFileMode(), lock))
        CannotWrite(err);
    bool placed = false;
    try {
        const std::string header = DeclarationText(holds);
        if (::write(lock.Descriptor(), header.data(), header.size()) != ssize_t(header.size()))
            CannotWrite(errno ? errno : EIO);
        platform::LockWait waiting;
        for (int attempt = 0;; ++attempt) {
            try {
                Move(temp, path, true);
                placed = true;
            } catch (const vcl::EOSError& e) {
                const int err = e.ErrorCode() ? int(e.ErrorCode()) : EIO;
                if (!PathExists(path)) {
                    if (err != EEXIST)
                        CannotWrite(err);
                    continue; // the other change ended a moment ago
                }
                // Something that is no journal stands under its name: no
                // change of the folder can take the name until it is moved.
                if (NoJournalUnderItsName(folder))
                    throw vcl::EOSError("Cannot write to the " + kind + " \"" + folder + "\": the entry \"" +
                                            PatientFolderJournalName +
                                            "\" there is no file, and changes keep their journal under that "
                                            "name.  Please move it out of the " + kind + ".",
                                        unsigned(EEXIST));
            }
            std::string reason;
            RecordChangeLeft left;
            bool parentHeld = false;
            if (placed) {
                // A running program's change of other patients in the folder
                // holding this one never meets this change: should it come to
                // hold this folder, it finds this journal and waits for it.
                if (parent == folder || !PathExists(JournalPath(parent)) || NoJournalUnderItsName(parent) ||
                    RecordChangeLeftBeside(parent, folder) ||
                    (HeldByLiveProgram(JournalPath(parent)) && !JournalMayHold(parent, folder)))
                    break;
                Move(path, temp, true);
                placed = false;
                if (!HeldByLiveProgram(JournalPath(parent))) {
                    // One a killed program left is settled as every writer
                    // settles it.
                    SettlePatientFolder(folder, SettleKind());
                    continue;
                }
                reason = kHeldByProgram;
                parentHeld = true;
            } else if (RecoverJournal(folder, &reason, &left) != RecoverResult::Busy) {
                continue; // a killed change's, finished now
            }
            if (reason != kHeldByProgram)
                ThrowUnsettled(SettleKind(), folder, reason, left);
            if (attempt >= kWaitAttempts && parentHeld)
                throw EPatientFolderBusy(SettleKind(), folder, kHeldByProgram);
            if (attempt >= kWaitAttempts)
                ThrowHeldElsewhere();
            WaitForLiveChange(waiting);
        }
    } catch (...) {
        ::unlink((placed ? path : temp).c_str());
        throw;
    }
    journalLock = std::move(lock);
    locked = true;
    steps.Step(); // the folder is held, nothing in place yet
}

// Another program's change holds the folder's journal beyond the wait: the
// person is told which patient is being changed where this change needs one
// that it holds, else which folder.
void PatientFolderChange::Impl::ThrowHeldElsewhere() const
{
    const std::optional<std::set<std::string>> held = FoldersHeldBy(folder);
    for (const std::string& name : holds)
        if (held && held->count(platform::FoldCase(name)))
            throw EPatientFolderBusy("patient folder", folder + "/" + name, kHeldByProgram);
    ThrowIfDataPathInUse(kind, folder);
    throw vcl::EOSError("The " + kind + " \"" + folder + "\" is being changed by another program.  Please try again later.",
                        EBUSY);
}

// The journal's text under the name the change holds, on disk.
void PatientFolderChange::Impl::WriteJournal(const std::string& text)
{
    const int fd = journalLock.Descriptor();
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            CannotWrite(n < 0 ? errno : EIO);
        done += size_t(n);
    }
    if (::ftruncate(fd, off_t(text.size())) != 0 || ::fsync(fd) != 0)
        CannotWrite(errno);
}

// The change holds the patient folders names too: added to what it declares
// (the lines already there stay as they are, so that a program reading
// meanwhile never misses one).
void PatientFolderChange::Impl::Hold(const std::vector<std::string>& names)
{
    const size_t before = holds.size();
    for (const std::string& name : names)
        if (std::find(holds.begin(), holds.end(), name) == holds.end())
            holds.push_back(name);
    if (locked && holds.size() != before)
        WriteJournal(DeclarationText(holds));
}

PatientFolderChange::PatientFolderChange(const std::string& folder, const std::string& kind)
    : impl_(new Impl)
{
    impl_->folder = Impl::Collapsed(folder);
    impl_->kind = kind;
    SettlePatientFolder(impl_->folder, impl_->SettleKind());
    impl_->staging.emplace(impl_->folder, kind);
}

PatientFolderChange::~PatientFolderChange()
{
    impl_->ReleaseJournal(true);
}

const std::string& PatientFolderChange::Folder() const
{
    return impl_->folder;
}

void PatientFolderChange::Lock(const std::vector<std::string>& subFolders)
{
    Impl& d = *impl_;
    if (!d.staging)
        throw vcl::EOSError("The change of \"" + d.folder + "\" is made already.", EINVAL);
    if (d.locked)
        return;
    std::set<std::string> below;
    std::vector<std::string> names;
    for (const std::string& sub : subFolders) {
        const std::string folder = Impl::Collapsed(sub);
        if (folder == d.folder)
            continue;
        const std::string relative = d.Relative(folder);
        below.insert(d.folder + "/" + relative);
        names.push_back(relative.substr(0, relative.find('/')));
    }
    d.Hold(names);
    d.steps.BeforeLock();
    // A record's change under way in the patient information program is
    // waited for before the lock is taken, which its end needs.
    for (const std::string& folder : below)
        LeaveRecordChangesAlone(folder);
    d.TakeJournalName();
    for (const std::string& folder : below)
        SettleFolderBelow(folder);
}

std::string PatientFolderChange::NewFile(const std::string& target, const std::string& extension)
{
    Impl& d = *impl_;
    if (!d.staging)
        throw vcl::EOSError("The change of \"" + d.folder + "\" is made already.", EINVAL);
    const std::string relative = d.Relative(target);
    const std::string name = d.NewName(extension);
    d.places.push_back({Operation::Place, relative, "", name, d.NewName(".old")});
    d.targets.insert(relative);
    return d.staging->GetPath() + "/" + name;
}

void PatientFolderChange::WriteFile(const std::string& target, const std::string& bytes)
{
    platform::WriteFileAtomically(NewFile(target), bytes);
}

void PatientFolderChange::CopyFile(const std::string& source, const std::string& target)
{
    const std::string staged = NewFile(target);
    if (::link(source.c_str(), staged.c_str()) == 0)
        return;
    std::string bytes;
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0 || !platform::ReadWholeFile(source, bytes)) {
        const int err = errno ? errno : EIO;
        throw vcl::EOSError("Cannot read \"" + source + "\". " + std::strerror(err), unsigned(err));
    }
    platform::WriteFileAtomically(staged, bytes);
    ::chmod(staged.c_str(), st.st_mode & 07777);
}

void PatientFolderChange::Rename(const std::string& from, const std::string& to)
{
    CopyFile(from, to);
    Remove(from);
}

void PatientFolderChange::Remove(const std::string& path)
{
    Impl& d = *impl_;
    d.removals.push_back({Operation::RemoveFile, d.Relative(path), "", "", d.NewName(".gone")});
}

void PatientFolderChange::RenameFolder(const std::string& from, const std::string& to)
{
    Impl& d = *impl_;
    Operation op{Operation::RenameFolder, d.Relative(from), d.Relative(to), "", ""};
    if (PathExists(to))
        throw vcl::EOSError("Cannot move \"" + from + "\" to \"" + to + "\". " + std::strerror(EEXIST), EEXIST);
    d.folders.push_back(op);
}

void PatientFolderChange::EditIniFile(const std::string& target, const std::function<void(platform::IniFile&)>& edit,
                                      const std::string& source)
{
    const auto fail = [&]() { throw vcl::EIniFileException("Unable to write to " + target); };
    // The file is edited as it is while no other change can take effect.
    Lock();
    const std::string from = source.empty() ? target : source;
    struct stat st {};
    const bool existed = ::stat(from.c_str(), &st) == 0;
    std::string before;
    if (existed && !platform::ReadWholeFile(from, before))
        fail();
    std::string after;
    // The edit's own errors pass on.
    if (!EditedIniBytes(target, before, existed, edit, after)) {
        if (!existed || Impl::Collapsed(from) == Impl::Collapsed(target))
            return; // nothing to put in place
        after = before;
    }
    const std::string staged = NewFile(target, ".ini");
    try {
        platform::WriteFileAtomically(staged, after);
    } catch (const vcl::Exception&) {
        fail();
    }
    if (existed)
        ::chmod(staged.c_str(), st.st_mode & 07777);
}

bool PatientFolderChange::HasWork() const
{
    return !impl_->removals.empty() || !impl_->folders.empty() || !impl_->places.empty();
}

void PatientFolderChange::Commit()
{
    Impl& d = *impl_;
    if (!HasWork()) {
        d.ReleaseJournal(true);
        return;
    }
    Lock();
    Journal& journal = d.journal;
    journal.staging = platform::FileNameOf(d.staging->GetPath());
    journal.operations.clear();
    // A name that gets new content needs no removal: its old file is kept
    // aside by the placing itself.
    for (const Operation& op : d.removals)
        if (!d.targets.count(op.path) && PathExists(d.folder + "/" + op.path))
            journal.operations.push_back(op);
    journal.operations.insert(journal.operations.end(), d.folders.begin(), d.folders.end());
    journal.operations.insert(journal.operations.end(), d.places.begin(), d.places.end());
    // No change of a patient folder below this one runs into these moves:
    // the journal says first that the change holds those folders, then any
    // change of them under way is waited for.
    d.Hold(HeldFolders(journal));
    journal.holds = d.holds;
    for (const std::string& below : FoldersBelow(journal))
        SettleFolderBelow(d.folder + "/" + below);

    // 1. Every new file reaches the disk before the journal says it exists.
    for (const Operation& op : d.places)
        SyncPath(d.staging->GetPath() + "/" + op.staged);
    SyncPath(d.staging->GetPath());

    // 2. The journal, written whole under the name the change holds.
    const std::string path = JournalPath(d.folder);
    d.WriteJournal(journal.Serialise());
    SyncPath(d.folder);
    d.steps.Step();

    // 3. The moves; a failure puts back what moved.
    Executor executor(d.folder, journal, d.steps, true);
    try {
        executor.Forward();
    } catch (const vcl::Exception&) {
        if (executor.Backward()) {
            d.ReleaseJournal(true);
            SyncPath(d.folder);
        } else {
            // The journal and the staging folder stay for the next opener.
            d.ReleaseJournal(false);
            d.staging->Keep();
            d.staging.reset();
        }
        throw;
    }

    // 4. Done: the journal goes, then the staging folder with the old files.
    ::unlink(path.c_str());
    SyncPath(d.folder);
    d.steps.Step();
    d.ReleaseJournal(false);
    d.staging.reset();
    d.removals.clear();
    d.folders.clear();
    d.places.clear();
    d.targets.clear();
}
