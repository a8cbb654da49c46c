#include "PatientDatabase.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <sys/stat.h>

#include "ChangeCounter.h"
#include "PatientFields.h"
#include "PatientFolders.h"
#include "ReadingOrder.h"
#include "patientstore/PatientId.h"
#include "platform/FileNames.h"
#include "platform/Strings.h"

using platform::DbResult;
using platform::DbValue;

namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Beside each ID the database keeps its key (PatientIdKey) and the ID the
// key was made from: a row whose ID another program wrote or changed without
// its key (IDKeyOf is not ID) is found by its ID, not by a key it no longer has.
const char* const IdKeyColumn = "IDKey";
const char* const IdKeyOfColumn = "IDKeyOf";
// The rows whose key stands for their ID: one patient per key among them.
const char* const KeyedRow = "IDKeyOf = ID";
const char* const UnkeyedRow = "(IDKeyOf IS NULL OR IDKeyOf <> ID)";

std::string CreatePatientTable(const platform::Database& db)
{
    return "CREATE TABLE Patient (ThisKey " + db.AutoIncrementKeyType() +
           ", ID TEXT NOT NULL DEFAULT '', FName TEXT, MName TEXT, LName TEXT, PName TEXT, Title TEXT, "
           "ModelNo TEXT, BDate DATE, Visit DATE, StartDate DATE, Recall DATE, RecallWhy TEXT, TxStatus TEXT, "
           "HomePhone TEXT, WorkPhone TEXT, WorkPhoneExt TEXT, CellPhone TEXT, PagerNo TEXT, Email TEXT, "
           "Add1 TEXT, Add2 TEXT, City TEXT, State TEXT, ZipCode TEXT, Sex TEXT, Comment TEXT, Note TEXT, "
           "MedAlert TEXT, Hobbies TEXT, AttendingDoctor varchar(40), IsEmployed BOOLEAN, " +
           ChangeCountColumn + " INTEGER NOT NULL DEFAULT 0, " + IdKeyColumn + " TEXT, " + IdKeyOfColumn + " TEXT)";
}

} // namespace

PatientDatabase::PatientDatabase(std::unique_ptr<platform::Database> db) : db_(std::move(db)) {}

std::string PatientDatabase::DatabaseFileOf(const std::string& setting)
{
    if (platform::Database::IsServerLocation(setting))
        return {};
    return platform::WithoutTrailingSlash(setting) + "/" + DatabaseFileName;
}

