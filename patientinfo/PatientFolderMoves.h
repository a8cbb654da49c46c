#pragma once
// The moves of a patient folder that go with a database change (the ID
// change renames the folder and rewrites "ID No." in its "File.INI"; the
// delete moves it into "Deleted Patients") as one step across a kill. The
// folder change is made through the patient store's journal together with a
// hidden note in the data path that says what the database step is; once
// the database step is done the note goes. Whoever finds a note afterwards
// (vld at its start and before it writes patient folders) asks the database
// whether its step happened: then the note goes, else the folder change is
// undone. The folders and the record are so always both before or both after.
#include <string>
#include <vector>

#include "patientstore/PatientRecordChange.h"

class PatientDatabase;

// Renames the folder of move.oldId to move.newId with "ID No." in its
// "File.INI" (when it has one), and leaves the note: one step. Throws
// vcl::Exception (the folder untouched) on failure.
void BeginPatientIdChange(const std::string& dataPath, PatientFolderMove move);
// Moves the folder of move.oldId to move.backupName in "Deleted Patients"
// (which exists), and leaves the note: one step. Throws vcl::Exception.
void BeginPatientDelete(const std::string& dataPath, PatientFolderMove move);
// The database step is done: the note goes. Never throws (a note left is
// settled by the next recovery, which finds the step done).
void FinishPatientFolderMove(const std::string& dataPath, long long key);
// The database step did not happen: the folder change is undone and the
// note goes, one step. Never throws; false when it could not be undone now
// (the next recovery tries again).
bool UndoPatientFolderMove(const std::string& dataPath, long long key);

// One change a recovery settled: finished (its record's step had been
// done) or undone.
struct SettledPatientFolderMove {
    PatientFolderMove move;
    bool finished = false;
};

// Finishes or undoes what a killed program left in the data path: the
// store's journal first, then every note, decided by the database; notes
// are left alone while some vld has such a change under way. A
// "Deleted Patients" folder left empty goes. Never throws; a note whose
// database step cannot be told (the database is away) stays. settled, when
// given, gets each change finished or undone here.
void RecoverPatientFolderMoves(const std::string& dataPath, PatientDatabase& store,
                               std::vector<SettledPatientFolderMove>* settled = nullptr);
// What the person is told of a change settled so: "The change of the
// patient ID <old> to <new> was cut off and has been undone; the patient
// keeps the ID <old>." and the like.
std::string SettledPatientFolderMoveText(const std::string& dataPath, const SettledPatientFolderMove& settled);

// RecoverPatientFolderMoves, then throws EPatientFolderBusy when the folder
// of the patient id cannot be written now: a change of it (or one of the
// data path that holds it) is left unsettled, or a note names id (or cannot
// be read, so might) whose step cannot be settled now. A change of the
// patient that another vld has under way is waited for, about a minute at
// most. Nothing may then write that folder or make one in its place.
void SettlePatientFolderMoves(const std::string& dataPath, PatientDatabase& store, const std::string& id);
