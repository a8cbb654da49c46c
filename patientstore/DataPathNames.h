#pragma once
// The names the data path keeps for itself: what the patient store, the
// patient database and the programs make or look for beside the patients'
// folders (and in them). A patient folder of such a name would be taken for
// what the name is kept for, or stand in its way (a folder where the
// database's journal goes stops every write of the database), so no patient
// ID may take one, in any letter case: a data path may lie on a share that
// compares names without regard to case. Every piece of code that makes or
// looks for one of these names takes it from here.
#include <string>

// The folder that keeps the folders of deleted patients.
inline constexpr char DeletedPatientsFolder[] = "Deleted Patients";
// The ID vld gives a new patient whose ID is still to come.
inline constexpr char AutoNumberID[] = "Auto Number";
// The patient database's file in the database folder, which may be the data
// path itself. The database engine keeps its other files beside it under
// this name followed by "-" and what they are ("-journal", "-wal", "-shm",
// "-mj" and a number, and this program's "-live"), only while it needs them.
inline constexpr char PatientDatabaseFileName[] = "CXDB.sqlite";
// A change's journal in the folder it changes; its temporary file while it
// is written is this name and more.
inline constexpr char PatientFolderJournalName[] = ".KOBLEX-Journal";
// A program's note inside a patient folder of a change it finishes outside
// the folder once the folder's change is on disk (vld's database record of
// an imported patient).
inline constexpr char PatientImportNoteName[] = ".KOBLEX-Import";
// vld's note in the data path of an ID change or a deletion whose database
// step is under way: this and the record's key.
inline constexpr char PatientFolderMoveNotePrefix[] = ".vld-patient-move-";
// "KOBLEX-", the start of the name of every work directory (in a folder the
// store writes to, after a dot).
inline constexpr char WorkDirectoryPrefix[] = "KOBLEX-";

// Why name is one of the names above, or one of the store's work names
// (IsPatientStoreWorkName), in any letter case; "" when it is none. The
// words complete "The patient ID "…" cannot name a patient folder: ".
std::string WhyDataPathKeepsName(const std::string& name);