std::unique_ptr<PatientDatabase> PatientDatabase::Open(const std::string& setting)
{
    if (platform::Trim(setting).empty())
        throw vcl::EDatabaseError("The database is not configured.");
    if (!platform::Database::IsServerLocation(setting)) {
        const std::string folder = platform::WithoutTrailingSlash(setting);
        if (!platform::IsFolder(folder) && ::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            throw vcl::EDatabaseError("Cannot create the database folder " + folder + ".");
    }
    auto store = std::make_unique<PatientDatabase>(
        platform::Database::Open(platform::Database::IsServerLocation(setting) ? setting : DatabaseFileOf(setting)));
    store->CreateSchemaWhenNew();
    store->countsChanges_ = AddChangeCountWhenMissing(store->Db());
    store->keysIds_ = store->KeyPatientIds();
    return store;
}

void PatientDatabase::CreateSchemaWhenNew()
{
    platform::RunWriteTransaction(*db_, [&] {
        const bool hasPatient = db_->TableExists("Patient");
        const bool hasStorage = db_->TableExists("Storage");
        if (!hasPatient && !hasStorage) {
            db_->Execute(CreatePatientTable(*db_));
            db_->Execute("CREATE INDEX PatientNames ON Patient (LName, FName)");
        }
        if (!hasStorage)
            db_->Execute("CREATE TABLE Storage (Type1 INTEGER, Text TEXT)");
    });
}

bool PatientDatabase::KeyPatientIds()
{
    if (!db_->TableExists("Patient"))
        return false;
    const auto hasKeys = [&] {
        const DbResult probe = db_->Query("SELECT * FROM Patient WHERE ThisKey = 0");
        return probe.HasColumn(IdKeyColumn) && probe.HasColumn(IdKeyOfColumn);
    };
    // Workstations opening an older database at once change it only once:
    // this runs under the write lock. A database this user may only read is
    // used as it is: its IDs are then compared one by one.
    try {
        platform::RunWriteTransaction(*db_, [&] {
            const DbResult probe = db_->Query("SELECT * FROM Patient WHERE ThisKey = 0");
            for (const char* column : {IdKeyColumn, IdKeyOfColumn})
                if (!probe.HasColumn(column))
                    db_->Execute(std::string("ALTER TABLE Patient ADD ") + column + " TEXT");
            // Rows of older programs, or of another program, get their keys;
            // IDs that are one patient's but held by several rows (an older
            // database could come to hold them) keep none, so that the
            // database keeps opening, and every lookup finds them all.
            const DbResult unkeyed = db_->Query(std::string("SELECT ThisKey, ID FROM Patient WHERE ") + UnkeyedRow +
                                               " AND ID <> 'Auto Number'");
            std::map<std::string, int> rowsOfKey;
            std::vector<std::pair<long long, std::string>> rows;
            for (const auto& row : unkeyed.Rows) {
                rows.emplace_back(row[0].AsInteger(), row[1].AsString());
                ++rowsOfKey[PatientIdKey(row[1].AsString())];
            }
            for (const auto& [key, id] : rows) {
                const std::string idKey = PatientIdKey(id);
                if (rowsOfKey[idKey] > 1 ||
                    !db_->Query(std::string("SELECT ThisKey FROM Patient WHERE IDKey = :IDKey AND ") + KeyedRow +
                                    " AND ID <> 'Auto Number'",
                                {{"IDKey", idKey}})
                         .Rows.empty())
                    continue;
                db_->Execute("UPDATE Patient SET IDKey = :IDKey, IDKeyOf = ID WHERE ThisKey = :ThisKey AND ID = :ID",
                             {{"IDKey", idKey}, {"ThisKey", key}, {"ID", id}});
            }
        });
    } catch (const vcl::EDatabaseError&) {
    }
    if (!hasKeys())
        return false;
    // The unique key of IDs is made on the keys, which fold as the programs
    // do; the key of older databases folded by the engine (PostgreSQL: by
    // the server's locale, so that the dotted capital I and "i" clashed
    // there while the programs took them for two IDs) goes.
    try {
        platform::RunWriteTransaction(*db_, [&] {
            db_->Execute(std::string("CREATE UNIQUE INDEX IF NOT EXISTS PatientIDKey ON Patient (IDKey) WHERE ") +
                         KeyedRow + " AND ID <> 'Auto Number'");
            db_->Execute("DROP INDEX IF EXISTS PatientID");
        });
    } catch (const vcl::EDatabaseError&) {
    }
    return true;
}

bool PatientDatabase::RepairPatientTable()
{
    bool addColumn = false;
    bool rebuildIndex = false;
    try {
        const DbResult r = db_->Query("SELECT * FROM Patient WHERE ThisKey = 0");
        addColumn = !r.HasColumn("AttendingDoctor");
    } catch (const vcl::EDatabaseError& e) {
        const std::string& msg = e.Message();
        if (Contains(msg, "Invalid field name") || Contains(msg, " not found"))
            addColumn = true;
        else if (Contains(msg, "Index is out of date."))
            rebuildIndex = true;
        else
            throw vcl::Exception(msg);
    }
    if (addColumn) {
        platform::RunWriteTransaction(*db_,
                                      [&] { db_->Execute("ALTER TABLE Patient ADD AttendingDoctor varchar(40)"); });
        return true;
    }
    if (rebuildIndex) {
        db_->RebuildIndexes("Patient");
        return true;
    }
    return false;
}

long long PatientDatabase::AppendPlaceholder()
{
    long long key = 0;
    platform::RunWriteTransaction(*db_, [&] {
        key = keysIds_ ? db_->InsertReturningKey("INSERT INTO Patient (ID, IsEmployed, IDKey, IDKeyOf) VALUES "
                                                 "(:ID, :IsEmployed, :IDKey, :ID)",
                                                 {{"ID", AutoNumberID},
                                                  {"IsEmployed", false},
                                                  {"IDKey", PatientIdKey(AutoNumberID)}},
                                                 "ThisKey")
                       : db_->InsertReturningKey("INSERT INTO Patient (ID, IsEmployed) VALUES (:ID, :IsEmployed)",
                                                 {{"ID", AutoNumberID}, {"IsEmployed", false}}, "ThisKey");
        // Marked before anyone can see the row.
        db_->HoldLiveMark(key);
    });
    placeholders_.insert(key);
    return key;
}

void PatientDatabase::DeletePlaceholders(const std::set<long long>& keys)
{
    if (keys.empty())
        return;
    platform::RunWriteTransaction(*db_, [&] {
        for (const long long key : keys)
            db_->Execute("DELETE FROM Patient WHERE ThisKey = :ThisKey AND ID = 'Auto Number'", {{"ThisKey", key}});
    });
    for (const long long key : keys)
        ReleasePlaceholder(key);
}

void PatientDatabase::ReleasePlaceholder(long long key)
{
    if (placeholders_.erase(key))
        db_->ReleaseLiveMark(key);
}

int PatientDatabase::RemoveAbandonedPlaceholders()
{
    // A placeholder as it is appended: a saved patient never keeps the ID,
    // and a row with a name is someone's, whatever its ID.
    const std::string placeholder = "ID = 'Auto Number' AND COALESCE(FName, '') = '' AND COALESCE(LName, '') = ''";
    std::vector<long long> abandoned;
    for (const auto& row : db_->Query("SELECT ThisKey FROM Patient WHERE " + placeholder).Rows) {
        const long long key = row[0].AsInteger();
        // A row seen here was committed, so its maker marked it before; a
        // mark no one holds is one whose maker has gone.
        if (!placeholders_.count(key) && !db_->LiveMarkHeldElsewhere(key))
            abandoned.push_back(key);
    }
    if (abandoned.empty())
        return 0;
    int removed = 0;
    platform::RunWriteTransaction(*db_, [&] {
        for (const long long key : abandoned)
            removed += static_cast<int>(db_->Execute(
                "DELETE FROM Patient WHERE ThisKey = :ThisKey AND " + placeholder, {{"ThisKey", key}}));
    });
    return removed;
}

bool PatientDatabase::LoadRecord(long long key, PatientRecord& record)
{
    const DbResult r = db_->Query("SELECT * FROM Patient WHERE ThisKey = :ThisKey", {{"ThisKey", key}});
    if (r.Rows.empty())
        return false;
    record = PatientRecord::FromRow(r, 0);
    return true;
}

DbResult PatientDatabase::RowsWithID(const std::string& columns, const std::string& id, const std::string& condition,
                                     platform::DbParams params)
{
    const std::string wanted = PatientIdKey(id);
    // The key finds the rows that have one; a row another program wrote
    // without it is compared by its ID.
    std::string where = "1 = 1";
    if (keysIds_) {
        where = std::string("((IDKey = :IDKey AND ") + KeyedRow + ") OR " + UnkeyedRow + ")";
        params.emplace_back("IDKey", wanted);
    }
    DbResult r = db_->Query("SELECT " + columns + " FROM Patient WHERE " + where + " AND (" + condition +
                                ") ORDER BY ThisKey",
                            params);
    const int column = r.ColumnIndex("ID");
    r.Rows.erase(std::remove_if(r.Rows.begin(), r.Rows.end(),
                                [&](const std::vector<DbValue>& row) {
                                    return PatientIdKey(row[static_cast<size_t>(column)].AsString()) != wanted;
                                }),
                 r.Rows.end());
    return r;
}

int PatientDatabase::FindPatientKeyByID(const std::string& id)
{
    if (id.empty())
        return 0;
    // One patient per ID whatever its letter case, as the unique key has it.
    const DbResult r = RowsWithID("ThisKey, ID", id);
    return r.Rows.empty() ? 0 : static_cast<int>(r.Rows[0][0].AsInteger());
}

DbResult PatientDatabase::PatientsWithID(const std::string& id) { return RowsWithID("*", id); }

long long PatientDatabase::OtherPatientWithID(const std::string& id, long long thisKey)
{
    const DbResult r =
        RowsWithID("ThisKey, ID", id, "ID <> 'Auto Number' AND ThisKey <> :ThisKey", {{"ThisKey", thisKey}});
    return r.Rows.empty() ? 0 : r.Rows[0][0].AsInteger();
}

void PatientDatabase::DeletePatient(long long key)
{
    platform::RunWriteTransaction(
        *db_, [&] { db_->Execute("DELETE FROM Patient WHERE ThisKey = :ThisKey", {{"ThisKey", key}}); });
}

std::string PatientDatabase::ReadStorageText(int type1)
{
    const DbResult r = db_->Query("SELECT Text FROM Storage WHERE Type1 = :Type1", {{"Type1", type1}});
    return r.Rows.empty() ? std::string() : r.Rows[0][0].AsString();
}

void PatientDatabase::WriteStorageText(int type1, const std::string& text)
{
    const auto write = [&] {
        if (db_->Execute("UPDATE Storage SET Text = :Text WHERE Type1 = :Type1", {{"Text", text}, {"Type1", type1}}) ==
            0)
            db_->Execute("INSERT INTO Storage (Type1, Text) VALUES (:Type1, :Text)", {{"Type1", type1}, {"Text", text}});
    };
    if (db_->InTransaction())
        write();
    else
        platform::RunWriteTransaction(*db_, write);
}

int PatientDatabase::LoadAutoNumber()
{
    std::string text = ReadStorageText(AutoNumberType);
    const size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos)
        text.erase(end);
    int n = 0;
    return platform::TryStrToInt(text, n) ? n : 0;
}

