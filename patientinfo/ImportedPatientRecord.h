#pragma once
// An archive import of vld and the patient's database record as one step.
// The record's values go into "File.INI" inside the merge's change of the
// patient folder, together with a note (PatientImportNoteName) saying that
// the record is still to be brought in line; once the change is on disk the
// row is written from the committed "File.INI" and the note goes. A kill
// before the change took effect leaves the folder and the row as before (a
// folder made for the import holds a note "begun" from its first moment and
// goes again at the next start); a kill after it leaves the note, and the
// next start of vld writes the row from "File.INI" as the import would have.
// The start says which of the two it did.
#include <memory>
#include <string>
#include <vector>

class PatientDatabase;
class PatientFolderChange;

// The note of a patient folder that an import makes: while it is held, no
// other program takes the folder for a killed import's.
class ImportedFolderNote {
public:
    // Makes folder, which must not exist, with the note "begun" in it as one
    // step (a kill at any moment leaves no bare folder) and holds the note.
    // Returns null when the folder exists (or came meanwhile). Throws
    // vcl::Exception.
    static std::shared_ptr<ImportedFolderNote> MakeFolder(const std::string& folder);
    // Puts the note "begun in its folder" into folder, which exists, so that
    // the next start can say that an import cut off before its change took
    // effect was undone. Returns null, placing nothing, when the folder holds
    // a note already (an earlier import's, still to be settled) or the note
    // cannot be written (the merge then says why the folder cannot be).
    static std::shared_ptr<ImportedFolderNote> PlaceInFolder(const std::string& folder);
    ~ImportedFolderNote();
    ImportedFolderNote(const ImportedFolderNote&) = delete;
    ImportedFolderNote& operator=(const ImportedFolderNote&) = delete;

    // The import did not take effect: the note goes, and a folder made for
    // it with it when nothing else is there.
    void Drop();
    // The merge's change is on disk: the note it placed replaced this one.
    void Release();

private:
    ImportedFolderNote(std::string folder, int fd, bool made) : folder_(std::move(folder)), fd_(fd), made_(made) {}
    std::string folder_;
    int fd_ = -1;
    bool made_ = true;
};

// The note "committed", placed by change together with the patient's files.
void StageImportedRecordNote(PatientFolderChange& change, const std::string& folder);

// An entry under the note's name in folder that is no plain file (a folder,
// a link, ...) is nothing an import wrote: it goes, so that a new import's
// note can take its place (a link goes itself, never what it points to; a
// folder with all it holds). Throws vcl::Exception naming it and the reason
// when it cannot go.
void RemoveImportNoteThatIsNoFile(const std::string& folder);

// What a start found of an import that a kill cut off: finished (its
// files were in place; the record now matches them), undone (nothing of it
// had taken effect; a folder made for it went again) or left (the record
// cannot be brought in line now; reason says why, in words that end with a
// full stop).
struct SettledImportNote {
    enum class Outcome { Finished, Undone, Left };
    Outcome outcome = Outcome::Finished;
    std::string folder; // without a trailing "/"
    std::string id;
    std::string reason;
    bool severalRecords = false; // more than one record has the ID
    bool anotherPatientsId = false; // the database refused the ID as another patient's
    // The note held neither of the words vld writes there (emptied, or
    // garbled on a damaged disk): what it held, and what the folder holds
    // (the note is then left, unless the folder held nothing else).
    bool noteUnreadable = false;
    bool noteEmpty = false;
    // Why the note could not be read at all, when it could not: "a folder",
    // "a symbolic link", "no plain file" (what stands under the note's name
    // instead of a file), or the system's reason.
    std::string noteNotRead;
    std::string folderHolds; // "12 files, "File.INI" among them, with the models of 2 series (…)"
    int records = -1;        // the records that have the ID; -1 unknown
};

// Brings the row of the patient of folder (its name is the ID) in line with
// its "File.INI" when the note says the folder's change was committed (a row
// that already holds those values is not written again, so it is not counted
// as changed), and removes a note "begun" (and the folder it was made for,
// when that holds nothing else). The folder must be settled first. With
// wait, another program settling the same note is waited for; without, such
// a note is left (false). True when no note is left; settled, when given,
// gets what was done (or why the note is left). Database errors pass on, and
// the note then stays for the next start.
bool SettleImportedRecordNote(const std::string& folder, PatientDatabase& store, bool wait,
                              SettledImportNote* settled = nullptr);

// At vld's start: what killed programs left in every patient folder of
// dataPath is finished or undone (RecoverPatientFolders), then every import
// note is settled. A folder a live program is changing is left to it. A
// note that cannot be settled now (a database error, several records with
// its ID) stays for the next start. settled, when given, gets each note
// found finished, undone or left.
void SettleKilledPatientChanges(const std::string& dataPath, PatientDatabase& store,
                                std::vector<SettledImportNote>* settled = nullptr);

// What the person is told of a note so found: "The import of an archive
// into the patient 000777 was cut off and has been finished; …", or what
// they can do about one that is left.
std::string SettledImportNoteText(const SettledImportNote& settled);
