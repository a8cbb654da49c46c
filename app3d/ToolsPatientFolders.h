#pragma once
// The patient directories of the data path as the Tools window sees them,
// and the folder an imported archive's patient lands in.
#include <string>
#include <vector>

#include "patientstore/PatientFolderName.h"

// The names of the patient folders of the data path, in byte order: its
// sub-folders but "Deleted Patients" (files are left out).
std::vector<std::string> ListPatientFolders(const std::string& dataPath);

// The import callbacks' answers. source is the extracted archive ("" for
// model files, which go to patientDirectory). The ID comes from source's
// "File.INI".
// The existing folder of the archive's patient, "" when there is none.
std::string FindArchivePatientFolder(const std::string& dataPath, const std::string& patientDirectory,
                                     const std::string& source);
// The folder that receives the archive: the patient's folder, made (with a
// copy of the archive's "File.INI") when missing; "" for a blank ID or when
// the folder cannot be made. An ID that is no plain folder name throws
// std::runtime_error, which ends the import of that archive with its message.
std::string MakeArchiveTargetFolder(const std::string& dataPath, const std::string& patientDirectory,
                                    const std::string& source);
