#include "ImportedPatientRecord.h"

#include <cerrno>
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
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/VclExceptions.h"

namespace {

const char* const kBegun = "begun\n";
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
    return std::shared_ptr<ImportedFolderNote>(new ImportedFolderNote(folder, fd));
}

ImportedFolderNote::~ImportedFolderNote()
{
    Release();
}

void ImportedFolderNote::Drop()
{
    if (fd_ < 0)
        return;
    RemoveBegunNote(folder_);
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0)
        return false; // a live import holds it
    // Another program may have settled it while this one waited.
    struct stat held {}, now {};
    if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &now) != 0 || held.st_ino != now.st_ino ||
        held.st_dev != now.st_dev)
        return true;
    std::string text;
    if (!platform::ReadWholeFile(path, text)) {
        report(SettledImportNote::Outcome::Left, "Its note " + path + " cannot be read.");
        return false;
    }
    if (text != kCommitted) {
        RemoveBegunNote(folder);
        report(SettledImportNote::Outcome::Undone);
        return true;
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
        } catch (const vcl::Exception& e) {
            // The note stays for the next start.
            found.outcome = SettledImportNote::Outcome::Left;
            found.reason = e.Message();
        }
        if (settled && (found.outcome != SettledImportNote::Outcome::Left || !found.reason.empty()))
            settled->push_back(found);
    }
}

std::string SettledImportNoteText(const SettledImportNote& settled)
{
    const std::string cut = "The import of an archive into the patient " + settled.id + " was cut off";
    switch (settled.outcome) {
    case SettledImportNote::Outcome::Finished:
        return cut + " after its models were in the patient's folder and has been finished; the patient " +
               settled.id + " has the archive's models and record.";
    case SettledImportNote::Outcome::Undone:
        return cut + " before anything of it was kept and has been undone; please import the archive again.";
    case SettledImportNote::Outcome::Left:
        break;
    }
    std::string reason = settled.reason;
    if (!reason.empty() && reason.back() != '.')
        reason += '.';
    const std::string advice =
        settled.severalRecords
            ? "Give all but one of these patients another ID (or delete the extra records); the record is "
              "then saved when vld starts again."
            : "The record is saved when vld starts again once this is mended; importing the archive again also "
              "saves it.";
    return cut + " after its models were put into the folder " + settled.folder +
           ", and the patient's record could not be saved: " + reason + "  " + advice;
}
