#pragma once
// The rules a patient record's texts follow: the automatic ID format, the
// checks before a save, file-name-safe IDs, the note taken from the comment,
// and the capitalising of typed names.
#include <string>

#include "patientstore/PatientFolderName.h"
#include "patientstore/PatientId.h"

class QString;

// The text of an automatic ID placeholder record: AutoNumberID.
#include "patientstore/DataPathNames.h"

// A patient ID as it is kept: blanks (Unicode white space included) and
// control characters at either end are never part of it.
std::string PatientIdOf(const std::string& text);

// Builds an ID from format: "#" with a digit 1 to 9 is the number padded
// with zeros to that width, "#" alone the number; "*" starText; "D", "M" the
// day and month (two digits), "Y" and "y" the year in four and two digits;
// other characters are copied. A format without "#" gets one at its end.
// The result is an ID the program accepts: what cannot stand in a folder
// name is replaced as the invalid-ID suggestion does ("D/M/Y-#3" gives
// "14-12-2026-022"), and blanks at either end are dropped.
// day/month/year: the date to use; 0 for today.
std::string FormatAutoPatientID(int number, std::string format, const std::string& starText, int year = 0,
                                int month = 0, int day = 0);

// "\\" and "/" and ":" become "-", "<", ">", "|", "?", "*" and control
// characters "_", the double quote a single one.
std::string SanitizeFileName(const std::string& text);

// A text that may name a patient folder inside the data path: the store's
// rule (CanNamePatientFolder), which both programs follow.
bool IsPlainFolderName(const std::string& id);

// The store's words for an ID a patient cannot have (PatientIdRefusalIn,
// heldId the ID the patient holds already), followed, where a cleaned ID
// (SanitizeFileName) could be had, by " "<cleaned>" is suggested instead.";
// "" when the ID can be had.
std::string PatientIdRefusalWithSuggestion(const std::string& id, const std::string& dataPath,
                                           const std::string& heldId = std::string());

// The first failure of a record about to be saved, or "". The ID is judged
// as it is kept (PatientIdOf), by the store's one rule for patient IDs
// (PatientIdRefusalWithSuggestion, in dataPath when one is given): the ID
// the record holds already (heldId) is kept as it is, a new one follows the
// whole rule. With automatic IDs on, "Auto Number" and "0" stand for the ID
// still to be given.
std::string ValidatePatientFields(const std::string& id, const std::string& firstName, const std::string& lastName,
                                  bool autoId, const std::string& dataPath = std::string(),
                                  const std::string& heldId = std::string());

// The note kept beside a comment: its first line, or its second line when
// the first starts with "**" and a second exists.
std::string PatientNoteFromComment(const std::string& comment);

// Upper-cases the first lower-case letter of each word (one that follows no
// letter or digit) and lower-cases an upper-case letter right after it.
// Letter case comes from Unicode. Returns true when the text changed.
bool CapitalizeWordsInText(QString& text);
