#include "ImportedPatientRecord.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PatientDatabase.h"
#include "PatientRecord.h"
#include "patientstore/NewFolderWithNote.h"
#include "patientstore/PatientFolderJournal.h"
#include "patientstore/PatientFolderSteps.h"
#include "patientstore/PatientId.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/StagingDirectory.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/LockWait.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

namespace {

const char* const kBegun = "begun\n";
// In a folder that was there before the import: it stays when the note goes.
const char* const kBegunInFolder = "begun in its folder\n";
const char* const kCommitted = "committed\n";

std::string NotePath(const std::string& folder)
{
    return platform::WithoutTrailingSlash(folder) + "/" + PatientImportNoteName;
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// True when folder holds nothing but the store's own work.
bool HoldsOnlyWork(const std::string& folder)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (!IsPatientStoreWorkName(entry.path().filename().string()))
            return false;
    return !ec;
}

// The note goes; a folder made for an import that never took effect goes too
// when nothing else came into it.
void RemoveBegunNote(const std::string& folder)
{
    ::unlink(NotePath(folder).c_str());
    SyncFolder(folder);
    if (HoldsOnlyWork(folder) && ::rmdir(folder.c_str()) == 0)
        SyncFolder(platform::FolderOf(folder));
}

// A note of this process's import goes; one another import put in its place
// meanwhile stays.
void RemoveOwnNote(const std::string& folder, int fd)
{
    struct stat held {}, now {};
    const std::string path = NotePath(folder);
    if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
        held.st_dev == now.st_dev) {
        ::unlink(path.c_str());
        SyncFolder(folder);
    }
}

// What a patient folder holds, for a person deciding what to do with it:
// "12 files, "File.INI" among them, with the models of 2 series (5/24/2021,
// 6/1/2021)".
std::string FolderHoldings(const std::string& folder)
{
    int files = 0;
    bool ini = false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (IsPatientStoreWorkName(name))
            continue;
        ++files;
        ini = ini || platform::FoldCase(name) == platform::FoldCase(PatientIniFileName);
    }
    std::string text = std::to_string(files) + (files == 1 ? " file" : " files");
    if (ini)
        text += std::string(files == 1 ? " (\"" : ", \"") + PatientIniFileName + (files == 1 ? "\")" : "\" among them");
    const SeriesInfoSet series = GetPatientDirectorySeries(folder);
    if (series.empty())
        return text + ", but no model series";
    std::string dates;
    for (const SeriesInfo& s : series)
        dates += (dates.empty() ? "" : ", ") + platform::FormatShortDate(s.Date);
    return text + ", with the models of " + std::to_string(series.size()) + " series (" + dates + ")";
}

// True when row already holds every value of fields, and the ID id.
bool RowHolds(const PatientRecord& row, const PatientRecord& fields, const std::string& id)
{
    if (row.Text("ID") != id)
        return false;
    for (const std::string& column : PatientColumns()) {
        if (!fields.Has(column))
            continue;
        const platform::DbValue want = fields.Get(column), have = row.Get(column);
        if (want.IsNull() != have.IsNull() || want.AsString() != have.AsString())
            return false;
    }
    return true;
}

} // namespace

std::shared_ptr<ImportedFolderNote> ImportedFolderNote::MakeFolder(const std::string& given)
{
    const std::string folder = platform::WithoutTrailingSlash(given);
    int fd = -1;
    try {
        fd = MakeFolderWithNote(folder, PatientImportNoteName, kBegun);
    } catch (const vcl::Exception& e) {
        throw vcl::Exception("Unable to create the patient folder " + folder + ".  " + e.Message() +
                             "  The patient was not imported.");
    }
    if (fd < 0)
        return nullptr;
    return std::shared_ptr<ImportedFolderNote>(new ImportedFolderNote(folder, fd, true));
}

