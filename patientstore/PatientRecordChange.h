#pragma once
// A change of patient folders whose other half is the patient's record in
// the patient database: the ID change (the folder takes the new ID's name,
// and "ID No." in its "File.INI" the new ID) and the delete (the folder goes
// into "Deleted Patients"). The folders are changed through the journal
// (PatientFolderChange) together with a hidden note in the data path,
// ".vld-patient-move-<record key>", that says what the record's step is; the
// note goes once that step is done. Whether it was done only the program
// that keeps the records can tell: it finishes or undoes both halves
// together (patientinfo/PatientFolderMoves.h). Every other program leaves
// such a change as it is, whether its journal is still in the data path or
// only its note, and says why (EPatientRecordChangeCutOff).
#include <memory>
#include <string>
#include <vector>

#include "PatientFolderJournal.h"

struct PatientFolderMove {
    enum class Kind { IdChange, Delete };
    Kind kind = Kind::IdChange;
    long long key = 0;        // the record
    std::string oldId;        // the ID (IdChange: before)
    std::string newId;        // IdChange: the new ID
    std::string backupName;   // Delete: the folder's name in "Deleted Patients"
    bool madeBackupFolder = false; // Delete: "Deleted Patients" was made for it
    bool hadIni = false;      // IdChange: the folder had a "File.INI"
    std::string iniBefore;    // IdChange: its bytes
};

// The note's file name for a record (hidden, in the data path), and whether
// a name is one.
std::string PatientFolderMoveNoteName(long long key);
bool IsPatientFolderMoveNoteName(const std::string& name);

// The note's bytes, and the move they hold: false for bytes that are not a
// whole note, or that name a folder outside the data path.
std::string SerialisePatientFolderMove(const PatientFolderMove& move);
bool ParsePatientFolderMove(const std::string& text, PatientFolderMove& move);

// One note found in a data path.
struct PatientFolderMoveNote {
    std::string name;   // its file name
    int error = 0;      // why it could not be read (an errno), else 0
    bool whole = false; // it holds a move
    PatientFolderMove move;
    // The move is one of the patient folder of that name, under its old or
    // its new ID (letter case aside).
    bool Names(const std::string& folderName) const;
};
// The notes of dataPath: its plain files named as notes are (a link, a
// folder or any other entry under such a name is no note and left out).
std::vector<PatientFolderMoveNote> ReadPatientFolderMoveNotes(const std::string& dataPath);

// Said by the patient information program, which keeps the records, before
// it settles anything; no other program finishes or undoes such a change.
void KeepPatientRecordsInThisProgram();
bool PatientRecordsKeptInThisProgram();

// Such a change left by a patient information program that was cut off
// (killed, a power cut) before it was done, met by another program. Nothing
// of the patients it names may be written or opened until the patient
// information program has finished it.
class EPatientRecordChangeCutOff : public EPatientFolderBusy {
public:
    // move: the change as its note says; nullptr when the note cannot be
    // read, and folder is named instead.
    EPatientRecordChangeCutOff(const PatientFolderMove* move, const std::string& folder);
    std::unique_ptr<vcl::Exception> Clone() const override
    {
        return std::make_unique<EPatientRecordChangeCutOff>(*this);
    }
};

// While the program that keeps the records has such a change under way,
// from before its note is placed until after the note went, it holds the
// data path so (a shared flock on the data path folder itself, which the
// kernel drops when the program ends in any way). A note found while a hold
// stands may belong to a live change, which other programs wait for; one
// found without any was cut off. Never throws: where the lock cannot be
// taken (a file system without it) the change runs unheld, as before.
class PatientRecordChangeHold {
public:
    explicit PatientRecordChangeHold(const std::string& dataPath);
    ~PatientRecordChangeHold();
    PatientRecordChangeHold(const PatientRecordChangeHold&) = delete;
    PatientRecordChangeHold& operator=(const PatientRecordChangeHold&) = delete;

private:
    int fd_ = -1;
};
// True while some program holds dataPath so.
bool PatientRecordChangeHeld(const std::string& dataPath);

// In a program that does not keep the records: throws
// EPatientRecordChangeCutOff when a note in the folder holding folder names
// it. A note of a change under way (PatientRecordChangeHold) is waited for,
// a minute at most, when wait is true; otherwise, or when the minute is
// over, EPatientFolderBusy says that another program is changing the
// folder. Does nothing in the one that keeps them.
void LeaveRecordChangesAlone(const std::string& folder, bool wait = true);
