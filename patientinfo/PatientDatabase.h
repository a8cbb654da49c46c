#pragma once
// The patient database: the tables "Patient" and "Storage" behind one store,
// on a SQLite file in the database folder or on a PostgreSQL server. Every
// write is one transaction; IDs are unique as both programs compare them
// (SamePatientId: the key of each ID is kept beside it and is the unique
// key, on either engine) except for the "Auto Number" placeholders.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PatientRecord.h"
#include "patientstore/DataPathNames.h"
#include "platform/Database.h"

// The automatic-ID settings of the Config page.
struct AutoIdSettings {
    bool Enabled = true;
    std::string Format = "#4";
    std::string StarText; // what "*" stands for; always empty
    // The data path: an automatic ID is never one whose folder is there
    // already (in any letter case), though no record has it. Empty: none.
    std::string DataPath;
};

class PatientDatabase {
public:
    // The file that holds a folder's database.
    static constexpr const char* DatabaseFileName = PatientDatabaseFileName;
    // The Storage row that keeps the last automatic number.
    static constexpr int AutoNumberType = 17;
    // How many times a save that meets a clashing ID is tried.
    static constexpr int SaveAttempts = 5;

    explicit PatientDatabase(std::unique_ptr<platform::Database> db);

    // Opens the database of a setting: a PostgreSQL URI, or a folder whose
    // database file is made when missing (with the folder itself when its
    // parent exists). A database without any of the two tables gets them; one
    // that has only some of them, or lacks "Patient", is refused by the
    // repair (vcl::EDatabaseError). Throws vcl::EDatabaseError.
    static std::unique_ptr<PatientDatabase> Open(const std::string& setting);
    // The database file of a folder setting ("" for a server URI).
    static std::string DatabaseFileOf(const std::string& setting);

    platform::Database& Db() { return *db_; }

    // Makes the tables when the database holds neither; the Storage table
    // when only it is missing.
    void CreateSchemaWhenNew();
    // Gives the Patient table the key of each ID (PatientIdKey) and the
    // unique key on it, in place of an older database's key that its engine
    // folded; keys the rows that lack one (of older programs, or written by
    // another program). Rows whose IDs are one patient's keep no key, so a
    // database that holds such IDs keeps opening. False when the table has
    // no keys (a database this user may only read): IDs are then compared
    // row by row.
    bool KeyPatientIds();
    // Checks the Patient table: adds AttendingDoctor when missing (true),
    // rebuilds the indexes when the engine reports them out of date (true);
    // false when nothing was to do. Other errors pass on.
    bool RepairPatientTable();

    // Appends a placeholder row ("Auto Number", not employed); its key. The
    // row carries the live mark of this store's connection until it is
    // saved, deleted, or the store ends: a program that dies leaves a row
    // that RemoveAbandonedPlaceholders removes.
    long long AppendPlaceholder();
    // Removes those placeholder rows (keys given) that still are placeholders.
    void DeletePlaceholders(const std::set<long long>& keys);
    // Removes the placeholder rows (no first or last name either) whose
    // maker has ended or died: rows no running program of any workstation
    // holds. Rows of older programs, which hold no marks, go too. The number
    // removed.
    int RemoveAbandonedPlaceholders();
    bool LoadRecord(long long key, PatientRecord& record);
    // IDs are compared as both programs compare them (SamePatientId: in any
    // letter case, blanks and invisible characters around them dropped, in
    // one Unicode normal form): one patient per ID.
    int FindPatientKeyByID(const std::string& id);
    // Every row with that ID so compared (the import's lookup), in key order.
    platform::DbResult PatientsWithID(const std::string& id);
    // The key of a patient other than thisKey with that ID, placeholders left
    // out; 0 for none.
    long long OtherPatientWithID(const std::string& id, long long thisKey);
    void DeletePatient(long long key);

    std::string ReadStorageText(int type1);
    void WriteStorageText(int type1, const std::string& text);
    int LoadAutoNumber();
    void SaveAutoNumber(int number);

    // Saves the record in one write transaction: the note from the comment,
    // then (automatic IDs on and ID "Auto Number" or "0") the next automatic
    // ID that neither a record nor a folder of the data path has, and the
    // stored number, then the row. A clash of IDs is
    // tried SaveAttempts times (a new automatic ID each time), then the
    // platform::EDatabaseKeyViolation passes on and the record is as before.
    // A record without a key is inserted as a new row (it gets its key); one
    // whose row has gone is not made again: EPatientDeletedElsewhere passes
    // on (ChangeCounter.h). A record read with its change count is written only while the row still
    // holds that count, else EPatientChangedElsewhere (ChangeCounter.h) passes
    // on; every write raises the count.
    void SavePatient(PatientRecord& record, const AutoIdSettings& autoId);
    // Writes an imported patient's columns into the row of existingKey, or a
    // new row with that ID when existingKey is 0; the row's key.
    long long SaveImportedPatient(long long existingKey, const std::string& id, const PatientRecord& fields);
    // SaveImportedPatient taken back at once: throws what that save would
    // throw now (another patient with the ID above all), and changes nothing.
    void TrySaveImportedPatient(long long existingKey, const std::string& id, const PatientRecord& fields);

    // The patient list ordered by the columns (names of Patient columns
    // only) in the order people read them (ReadingOrder.h), placeholders
    // without a last name left out.
    platform::DbResult ListPatients(const std::vector<std::string>& orderBy);

private:
    void WriteRecord(PatientRecord& record);
    // The rows (the columns named, ID among them) of that ID
    // (SamePatientId), of those that meet condition, in key order.
    platform::DbResult RowsWithID(const std::string& columns, const std::string& id,
                                  const std::string& condition = "1 = 1", platform::DbParams params = {});
    // A placeholder of this store that is saved or deleted: its mark goes.
    void ReleasePlaceholder(long long key);

    std::unique_ptr<platform::Database> db_;
    bool countsChanges_ = false; // the Patient table has the change counter
    bool keysIds_ = false;       // the Patient table has the keys of IDs
    std::set<long long> placeholders_; // rows this store made and marks as live
};