std::shared_ptr<ImportedFolderNote> ImportedFolderNote::PlaceInFolder(const std::string& given)
{
    const std::string folder = platform::WithoutTrailingSlash(given);
    const std::string path = NotePath(folder);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        return nullptr;
    try {
        PatientFolderStepCounter steps;
        // Written whole under a work name and then put in place, so that the
        // note is never seen half written.
        StagingDirectory staged(folder, "patient folder");
        const std::string stagedNote = staged.GetPath() + "/" + PatientImportNoteName;
        const int fd = ::open(stagedNote.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              platform::NewFileMode());
        if (fd < 0)
            return nullptr;
        const std::string text = kBegunInFolder;
        if (::flock(fd, LOCK_EX) != 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size()) ||
            ::fsync(fd) != 0 ||
            ::renameat2(AT_FDCWD, stagedNote.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
            ::close(fd);
            return nullptr;
        }
        SyncFolder(folder);
        steps.Step();
        return std::shared_ptr<ImportedFolderNote>(new ImportedFolderNote(folder, fd, false));
    } catch (const vcl::Exception&) {
        return nullptr;
    }
}

ImportedFolderNote::~ImportedFolderNote()
{
    Release();
}

void ImportedFolderNote::Drop()
{
    if (fd_ < 0)
        return;
    if (made_)
        RemoveBegunNote(folder_);
    else
        RemoveOwnNote(folder_, fd_);
    Release();
}

void ImportedFolderNote::Release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void StageImportedRecordNote(PatientFolderChange& change, const std::string& folder)
{
    change.WriteFile(NotePath(folder), kCommitted);
}

void RemoveImportNoteThatIsNoFile(const std::string& given)
{
    const std::string folder = platform::WithoutTrailingSlash(given);
    const std::string path = NotePath(folder);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return;
    int err = 0;
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            err = errno;
    } else {
        try {
            // Moved into a work folder of its own, which goes with all it holds.
            StagingDirectory gone(folder, "patient folder");
            if (::rename(path.c_str(), (gone.GetPath() + "/note").c_str()) != 0 && errno != ENOENT)
                err = errno;
        } catch (const vcl::Exception& e) {
            throw vcl::Exception("The import note \"" + path + "\" is no file and cannot be removed.  " +
                                 e.Message() + "  The patient was not imported.");
        }
    }
    if (err != 0)
        throw vcl::Exception("The import note \"" + path + "\" is no file and cannot be removed.  " +
                             std::strerror(err) + ".  The patient was not imported.");
    SyncFolder(folder);
}

