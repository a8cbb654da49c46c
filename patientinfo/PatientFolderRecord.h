#pragma once
// A patient folder made outside vld (the sample patient of the run command)
// entered into vld's patient list, as an import of its archive would enter it.
#include <string>

// Gives the patient of patientFolder ("File.INI" with an ID) a record in the
// database of "CX.ini". When "CX.ini" names no database, the database is made
// in the folder that holds the patient folder (the data folder) and "CX.ini"
// names it. A record with the same ID is left as it is. Returns the database
// setting. Throws vcl::Exception for a folder without an ID and
// vcl::EDatabaseError when the database cannot be opened.
std::string AddPatientFolderRecord(const std::string& patientFolder);
