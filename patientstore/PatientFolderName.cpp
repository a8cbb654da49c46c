/*
 * Decides whether an outside name can be a patient folder, or is the deleted-patients folder.
 */
#include "PatientFolderName.h"

#include "general/DroppedFiles.h"
#include "platform/Strings.h"

bool IsPlainPatientFolderName(const std::string& id)
{
    return IsPlainFileName(id) && id.find('\x7f') == std::string::npos;
}

bool IsDeletedPatientsFolder(const std::string& name)
{
    return platform::SameText(name, DeletedPatientsFolder);
}