bool SettleImportedRecordNote(const std::string& given, PatientDatabase& store, bool wait, SettledImportNote* settled)
{
    const std::string folder = platform::WithoutTrailingSlash(given);
    const std::string path = NotePath(folder);
    const std::string id = platform::FileNameOf(folder);
    SettledImportNote outcome;
    outcome.folder = folder;
    outcome.id = id;
    const auto report = [&](SettledImportNote::Outcome how, std::string reason = {}) {
        outcome.outcome = how;
        outcome.reason = std::move(reason);
        if (settled)
            *settled = outcome;
    };
    // A note that cannot be read stays with its folder, said with what the
    // folder holds and how many records have its ID.
    const auto leaveUnread = [&] {
        outcome.noteUnreadable = true;
        outcome.folderHolds = FolderHoldings(folder);
        try {
            outcome.records = int(store.PatientsWithID(id).Rows.size());
        } catch (const vcl::Exception&) {
            // Said without the record, then.
        }
        report(SettledImportNote::Outcome::Left, "Its note cannot be read.");
        return false;
    };
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0)
        return true;
    if (!S_ISREG(entry.st_mode)) {
        // Nothing vld writes: whether an import took effect cannot be read
        // from it. A folder holding nothing else had nothing of one, and goes
        // with it where that takes no more than removing the entry itself.
        outcome.noteUnreadable = true;
        outcome.noteNotRead = S_ISDIR(entry.st_mode)   ? "a folder"
                              : S_ISLNK(entry.st_mode) ? "a symbolic link"
                                                       : "no plain file";
        if (HoldsOnlyWork(folder) && (!S_ISDIR(entry.st_mode) || ::rmdir(path.c_str()) == 0)) {
            RemoveBegunNote(folder);
            report(SettledImportNote::Outcome::Undone);
            return true;
        }
        return leaveUnread();
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // A live import holds it; waited for, its end is awaited as long as it takes.
    for (platform::LockWait waiting; ::flock(fd, LOCK_EX | LOCK_NB) != 0; waiting.Pause(100))
        if (!wait || (errno != EWOULDBLOCK && errno != EINTR))
            return false;
    // Another program may have settled it while this one waited.
    struct stat held {}, now {};
    if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &now) != 0 || held.st_ino != now.st_ino ||
        held.st_dev != now.st_dev)
        return true;
    std::string text;
    errno = 0;
    if (!platform::ReadWholeFile(path, text)) {
        outcome.noteUnreadable = true;
        outcome.noteNotRead = std::strerror(errno ? errno : EIO);
        return leaveUnread();
    }
    if (text == kBegun) {
        RemoveBegunNote(folder);
        report(SettledImportNote::Outcome::Undone);
        return true;
    }
    if (text == kBegunInFolder) {
        // The folder was there before the import: it stays as it was.
        ::unlink(path.c_str());
        SyncFolder(folder);
        report(SettledImportNote::Outcome::Undone);
        return true;
    }
    if (text != kCommitted) {
        // Emptied or garbled: whether the change took effect cannot be read
        // from it. A folder that holds nothing else had nothing of the import
        // (its change brings "File.INI" with the note); any other is left,
        // with its note, for the person to decide.
        outcome.noteUnreadable = true;
        outcome.noteEmpty = text.empty();
        if (HoldsOnlyWork(folder)) {
            RemoveBegunNote(folder);
            report(SettledImportNote::Outcome::Undone);
            return true;
        }
        return leaveUnread();
    }
    const platform::DbResult rows = store.PatientsWithID(id);
    if (rows.Rows.size() > 1) {
        // Which record is meant is the person's to say.
        outcome.severalRecords = true;
        report(SettledImportNote::Outcome::Left, std::to_string(rows.Rows.size()) +
                                                     " patients of the database have the ID " + id + ".");
        return false;
    }
    long long existing = 0;
    PatientRecord row;
    if (rows.Rows.size() == 1) {
        row = PatientRecord::FromRow(rows, 0);
        // IDs match regardless of case: a patient whose ID is spelled otherwise
        // and who has a folder of that spelling is that folder's, not this one's.
        const std::string own = row.Text("ID");
        const std::string ownFolder = platform::FolderOf(folder) + "/" + own;
        if (own != id && CanNamePatientFolder(own) && platform::IsFolder(ownFolder)) {
            report(SettledImportNote::Outcome::Left,
                   "The patient " + own + " of the database has the folder " + ownFolder +
                       ", whose name differs from this one only in letter case.  Move what this folder holds into "
                       "that one and remove this folder.");
            return false;
        }
        existing = row.ThisKey();
    }
    const TPatientINI ini(folder);
    PatientRecord fields;
    // A patient without a record takes every value the folder holds, its
    // gender included, as a folder no record names does.
    if (existing > 0)
        FillRecordFromIni(ini, fields);
    else
        FillRecordFromFolderIni(ini, fields);
    // A row written before the kill is not written again: a workstation that
    // read it since can still save it.
    if (existing == 0 || !RowHolds(row, fields, id))
        store.SaveImportedPatient(existing, id, fields);
    PatientFolderStepCounter().Step(); // the row is in; the note still says it is to come
    ::unlink(path.c_str());
    SyncFolder(folder);
    report(SettledImportNote::Outcome::Finished);
    return true;
}

