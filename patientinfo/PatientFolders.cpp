/*
 * Locates patient folders under the data path and writes their File.INI. Paths are made absolute
 * against the current folder and end in "/", so callers can append names directly.
 * WritePatientFolder first settles any unfinished change of the folder, then makes or writes it.
 * Its failures become messages that name the folder and the system's reason.
 */
#include "PatientFolders.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "PatientFields.h"
#include "PatientRecord.h"
#include "general/SharedUtility.h"
#include "patientstore/Patini.h"
#include "platform/FileNames.h"
#include "patientstore/PatientFolderJournal.h"
#include "patientstore/PatientId.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

std::string AbsoluteFolderPath(const std::string& path)
{
    std::string absolute = platform::FromQString(QDir::cleanPath(QDir::current().absoluteFilePath(platform::ToQString(path))));
    // cleanPath returns "/" for the root, which already ends in a slash; any other result gets
    // one, so "data/x/.." run in /home becomes "/home/data/".
    if (absolute.empty() || absolute.back() != '/')
        absolute += '/';
    return absolute;
}

std::string PatientDirectoryOf(const std::string& dataPath, const std::string& id)
{
    return AbsoluteFolderPath(dataPath) + PatientFolderNameIn(dataPath, id) + "/";
}

std::set<std::string> FoldedEntryNames(const std::string& dataPath)
{
    std::set<std::string> folded;
    // A blank data path would resolve to the current folder, so it gives no names instead.
    if (platform::Trim(dataPath).empty())
        return folded;
    for (const std::string& name : DataPathEntryNames(AbsoluteFolderPath(dataPath)))
        folded.insert(PatientIdKey(name));
    return folded;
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
    // Counting starts at 2, so the first clash gives "id (2)". lstat also sees plain files and
    // dangling links, so no existing entry of any kind is reused.
    for (int n = 2; EntryExists(base + name); ++n)
        name = id + " (" + std::to_string(n) + ")";
    return name;
}

std::string BackupFailureMessage(BackupResult result, const PatientFolderBackup& done)
{
    const std::string reason = std::string(std::strerror(done.error)) + ".";
    if (result == BackupResult::CannotCreateBackupFolder)
        return "Unable to create backup directory.  The patient was not deleted.  The folder " + done.backupFolder +
               " could not be made.  " + reason;
    if (result == BackupResult::CannotWrite)
        return "Unable to back up patient data.  The patient was not deleted.  The folder " + done.unwritable +
               " cannot be written.  " + reason;
    return "Unable to back up patient data.  The patient was not deleted.  The folder " + done.folder +
           " could not be moved into " + done.backupFolder + ".  " + reason;
}

void WritePatientFolder(const std::string& folder, const PatientRecord& record)
{
    const std::string bare = platform::WithoutTrailingSlash(folder);
    // A folder in the middle of a change that cannot be settled now is
    // neither made anew nor written (EPatientFolderBusy).
    SettlePatientFolder(bare);
    if (!platform::IsFolder(bare) && ::mkdir(bare.c_str(), 0777) != 0) {
        // The errno is saved before IsFolder can change it. A mkdir that fails because another
        // process made the folder meanwhile is no error: only a folder still missing throws.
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
        // err is 0 when the folder itself is writable, and then no reason follows the sentence.
        throw vcl::Exception("Unable to write into the patient folder " + folder + "." +
                             (err ? std::string("  ") + std::strerror(err) + "." : std::string()));
    }
}

std::vector<std::string> Vld3DArguments(const std::string& folder) { return {"-DX", folder + "DX"}; }

std::string Vld3DParameters(const std::string& folder)
{
    const std::vector<std::string> arguments = Vld3DArguments(folder);
    return arguments[0] + " " + QuotedParameter(arguments[1]);
}
