/*
 * Finds and creates the patient folders of a data path for the Tools window and for archive
 * imports. ListPatientFolders keeps the sub-folders that CanNamePatientFolder accepts. For an
 * archive, the ID is read from the extracted source's patient INI through KeptPatientId.
 * FindArchivePatientFolder only looks the folder up. MakeArchiveTargetFolder may also respell the
 * source INI's ID, make the folder and copy the INI into it. An empty source means model files,
 * which go to patientDirectory unchanged.
 */
#include "ToolsPatientFolders.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "general/FileUtility.h"
#include "general/PathUtility.h"
#include "general/SharedUtility.h"
#include "patientstore/ImportReport.h"
#include "patientstore/Patini.h"
#include "platform/FileNames.h"
#include "platform/NameResolver.h"
#include "platform/Strings.h"

namespace {

std::string ArchivePatientId(const std::string& source)
{
    return KeptPatientId(TPatientINI(source).ID);
}

std::string WithSlash(std::string folder)
{
    // An empty folder becomes "/", and an existing trailing slash is not doubled.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

std::vector<std::string> ListPatientFolders(const std::string& dataPath)
{
    SearchFileInfoSet found;
    FindFiles(found, dataPath, "*", faDirectory);
    std::vector<std::string> names;
    for (const SearchFileInfo& entry : found) {
        if (platform::IsFolder(entry.Path) && CanNamePatientFolder(entry.Name))
            names.push_back(entry.Name);
    }
    return names;
}

std::string FindArchivePatientFolder(const std::string& dataPath, const std::string& patientDirectory,
                                     const std::string& source)
{
    if (source.empty())
        return patientDirectory;
    const std::string id = ArchivePatientId(source);
    // A refused ID gives "" just like a missing folder, so callers cannot tell the two apart.
    if (!PatientIdRefusalIn(dataPath, id, HeldPatientIdIn(dataPath, id)).empty())
        return std::string();
    const std::string name = FindPatientFolderName(dataPath, id);
    return name.empty() ? std::string() : WithSlash(zelutil::JoinPath(dataPath, name));
}

std::string MakeArchiveTargetFolder(const std::string& dataPath, const std::string& patientDirectory,
                                    const std::string& source)
{
    if (source.empty())
        return patientDirectory;
    const std::string id = ArchivePatientId(source);
    const std::string refusal = ArchivePatientIdRefusal(id, dataPath);
    if (!refusal.empty())
        throw std::runtime_error(refusal);
    // The folder the ID names in any letter case: the archive's patient
    // takes its spelling, so that record and folder agree.
    const std::string existing = FindPatientFolderName(dataPath, id);
    // With no matching folder the ID itself names the new one; otherwise the existing spelling
    // wins, e.g. ID "ab12" with folder "AB12" gives "AB12".
    const std::string name = existing.empty() ? id : existing;
    const std::string folder = zelutil::JoinPath(dataPath, name);
    // The source INI is rewritten only when its spelling differs, and before the folder exists, so
    // a later mkdir failure leaves the rewritten ID in place.
    if (name != TPatientINI(source).ID) {
        TPatientINI patient(source);
        patient.ID = name;
        patient.Save();
    }
    if (!existing.empty())
        return WithSlash(folder);
    // A folder that cannot be made fails the archive, with vld's words.
    const auto notMade = [&](int err) {
        return "Unable to create the patient folder " + folder + ".  " + std::strerror(err) +
               ".  The patient was not imported.";
    };
    if (::mkdir(folder.c_str(), 0777) != 0)
        throw std::runtime_error(notMade(errno));
    const std::string iniName = platform::FindExistingName(source, PatientIniFileName).value_or(PatientIniFileName);
    if (!CopyFileOverwrite(zelutil::JoinPath(source, iniName), zelutil::JoinPath(folder, iniName))) {
        // errno may be 0 after a failed copy, so EIO is used instead; it is read before rmdir,
        // which could change errno.
        const int err = errno ? errno : EIO;
        ::rmdir(folder.c_str());
        throw std::runtime_error(notMade(err));
    }
    // Only a newly made folder gets the row note, because an existing folder has already returned
    // above.
    AddImportRowNote(NewPatientFolderNote(name));
    return WithSlash(folder);
}

std::string NewPatientFolderNote(const std::string& id)
{
    return "The folder \"" + id + "\" was made for the patient in the data path.  Unless vld already has a patient "
           "with the ID " + id + ", vld does not list this patient until the archive is imported in vld.";
}