void SettleKilledPatientChanges(const std::string& dataPath, PatientDatabase& store,
                                std::vector<SettledImportNote>* settled)
{
    if (platform::WithoutTrailingSlash(dataPath).empty())
        return;
    const std::string data = platform::WithoutTrailingSlash(dataPath);
    RecoverPatientFolders(data);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(data, ec)) {
        const std::string name = entry.path().filename().string();
        const std::string folder = data + "/" + name;
        struct stat st {};
        if (name.empty() || name[0] == '.' || ::lstat(NotePath(folder).c_str(), &st) != 0)
            continue;
        SettledImportNote found;
        found.outcome = SettledImportNote::Outcome::Left;
        found.folder = folder;
        found.id = name;
        try {
            // A change of the folder still under way is its program's.
            if (!RecoverPatientFolder(folder))
                continue;
            SettleImportedRecordNote(folder, store, false, &found);
        } catch (const platform::EDatabaseKeyViolation& e) {
            found.outcome = SettledImportNote::Outcome::Left;
            found.reason = e.Message();
            found.anotherPatientsId = true;
        } catch (const vcl::Exception& e) {
            // The note stays for the next start.
            found.outcome = SettledImportNote::Outcome::Left;
            found.reason = e.Message();
        }
        if (settled && (found.outcome != SettledImportNote::Outcome::Left || !found.reason.empty()))
            settled->push_back(found);
    }
}

namespace {

// Why a note could not be read, in the tense of is and holds.
std::string NoteProblem(const SettledImportNote& settled, const std::string& is, const std::string& holds)
{
    const std::string& why = settled.noteNotRead;
    if (why == "a folder" || why == "a symbolic link")
        return "it " + is + " " + why + ", not a file";
    if (why == "no plain file")
        return "it " + is + " " + why;
    if (!why.empty())
        return platform::LowerCase(why.substr(0, 1)) + why.substr(1);
    return settled.noteEmpty ? "it " + is + " empty" : "it " + holds + " other words than vld writes there";
}

} // namespace

std::string SettledImportNoteText(const SettledImportNote& settled)
{
    const std::string cut = "The import of an archive into the patient " + settled.id + " was cut off";
    switch (settled.outcome) {
    case SettledImportNote::Outcome::Finished:
        return cut + " after its models were in the patient's folder and has been finished; the patient " +
               settled.id + " has the archive's models and record.";
    case SettledImportNote::Outcome::Undone:
        if (settled.noteUnreadable)
            return cut + ", and its note \"" + NotePath(settled.folder) + "\" could not be read (" +
                   NoteProblem(settled, "was", "held") +
                   "); the folder " + settled.folder +
                   " held nothing else, so nothing of the import was kept, and the folder has been removed.  "
                   "Please import the archive again.";
        return cut + " before anything of it was kept and has been undone; please import the archive again.";
    case SettledImportNote::Outcome::Left:
        break;
    }
    if (settled.noteUnreadable) {
        std::string record;
        if (settled.records == 0)
            record = "; no patient of the database has the ID " + settled.id;
        else if (settled.records > 0)
            record = "; the patient " + settled.id + " has a record in the database";
        return cut + ", and its note \"" + NotePath(settled.folder) + "\" cannot be read (" +
               NoteProblem(settled, "is", "holds") +
               "), so it cannot be told whether the archive's models and record were kept.  The folder " +
               settled.folder + " holds " + settled.folderHolds + record +
               ".  Please import the archive again: that brings the folder and the record in line with the archive "
               "and removes the note.  Until then the note stays, and vld says this at each start.";
    }
    std::string reason = settled.reason;
    if (!reason.empty() && reason.back() != '.')
        reason += '.';
    // Only what the person can do, and what then follows, is promised.
    const std::string advice =
        settled.severalRecords
            ? "Give all but one of these patients another ID (or delete the extra records); the record is "
              "then saved when vld starts again."
        : settled.anotherPatientsId
            ? "The database takes " + settled.id + " for the ID of another patient: once that patient has another "
              "ID, the record is saved when vld starts again."
            : "The record is saved when vld starts again once this is mended; importing the archive again also "
              "saves it.";
    return cut + " after its models were put into the folder " + settled.folder +
           ", and the patient's record could not be saved: " + reason + "  " + advice;
}
