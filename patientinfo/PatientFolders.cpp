#include "PatientFolders.h"

#include <QDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "PatientFields.h"
#include "PatientRecord.h"
#include "patientstore/Patini.h"
#include "platform/FileNames.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

std::string AbsoluteFolderPath(const std::string& path)
{
    std::string absolute = platform::FromQString(QDir::cleanPath(QDir::current().absoluteFilePath(platform::ToQString(path))));
    if (absolute.empty() || absolute.back() != '/')
        absolute += '/';
    return absolute;
}

std::string PatientDirectoryOf(const std::string& dataPath, const std::string& id)
{
    return AbsoluteFolderPath(dataPath) + id + "/";
}

static bool EntryExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string BackupFolderName(const std::string& backupFolder, const std::string& id)
{
    const std::string base = platform::WithoutTrailingSlash(backupFolder) + "/";
    std::string name = id;
    for (int n = 2; EntryExists(base + name); ++n)
        name = id + " (" + std::to_string(n) + ")";
    return name;
}

BackupResult BackupPatientFolder(const std::string& dataPath, const std::string& id, PatientFolderBackup* done)
{
    PatientFolderBackup local;
    PatientFolderBackup& d = done ? *done : local;
    d = PatientFolderBackup();
    d.folder = platform::WithoutTrailingSlash(PatientDirectoryOf(dataPath, id));
    d.backupFolder = AbsoluteFolderPath(dataPath) + DeletedPatientsFolder;
    if (!platform::IsFolder(d.folder))
        return BackupResult::NoFolder;
    if (!platform::IsFolder(d.backupFolder)) {
        if (::mkdir(d.backupFolder.c_str(), 0777) == 0) {
            d.madeBackupFolder = true;
        } else {
            d.error = errno;
            if (!platform::IsFolder(d.backupFolder))
                return BackupResult::CannotCreateBackupFolder;
            d.error = 0; // made meanwhile by someone else
        }
    }
    const std::string target = d.backupFolder + "/" + BackupFolderName(d.backupFolder, id);
    if (std::rename(d.folder.c_str(), target.c_str()) != 0) {
        d.error = errno;
        if (d.madeBackupFolder)
            ::rmdir(d.backupFolder.c_str());
        d.madeBackupFolder = false;
        return BackupResult::CannotMove;
    }
    d.movedTo = target;
    return BackupResult::Moved;
}

std::string BackupFailureMessage(BackupResult result, const PatientFolderBackup& done)
{
    const std::string reason = std::string(std::strerror(done.error)) + ".";
    if (result == BackupResult::CannotCreateBackupFolder)
        return "Unable to create backup directory.  The patient was not deleted.  The folder " + done.backupFolder +
               " could not be made.  " + reason;
    return "Unable to back up patient data.  The patient was not deleted.  The folder " + done.folder +
           " could not be moved into " + done.backupFolder + ".  " + reason;
}

void WritePatientFolder(const std::string& folder, const PatientRecord& record)
{
    const std::string bare = platform::WithoutTrailingSlash(folder);
    if (!platform::IsFolder(bare) && ::mkdir(bare.c_str(), 0777) != 0) {
        const int err = errno;
        if (!platform::IsFolder(bare))
            throw vcl::Exception("Unable to create the patient folder " + folder + ".  " + std::strerror(err) + ".");
    }
    try {
        TPatientINI ini(folder);
        FillPatientIni(record, ini);
        ini.Save();
    } catch (const vcl::EIniFileException&) {
        // The file's own write says only "unable to write": the folder tells why.
        const int err = ::access(bare.c_str(), W_OK) == 0 ? 0 : errno;
        throw vcl::Exception("Unable to write into the patient folder " + folder + "." +
                             (err ? std::string("  ") + std::strerror(err) + "." : std::string()));
    }
}

RenameResult RenamePatientFolder(const std::string& dataPath, const std::string& oldId, const std::string& newId,
                                 int* error)
{
    const std::string oldFolder = platform::WithoutTrailingSlash(PatientDirectoryOf(dataPath, oldId));
    const std::string newFolder = platform::WithoutTrailingSlash(PatientDirectoryOf(dataPath, newId));
    // A folder of the new ID is never taken over, whether or not the old one exists.
    if (EntryExists(newFolder))
        return RenameResult::NewExists;
    if (!EntryExists(oldFolder))
        return RenameResult::NoOldFolder;
    if (std::rename(oldFolder.c_str(), newFolder.c_str()) != 0) {
        if (error)
            *error = errno;
        return RenameResult::Failed;
    }
    return RenameResult::Renamed;
}

std::string Vld3DParameters(const std::string& folder) { return "-DX \"" + folder + "DX\""; }
