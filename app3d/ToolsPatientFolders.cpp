#include "ToolsPatientFolders.h"

#include <stdexcept>
#include <sys/stat.h>

#include "general/FileUtility.h"
#include "general/PathUtility.h"
#include "general/SharedUtility.h"
#include "patientstore/Patini.h"
#include "platform/FileNames.h"
#include "platform/NameResolver.h"
#include "platform/Strings.h"

namespace {

std::string ArchivePatientId(const std::string& source)
{
    return platform::Trim(TPatientINI(source).ID);
}

std::string WithSlash(std::string folder)
{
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
        if (platform::IsFolder(entry.Path) && !IsDeletedPatientsFolder(entry.Name))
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
    if (!IsPlainPatientFolderName(id))
        return std::string();
    const std::string folder = zelutil::JoinPath(dataPath, id);
    return platform::IsFolder(folder) ? WithSlash(folder) : std::string();
}

std::string MakeArchiveTargetFolder(const std::string& dataPath, const std::string& patientDirectory,
                                    const std::string& source)
{
    if (source.empty())
        return patientDirectory;
    const std::string id = ArchivePatientId(source);
    if (id.empty())
        return std::string();
    if (!IsPlainPatientFolderName(id))
        throw std::runtime_error("The patient ID \"" + id + "\" of this archive cannot be used as a folder name.");
    const std::string folder = zelutil::JoinPath(dataPath, id);
    if (platform::IsFolder(folder))
        return WithSlash(folder);
    if (::mkdir(folder.c_str(), 0777) != 0)
        return std::string();
    const std::string iniName = platform::FindExistingName(source, PatientIniFileName).value_or(PatientIniFileName);
    if (!CopyFileOverwrite(zelutil::JoinPath(source, iniName), zelutil::JoinPath(folder, iniName)))
        return std::string();
    return WithSlash(folder);
}
