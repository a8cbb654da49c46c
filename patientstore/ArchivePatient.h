#pragma once
// What an unpacked patient archive says about its patient, checked before
// the archive is opened or imported: whether its ID can name a patient
// folder of the data path, whether its "File.INI" can be read, and whether
// it holds any series at all.
#include <string>

// True when id (as kept, without blanks at either end) can name a patient
// folder of the data path: a plain folder name that is none of the data
// path's own names ("Deleted Patients" and vld's placeholder "Auto Number",
// any letter case) nor a name of the store's own work.
bool CanNamePatientFolder(const std::string& id);

// Why an archive whose patient ID is id cannot be imported into a patient
// folder ("" when it can): "The archive names no patient ID.  ..." or "The
// patient ID "<id>" of the archive cannot name a patient folder.  The
// patient was not imported."
std::string ArchivePatientIdRefusal(const std::string& id);

// Throws vcl::Exception when the "File.INI" of the unpacked archive in
// directory holds a date that is no date; the text names the archive (its
// file name), the key and the value.
void CheckArchivePatientDates(const std::string& directory, const std::string& archiveName);

// "The patient archive "<name>" holds no 3D model series", the start of the
// sentence that refuses it.
std::string ArchiveWithoutSeriesText(const std::string& archiveName);
