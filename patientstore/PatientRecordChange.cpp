/*
 * Writes and reads the hidden notes that describe a patient ID change or delete in the data path,
 * and decides when a program must keep off a patient folder because of one. A note is a header
 * line and seven newline-ended fields, followed by the old File.INI bytes. ParsePatientFolderMove
 * refuses any other shape, and any name that leaves the data path. ReadPatientFolderMoveNotes
 * gathers the plain files with note names. LeaveRecordChangesAlone pairs those notes with the
 * shared flock kept by PatientRecordChangeHold to tell a live change, which it waits for, from one
 * cut off, which it throws as EPatientRecordChangeCutOff. The process-wide flag set by
 * KeepPatientRecordsInThisProgram turns that check off.
 */
#include "PatientRecordChange.h"

#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "PatientFolderName.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/LockWait.h"
#include "platform/Strings.h"

namespace {

const char* const NotePrefix = PatientFolderMoveNotePrefix;
const char* const NoteHeader = "VLD patient folder move 1";
// LeaveRecordChangesAlone throws "busy" on attempt 600, after 600 pauses of 100 ms each.
const int kLiveChangeWaits = 600; // a minute, in steps of 100 ms

// A function-local static shared by every caller in the process; the code here only ever sets it
// to true.
bool& RecordsKeptHere()
{
    static bool kept = false;
    return kept;
}

// With no readable note there are no IDs to name, so the folder's path is named instead.
std::string CutOffText(const PatientFolderMove* move, const std::string& folder)
{
    std::string change;
    if (!move)
        change = "A change of the patient folder \"" + folder + "\"";
    else if (move->kind == PatientFolderMove::Kind::Delete)
        change = "The deletion of the patient " + move->oldId;
    else
        change = "The change of the patient ID " + move->oldId + " to " + move->newId;
    return change +
           " in the patient information program was cut off before it was done.  Starting the patient "
           "information program settles it (finishes or undoes it); please start it and then try again.";
}

} // namespace

std::string PatientFolderMoveNoteName(long long key)
{
    return NotePrefix + std::to_string(key);
}

