#pragma once
// What a patient ID is, read one way by every path of both programs: the
// database keeps one patient per ID whatever its letter case, so two IDs
// name one patient (and one folder of the data path) when they are equal
// regardless of case, once blanks around them are dropped. Whether an ID can
// name a folder at all, and the words that say why not, are decided here too.
#include <string>
#include <vector>

// A patient ID as it is kept: blanks (Unicode white space included), control
// characters and invisible format characters (Unicode category Cf: the byte
// order mark, zero-width spaces and joiners, the soft hyphen, direction
// marks...) at either end are never part of it, and it is in the composed
// Unicode normal form (NFC), so that a letter with its mark written as two
// characters is the one character.
std::string KeptPatientId(const std::string& text);

// The form in which the IDs of one patient are equal: the kept ID folded
// into one letter case (Unicode simple case folding of its decomposed form,
// so final and other sigma, long s and s, micro sign and mu are one letter)
// and composed again. The database keeps it beside every ID and makes it
// unique, so that the database and both programs take the same IDs as one.
std::string PatientIdKey(const std::string& text);

// True when a and b name one patient: their keys are equal.
bool SamePatientId(const std::string& a, const std::string& b);

// Why a kept ID cannot be a new patient's for an invisible character inside
// it ("it holds the invisible character U+200B"), "" when it holds none: it
// would look like another patient's ID. The rule below asks this.
std::string WhyInvisibleInPatientId(const std::string& id);

// The most bytes a folder name (and so a patient ID) can hold.
constexpr size_t MaxPatientIdBytes = 255;

// The one rule for the IDs a patient can have, on every path of both
// programs (the ID box, Save, New, the ID change, every import): why id (as
// kept) cannot be given to a patient, "" when it can: "Patient ID is
// required." for a blank one, else "The patient ID "<id>" cannot name a
// patient folder: <why>." (an ID over 64 bytes shown by its first 40 and
// "..."). The why covers "." and "..", separators, control characters, the
// characters a folder name cannot hold on the desktops sharing a data path
// (: * ? < > | and the double quote), invisible characters inside it
// (WhyInvisibleInPatientId), more than MaxPatientIdBytes bytes, the names
// the data path keeps for itself (WhyDataPathKeepsName: "Deleted Patients",
// vld's placeholder "Auto Number", the database's file and every file its
// engine keeps beside it, vld's notes and the store's work names), in any
// letter case, whether or not such a file is there now.
// heldId: the ID the patient already holds ("" for none). A patient keeps
// that ID, spelled as it is, even where a new ID could not hold its
// characters (one brought in before, or typed into the database by another
// program): only a change of ID follows the whole rule. A held ID still
// needs a name a folder can carry (CanNamePatientFolder).
std::string PatientIdRefusal(const std::string& id, const std::string& heldId = std::string());
// The same, and also refused when the entry of dataPath that the ID names
// (PatientFolderNameIn) is no folder, such as a file "CXDB.sqlite".
std::string PatientIdRefusalIn(const std::string& dataPath, const std::string& id,
                               const std::string& heldId = std::string());
// The ID (as kept) when a folder of dataPath already holds the patient it
// names (in any letter case), so that the patient keeps it; "" otherwise.
std::string HeldPatientIdIn(const std::string& dataPath, const std::string& id);

// True when a folder already named id (as kept) can be worked on as a
// patient's folder: the rule above for an ID the patient holds already.
bool CanNamePatientFolder(const std::string& id);

// True for the store's own work names (a journal, an import's note, a
// staging folder, a temporary file or a lock) in any letter case.
bool IsPatientStoreWorkNameInAnyCase(const std::string& name);

// The names of the entries of dataPath, "." and ".." left out; none for an
// empty or missing data path.
std::vector<std::string> DataPathEntryNames(const std::string& dataPath);
// The name of the entry of dataPath that id (as kept) names: the one equal
// to it regardless of letter case: the same spelling first, else the first
// in byte order; "" for none.
std::string FindPatientFolderName(const std::string& dataPath, const std::string& id);
// The name of the folder of id in dataPath: the entry it names, else the kept
// id itself (for a folder still to be made).
std::string PatientFolderNameIn(const std::string& dataPath, const std::string& id);
