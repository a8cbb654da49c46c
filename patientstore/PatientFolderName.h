#pragma once
// Patient IDs that come from outside (an archive's "File.INI", a typed ID)
// become folder names of the data path only when they name one plain folder.
#include <string>

// The folder in the data path that keeps the folders of deleted patients
// (DeletedPatientsFolder, DataPathNames.h) is no patient's folder.
#include "DataPathNames.h"

// True when id can name a folder of the data path: not empty, not "." or
// "..", no separator and no control character (DEL included).
bool IsPlainPatientFolderName(const std::string& id);

// True for the data path's own folder of deleted patients (any case).
bool IsDeletedPatientsFolder(const std::string& name);