void PatientDatabase::SaveAutoNumber(int number) { WriteStorageText(AutoNumberType, std::to_string(number)); }

void PatientDatabase::WriteRecord(PatientRecord& record)
{
    // One patient per ID in every letter case: the unique key holds only
    // the rows whose key stands for their ID, so the write itself, which no
    // other writer runs beside, looks first, at the rows of other programs too.
    if (record.Has("ID") && record.Text("ID") != AutoNumberID &&
        OtherPatientWithID(record.Text("ID"), record.ThisKey()) != 0)
        throw platform::EDatabaseKeyViolation("Key violation.\nAnother patient has the ID " + record.Text("ID") + ".");
    std::vector<std::string> sets;
    std::string names;
    std::string values;
    platform::DbParams params;
    for (const std::string& column : PatientColumns()) {
        if (column == "ThisKey" || !record.Has(column))
            continue;
        sets.push_back(column + " = :" + column);
        names += (names.empty() ? "" : ", ") + column;
        values += (values.empty() ? ":" : ", :") + column;
        params.emplace_back(column, record.Get(column));
    }
    if (keysIds_ && record.Has("ID")) {
        // The ID's key goes with it, made from the ID as written.
        const std::string id = record.Get("ID").AsString();
        for (const auto& [column, value] : {std::make_pair(IdKeyColumn, PatientIdKey(id)),
                                            std::make_pair(IdKeyOfColumn, id)}) {
            sets.push_back(std::string(column) + " = :" + column);
            names += std::string(", ") + column;
            values += std::string(", :") + column;
            params.emplace_back(column, value);
        }
    }
    const long long key = record.ThisKey();
    // A record read with its count is written only over that count.
    const bool checked = countsChanges_ && !record.Get(ChangeCountColumn).IsNull();
    const long long count = record.Get(ChangeCountColumn).AsInteger();
    if (key > 0) {
        std::string sql = "UPDATE Patient SET ";
        if (countsChanges_)
            sets.push_back(std::string(ChangeCountColumn) + " = " + ChangeCountColumn + " + 1");
        for (size_t i = 0; i < sets.size(); ++i)
            sql += (i ? ", " : "") + sets[i];
        sql += " WHERE ThisKey = :ThisKey";
        platform::DbParams keyed = params;
        keyed.emplace_back("ThisKey", key);
        if (checked) {
            sql += std::string(" AND ") + ChangeCountColumn + " = :" + ChangeCountColumn;
            keyed.emplace_back(ChangeCountColumn, count);
        }
        if (!sets.empty() && db_->Execute(sql, keyed) > 0) {
            if (checked)
                record.Set(ChangeCountColumn, count + 1);
            return;
        }
        if (db_->Query("SELECT ThisKey FROM Patient WHERE ThisKey = :ThisKey", {{"ThisKey", key}}).Rows.empty())
            throw EPatientDeletedElsewhere("The patient was deleted on another workstation since it was read here.");
        if (checked)
            throw EPatientChangedElsewhere("The patient was changed on another workstation since it was read here.");
        return; // nothing to write
    }
    record.Set("ThisKey", db_->InsertReturningKey("INSERT INTO Patient (" + names + ") VALUES (" + values + ")",
                                                  params, "ThisKey"));
    if (countsChanges_)
        record.Set(ChangeCountColumn, 0);
}