// A note name is the prefix followed by one or more characters, all decimal digits; the prefix
// alone, or a prefix followed by anything else, is not a note name.
bool IsPatientFolderMoveNoteName(const std::string& name)
{
    const std::string prefix = NotePrefix;
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

// iniBefore goes last and has no terminator, so it may hold newlines of its own; the eight fields
// before it must not, or parsing would shift them.
std::string SerialisePatientFolderMove(const PatientFolderMove& m)
{
    return std::string(NoteHeader) + "\n" + (m.kind == PatientFolderMove::Kind::Delete ? "delete" : "id") + "\n" +
           std::to_string(m.key) + "\n" + m.oldId + "\n" + m.newId + "\n" + m.backupName + "\n" +
           (m.madeBackupFolder ? "1" : "0") + "\n" + (m.hadIni ? "1" : "0") + "\n" + m.iniBefore;
}

bool ParsePatientFolderMove(const std::string& text, PatientFolderMove& m)
{
    // The text is cut into exactly eight fields at newlines; text with fewer than eight newlines
    // is not a whole note.
    std::string fields[8];
    size_t at = 0;
    for (std::string& field : fields) {
        const size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            return false;
        field = text.substr(at, nl - at);
        at = nl + 1;
    }
    if (fields[0] != NoteHeader || (fields[1] != "id" && fields[1] != "delete"))
        return false;
    m.kind = fields[1] == "delete" ? PatientFolderMove::Kind::Delete : PatientFolderMove::Kind::IdChange;
    // std::stoll throws on text that starts with no number, and any exception makes the note not
    // whole.
    try {
        m.key = std::stoll(fields[2]);
    } catch (...) {
        return false;
    }
    m.oldId = fields[3];
    m.newId = fields[4];
    m.backupName = fields[5];
    m.madeBackupFolder = fields[6] == "1";
    m.hadIni = fields[7] == "1";
    // Everything after the eighth newline is the INI bytes, which may be empty.
    m.iniBefore = text.substr(at);
    // Names from the disk stay inside the data path.
    if (!IsPlainPatientFolderName(m.oldId))
        return false;
    // Only the name this kind uses is checked: newId for an ID change, backupName for a delete.
    if (m.kind == PatientFolderMove::Kind::IdChange)
        return IsPlainPatientFolderName(m.newId);
    return IsPlainPatientFolderName(m.backupName);
}

bool PatientFolderMoveNote::Names(const std::string& folderName) const
{
    // Only a whole note names a folder; the comparison folds letter case on both sides.
    const std::string name = platform::FoldCase(folderName);
    return whole && (platform::FoldCase(move.oldId) == name ||
                     (move.kind == PatientFolderMove::Kind::IdChange && platform::FoldCase(move.newId) == name));
}

std::vector<PatientFolderMoveNote> ReadPatientFolderMoveNotes(const std::string& dataPath)
{
    std::vector<PatientFolderMoveNote> notes;
    const std::string data = platform::WithoutTrailingSlash(dataPath);
    DIR* dir = ::opendir(data.c_str());
    if (!dir)
        return notes;
    while (const dirent* e = ::readdir(dir)) {
        PatientFolderMoveNote note;
        note.name = e->d_name;
        // A note is a file the journal put in place under its record's key:
        // an entry of another kind or name (a folder made before such names
        // were kept from patients) is none, and holds up nobody.
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW makes a link with a note's name count as a link rather than as its
        // target, so it is skipped.
        if (!IsPatientFolderMoveNoteName(note.name) || ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        std::string text;
        // errno is cleared first, so a failed read that sets no errno is recorded as EIO rather
        // than as a stale value.
        errno = 0;
        if (platform::ReadWholeFile(data + "/" + note.name, text))
            note.whole = ParsePatientFolderMove(text, note.move);
        else
            note.error = errno ? errno : EIO;
        // Unreadable and unparsable notes are still returned, with whole false, so callers can
        // tell they exist.
        notes.push_back(std::move(note));
    }
    ::closedir(dir);
    return notes;
}

void KeepPatientRecordsInThisProgram()
{
    RecordsKeptHere() = true;
}

bool PatientRecordsKeptInThisProgram()
{
    return RecordsKeptHere();
}

EPatientRecordChangeCutOff::EPatientRecordChangeCutOff(const PatientFolderMove* move, const std::string& folder)
    : EPatientFolderBusy(CutOffText(move, folder))
{
}

PatientRecordChangeHold::PatientRecordChangeHold(const std::string& dataPath)
{
    fd_ = ::open(platform::WithoutTrailingSlash(dataPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    // The flock is retried on EINTR; any other failure closes the descriptor and leaves fd_ at -1,
    // so the destructor does nothing and the change runs unheld.
    while (::flock(fd_, LOCK_SH) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

PatientRecordChangeHold::~PatientRecordChangeHold()
{
    if (fd_ >= 0)
        ::close(fd_); // the lock goes with it
}

bool PatientRecordChangeHeld(const std::string& dataPath)
{
    const int fd = ::open(platform::WithoutTrailingSlash(dataPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // An exclusive try fails while any shared hold stands, so only EWOULDBLOCK counts as held; if
    // the try succeeds, closing the descriptor releases it at once.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

void LeaveRecordChangesAlone(const std::string& folder, bool wait)
{
    // The program that keeps the records settles notes itself, so it never waits on them or
    // refuses a folder for them.
    if (PatientRecordsKeptInThisProgram())
        return;
    const std::string bare = platform::WithoutTrailingSlash(folder);
    const std::string name = platform::FileNameOf(bare);
    const std::string dataPath = platform::FolderOf(bare);
    // A note this user cannot read is left out: nobody here can tell whom it
    // names, and the patient information program settles it.
    const auto noteNaming = [&]() -> std::optional<PatientFolderMove> {
        for (const PatientFolderMoveNote& note : ReadPatientFolderMoveNotes(dataPath))
            if (note.Names(name))
                return note.move;
        return std::nullopt;
    };
    platform::LockWait waiting;
    for (int attempt = 0;; ++attempt) {
        if (!noteNaming())
            return;
        // A live change lets go of its hold only after its note went: a note
        // still there once no hold stands is one of a change cut off.
        if (!PatientRecordChangeHeld(dataPath)) {
            // A live change may remove its note and drop its hold between the first read and the
            // lock test, so the notes are read again before a change is called cut off.
            const std::optional<PatientFolderMove> left = noteNaming();
            if (!left)
                return;
            // The hold is tested again because a change that began between the two reads is live;
            // it is waited for, not reported as cut off.
            if (!PatientRecordChangeHeld(dataPath))
                throw EPatientRecordChangeCutOff(&*left, bare);
        }
        // With wait false this throws on the first attempt; otherwise after a minute of 100 ms
        // pauses.
        if (!wait || attempt >= kLiveChangeWaits)
            throw EPatientFolderBusy("patient folder", bare, "a running program holds it");
        waiting.Pause(100);
    }
}
