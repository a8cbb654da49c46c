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
#include "patientstore/PatientFolderJournal.h"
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

} // namespace

ImportedFolderNote::ImportedFolderNote(const std::string& folder) : folder_(platform::WithoutTrailingSlash(folder))
{
    const std::string path = NotePath(folder_);
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, platform::NewFileMode());
    const auto fail = [&](int err) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        throw vcl::Exception("Unable to write into the patient folder " + folder_ + ".  " + std::strerror(err) +
                             ".  The patient was not imported.");
    };
    if (fd_ < 0)
        fail(errno);
    const std::size_t size = std::strlen(kBegun);
    if (::flock(fd_, LOCK_EX) != 0 || ::write(fd_, kBegun, size) != ssize_t(size) || ::fsync(fd_) != 0)
        fail(errno ? errno : EIO);
    SyncFolder(folder_);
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

bool SettleImportedRecordNote(const std::string& given, PatientDatabase& store, bool wait)
{
    const std::string folder = platform::WithoutTrailingSlash(given);
    const std::string path = NotePath(folder);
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
    if (!platform::ReadWholeFile(path, text))
        return false;
    if (text != kCommitted) {
        RemoveBegunNote(folder);
        return true;
    }
    const std::string id = platform::FileNameOf(folder);
    const platform::DbResult rows = store.PatientsWithID(id);
    if (rows.Rows.size() > 1)
        return false; // which record is meant is the person's to say
    long long existing = 0;
    if (rows.Rows.size() == 1) {
        // IDs match regardless of case: a patient whose ID is spelled otherwise
        // and who has a folder of that spelling is that folder's, not this one's.
        const std::string own = PatientRecord::FromRow(rows, 0).Text("ID");
        if (own != id && CanNamePatientFolder(own) && platform::IsFolder(platform::FolderOf(folder) + "/" + own))
            return false;
        existing = PatientRecord::FromRow(rows, 0).ThisKey();
    }
    const TPatientINI ini(folder);
    PatientRecord fields;
    // A patient without a record takes every value the folder holds, its
    // gender included, as a folder no record names does.
    if (existing > 0)
        FillRecordFromIni(ini, fields);
    else
        FillRecordFromFolderIni(ini, fields);
    store.SaveImportedPatient(existing, id, fields);
    ::unlink(path.c_str());
    SyncFolder(folder);
    return true;
}

void SettleKilledPatientChanges(const std::string& dataPath, PatientDatabase& store)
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
        try {
            // A change of the folder still under way is its program's.
            if (RecoverPatientFolder(folder))
                SettleImportedRecordNote(folder, store, false);
        } catch (const vcl::Exception&) {
            // The note stays for the next start.
        }
    }
}
