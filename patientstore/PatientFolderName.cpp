#include "PatientFolderName.h"

#include "general/DroppedFiles.h"

bool IsPlainPatientFolderName(const std::string& id)
{
    return IsPlainFileName(id) && id.find('\x7f') == std::string::npos;
}
