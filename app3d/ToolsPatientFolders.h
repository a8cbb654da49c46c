#pragma once
// The patient directories of the data path as the Tools window sees them,
// and the folder an imported archive's patient lands in.
#include <string>
#include <vector>

#include "patientstore/ArchivePatient.h"
#include "patientstore/PatientFolderName.h"

// The names of the patient folders of the data path, in byte order: its
// sub-folders whose names can name a patient folder (CanNamePatientFolder:
// not "Deleted Patients", nor the store's own work); files are left out.
std::vector<std::string> ListPatientFolders(const std::string& dataPath);

// The import callbacks' answers. source is the extracted archive ("" for
// model files, which go to patientDirectory). The ID comes from source's
// "File.INI", kept as both programs keep it (KeptPatientId), and names the
// folder of the data path that matches it regardless of letter case.
// The existing folder of the archive's patient, "" when there is none or
// the ID cannot name a patient folder (PatientIdRefusalIn).
std::string FindArchivePatientFolder(const std::string& dataPath, const std::string& patientDirectory,
                                     const std::string& source);
// The folder that receives the archive: the patient's folder, made (with a
// copy of the archive's "File.INI") when missing. The archive's "File.INI"
// takes the folder's spelling of the ID. A folder that cannot be
// made (or given that copy), a blank ID, or one that cannot name a patient
// folder ("Deleted Patients" among them) throws std::runtime_error with
// vld's words (ArchivePatientIdRefusal), which ends the import of that
// archive with its row. A folder made here is said in the archive's row: vld lists the
// patient only once it has a record (AddImportRowNote).
std::string MakeArchiveTargetFolder(const std::string& dataPath, const std::string& patientDirectory,
                                    const std::string& source);

// The words of the row of an archive whose patient got a new folder here.
std::string NewPatientFolderNote(const std::string& id);
