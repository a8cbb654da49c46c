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

BackupResult BackupPatientFolder(const std::string& dataPath, const std::string& id, std::string* movedTo)
{
    const std::string folder = platform::WithoutTrailingSlash(PatientDirectoryOf(dataPath, id));
    if (!platform::IsFolder(folder))
        return BackupResult::NoFolder;
    const std::string backup = AbsoluteFolderPath(dataPath) + DeletedPatientsFolder;
    if (!platform::IsFolder(backup) && ::mkdir(backup.c_str(), 0777) != 0 && !platform::IsFolder(backup))
        return BackupResult::CannotCreateBackupFolder;
    const std::string target = backup + "/" + BackupFolderName(backup, id);
    if (std::rename(folder.c_str(), target.c_str()) != 0)
        return BackupResult::CannotMove;
    if (movedTo)
        *movedTo = target;
    return BackupResult::Moved;
}

bool RestorePatientFolder(const std::string& dataPath, const std::string& id, const std::string& backup)
{
    const std::string folder = platform::WithoutTrailingSlash(PatientDirectoryOf(dataPath, id));
    return !EntryExists(folder) && std::rename(backup.c_str(), folder.c_str()) == 0;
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

RenameResult RenamePatientFolder(const std::string& dataPath, const std::string& oldId, const std::string& newId)
{
    const std::string oldFolder = platform::WithoutTrailingSlash(PatientDirectoryOf(dataPath, oldId));
    const std::string newFolder = platform::WithoutTrailingSlash(PatientDirectoryOf(dataPath, newId));
    // A folder of the new ID is never taken over, whether or not the old one exists.
    if (EntryExists(newFolder))
        return RenameResult::NewExists;
    if (!EntryExists(oldFolder))
        return RenameResult::NoOldFolder;
    if (std::rename(oldFolder.c_str(), newFolder.c_str()) != 0 || !platform::IsFolder(newFolder))
        return RenameResult::Failed;
    return RenameResult::Renamed;
}

std::string Vld3DParameters(const std::string& folder) { return "-DX \"" + folder + "DX\""; }
