#pragma once
// What the 3D program says of a patient folder that went while it showed the
// patient or listed it: the patient information program deleted it (moved
// it into "Deleted Patients") or renamed it with an ID change, on this or
// another workstation.
#include <string>

// "The patient folder <folder> no longer exists.  The patient was deleted or
// its ID was changed in the patient information program."
std::string PatientFolderGoneText(const std::string& folder);

// "The patient folder <folder> went while the series was being moved.  The
// patient was deleted or its ID was changed in the patient information
// program." (for a folder found missing by a change that is there again)
std::string PatientFolderWentText(const std::string& folder);