void PatientDatabase::SavePatient(PatientRecord& record, const AutoIdSettings& autoId)
{
    const std::string id = record.Text("ID");
    const bool wantsAutoId = autoId.Enabled && (id == AutoNumberID || id == "0");
    int floor = 0; // automatic numbers already refused by a clash
    for (int attempt = 1;; ++attempt) {
        PatientRecord work = record;
        const std::string note = PatientNoteFromComment(work.Text("Comment"));
        if (work.Text("Note") != note)
            work.Set("Note", note);
        try {
            platform::RunWriteTransaction(*db_, [&] {
                if (wantsAutoId) {
                    // A folder copied or restored into the data path, whose record is in no
                    // database here, still belongs to its patient.
                    const std::set<std::string> folders = FoldedEntryNames(autoId.DataPath);
                    int n = std::max({LoadAutoNumber(), 2, floor});
                    std::string newId;
                    do {
                        ++n;
                        newId = FormatAutoPatientID(n, autoId.Format, autoId.StarText);
                    } while (FindPatientKeyByID(newId) != 0 || folders.count(PatientIdKey(newId)));
                    floor = n;
                    work.Set("ID", newId);
                    SaveAutoNumber(n);
                }
                if (work.Text("ID") == AutoNumberID)
                    throw vcl::EDatabaseError("\"Auto Number\" cannot be saved as a patient ID.");
                WriteRecord(work);
            });
            record = work;
            ReleasePlaceholder(record.ThisKey()); // a patient now, no longer a placeholder
            return;
        } catch (const platform::EDatabaseKeyViolation&) {
            if (!wantsAutoId || attempt >= SaveAttempts)
                throw;
        }
    }
}

