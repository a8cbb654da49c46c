#pragma once
// An archive import of vld and the patient's database record as one step.
// The record's values go into "File.INI" inside the merge's change of the
// patient folder, together with a note (PatientImportNoteName) saying that
// the record is still to be brought in line; once the change is on disk the
// row is written from the committed "File.INI" and the note goes. A kill
// before the change took effect leaves the folder and the row as before (a
// folder made for the import holds a note "begun" and goes again at the next
// start); a kill after it leaves the note, and the next start of vld writes
// the row from "File.INI" as the import would have.
#include <memory>
#include <string>

class PatientDatabase;
class PatientFolderChange;

// The note of a patient folder that an import has just made: while it is
// held, no other program takes the folder for a killed import's.
class ImportedFolderNote {
public:
    // Writes the note "begun" into folder and holds it. Throws vcl::Exception.
    explicit ImportedFolderNote(const std::string& folder);
    ~ImportedFolderNote();
    ImportedFolderNote(const ImportedFolderNote&) = delete;
    ImportedFolderNote& operator=(const ImportedFolderNote&) = delete;

    // The import did not take effect: the note goes, and the folder with it
    // when nothing else is there.
    void Drop();
    // The merge's change is on disk: the note it placed replaced this one.
    void Release();

private:
    std::string folder_;
    int fd_ = -1;
};

// The note "committed", placed by change together with the patient's files.
void StageImportedRecordNote(PatientFolderChange& change, const std::string& folder);

// Brings the row of the patient of folder (its name is the ID) in line with
// its "File.INI" when the note says the folder's change was committed, and
// removes a note "begun" (and the folder it was made for, when that holds
// nothing else). The folder must be settled first. With wait, another
// program settling the same note is waited for; without, such a note is
// left (false). True when no note is left. Database errors pass on, and the
// note then stays for the next start.
bool SettleImportedRecordNote(const std::string& folder, PatientDatabase& store, bool wait);

// At vld's start: what killed programs left in every patient folder of
// dataPath is finished or undone (RecoverPatientFolders), then every import
// note is settled. A folder a live program is changing is left to it. A
// database error leaves the note for the next start.
void SettleKilledPatientChanges(const std::string& dataPath, PatientDatabase& store);