namespace {

PatientRecord ImportedRecord(long long existingKey, const std::string& id, const PatientRecord& fields)
{
    PatientRecord record = fields;
    record.Set("ID", id);
    if (existingKey > 0)
        record.Set("ThisKey", existingKey);
    else
        record.Set("IsEmployed", false);
    return record;
}

} // namespace

long long PatientDatabase::SaveImportedPatient(long long existingKey, const std::string& id,
                                               const PatientRecord& fields)
{
    PatientRecord record = ImportedRecord(existingKey, id, fields);
    platform::RunWriteTransaction(*db_, [&] { WriteRecord(record); });
    return record.ThisKey();
}

void PatientDatabase::TrySaveImportedPatient(long long existingKey, const std::string& id,
                                             const PatientRecord& fields)
{
    PatientRecord record = ImportedRecord(existingKey, id, fields);
    db_->BeginWrite();
    try {
        WriteRecord(record);
    } catch (...) {
        db_->Rollback();
        throw;
    }
    db_->Rollback();
}

DbResult PatientDatabase::ListPatients(const std::vector<std::string>& orderBy)
{
    std::string clause;
    std::vector<std::string> columns;
    for (const std::string& column : orderBy) {
        if (!IsPatientColumn(column))
            continue;
        clause += (clause.empty() ? " ORDER BY " : ", ") + column;
        columns.push_back(column);
    }
    // Patients alike in every column come in the order they were entered, the
    // same on both engines (PostgreSQL would give them in storage order).
    clause += clause.empty() ? " ORDER BY ThisKey" : ", ThisKey";
    DbResult r = db_->Query("SELECT ThisKey, ID, LName, FName, HomePhone, StartDate, BDate, Recall, TxStatus, ModelNo, "
                            "AttendingDoctor, Note FROM Patient" +
                            clause);
    const int id = r.ColumnIndex("ID");
    const int last = r.ColumnIndex("LName");
    r.Rows.erase(std::remove_if(r.Rows.begin(), r.Rows.end(),
                                [&](const std::vector<DbValue>& row) {
                                    return row[id].AsString() == AutoNumberID && row[last].AsString().empty();
                                }),
                 r.Rows.end());
    // The engines order text by its bytes (or by the server's locale); the
    // list follows this desktop's locale, rows alike in it as the engine had them.
    SortRowsForReading(r, columns);
    return r;
}
