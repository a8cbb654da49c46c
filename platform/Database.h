#pragma once
// The database layer in place of the old engine's sessions and queries: one
// interface over two engines. A folder setting keeps the data in one SQLite
// file; a "postgresql://" (or "postgres://") connection URI reaches a
// PostgreSQL server through libpq. Statements use named parameters
// (":Name"); values travel as parameters, never spliced into the text.
//
// Engine errors become vcl::EDatabaseError with the texts the callers look
// for: a unique-key clash contains "Key violation.", a missing column
// "Invalid field name", a missing table "Table does not exist.". A damaged
// database file is EDatabaseDamaged and is never written to; a server that
// cannot be reached or was lost is named in one sentence (never with its
// password), and the next statement connects anew. A server that asks for a
// password this computer does not have, or refuses the one given, is
// EDatabasePasswordRefused.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VclExceptions.h"

namespace platform {

enum class DatabaseEngine { SQLite, PostgreSQL };

class DbValue {
public:
    enum class Kind { Null, Integer, Real, Text };

    DbValue() = default;
    DbValue(long long v) : kind_(Kind::Integer), int_(v) {}
    DbValue(int v) : kind_(Kind::Integer), int_(v) {}
    DbValue(bool v) : kind_(Kind::Integer), int_(v ? 1 : 0), bool_(true) {}
    DbValue(double v) : kind_(Kind::Real), real_(v) {}
    DbValue(std::string v) : kind_(Kind::Text), text_(std::move(v)) {}
    DbValue(const char* v) : kind_(Kind::Text), text_(v) {}

    Kind GetKind() const { return kind_; }
    bool IsNull() const { return kind_ == Kind::Null; }
    bool IsBoolean() const { return bool_; }
    // The value as text ("" for null).
    std::string AsString() const;
    // A whole number; 0 for null or text that is no number.
    long long AsInteger() const;
    // A number; 0 for null or text that is no number.
    double AsReal() const;
    // 1, "t", "true" (any case) and non-zero numbers are true.
    bool AsBoolean() const;

    bool operator==(const DbValue& o) const;
    bool operator!=(const DbValue& o) const { return !(*this == o); }

private:
    Kind kind_ = Kind::Null;
    long long int_ = 0;
    double real_ = 0;
    std::string text_;
    bool bool_ = false;
};

// Named parameters, without the colon: {{"ThisKey", 5}}.
using DbParams = std::vector<std::pair<std::string, DbValue>>;

struct DbResult {
    std::vector<std::string> Columns;
    std::vector<std::vector<DbValue>> Rows;

    // Index of a column, compared without regard to case; -1 when missing.
    int ColumnIndex(const std::string& name) const;
    bool HasColumn(const std::string& name) const { return ColumnIndex(name) >= 0; }
    // The value of a column in a row; null when the column is missing.
    DbValue Value(size_t row, const std::string& column) const;
};

// A unique key refused a row.
class EDatabaseKeyViolation : public vcl::EDatabaseError {
public:
    using vcl::EDatabaseError::EDatabaseError;
    std::string QualifiedClassName() const override { return "Bde.DBTables.EDBEngineError"; }
    std::unique_ptr<vcl::Exception> Clone() const override { return std::make_unique<EDatabaseKeyViolation>(*this); }
};

// A database file that is not a sound database: it is left as it is.
class EDatabaseDamaged : public vcl::EDatabaseError {
public:
    using vcl::EDatabaseError::EDatabaseError;
    std::unique_ptr<vcl::Exception> Clone() const override { return std::make_unique<EDatabaseDamaged>(*this); }
};

// A write refused because this user may only read the database (its file,
// or the folder that a SQLite file's journal needs).
class EDatabaseReadOnly : public vcl::EDatabaseError {
public:
    using vcl::EDatabaseError::EDatabaseError;
    std::unique_ptr<vcl::Exception> Clone() const override { return std::make_unique<EDatabaseReadOnly>(*this); }
};

// The server asks for a password and none was given, or it refused the one
// given: the message names the server (without a password), where the
// password came from or would come from, and what the server said.
class EDatabasePasswordRefused : public vcl::EDatabaseError {
public:
    using vcl::EDatabaseError::EDatabaseError;
    std::unique_ptr<vcl::Exception> Clone() const override
    {
        return std::make_unique<EDatabasePasswordRefused>(*this);
    }
};

class Database {
public:
    virtual ~Database() = default;

    // Opens a SQLite database file (made when missing; an existing one is
    // checked first and refused with EDatabaseDamaged when damaged) or a
    // PostgreSQL URI.
    static std::unique_ptr<Database> Open(const std::string& location);
    // True for a text that names a PostgreSQL server.
    static bool IsServerLocation(const std::string& location);
    // The location as it may be shown or written to a log: a folder or file
    // as it is, a server's URI without its password (in the user part or as
    // the "password" parameter).
    static std::string ShownLocation(const std::string& location);
    // Where in the text of a location its password stands, as byte ranges
    // [first, second): what ShownLocation leaves out and, for an address
    // still being typed, what follows "user:" before its "@" has come (it
    // may yet turn out a port). A box hides these while it is typed into.
    static std::vector<std::pair<size_t, size_t>> PasswordRanges(const std::string& location);

    virtual DatabaseEngine Engine() const = 0;

    virtual DbResult Query(const std::string& sql, const DbParams& params = {}) = 0;
    // Runs a statement; the number of rows it changed.
    virtual long long Execute(const std::string& sql, const DbParams& params = {}) = 0;
    // Runs an INSERT and returns the new row's value of keyColumn (an
    // auto-increment key).
    virtual long long InsertReturningKey(const std::string& sql, const DbParams& params,
                                         const std::string& keyColumn) = 0;

    // Starts a write transaction that no other writer runs beside (SQLite:
    // BEGIN IMMEDIATE with a bounded busy wait; PostgreSQL: a transaction
    // lock shared by every client of this layer).
    virtual void BeginWrite() = 0;
    virtual void Commit() = 0;
    // Never throws; nothing happens outside a transaction.
    virtual void Rollback() = 0;
    bool InTransaction() const { return inTransaction_; }

    virtual bool TableExists(const std::string& table) = 0;
    // The column type of an auto-increment primary key in CREATE TABLE.
    virtual std::string AutoIncrementKeyType() const = 0;
    // Rebuilds the indexes of a table.
    virtual void RebuildIndexes(const std::string& table) = 0;

    // Marks that tell which programs still run. A connection holds a mark
    // until it releases it or ends; the mark also goes when its program dies
    // (PostgreSQL: a session advisory lock; SQLite: a lock on one byte of the
    // file beside the database, database file name + "-live", which reaches
    // other computers as SQLite's own locks do). So a program can tell a row
    // that a program which died left behind from one that a running program
    // still uses. A mark is a number from 1 to 2^31 - 1. Take a row's mark in
    // the write transaction that makes the row, so that no one sees the row
    // unmarked.
    virtual void HoldLiveMark(long long mark) = 0;
    // Never throws.
    virtual void ReleaseLiveMark(long long mark) = 0;
    // True while another connection, of this or another program, holds the
    // mark, and whenever that cannot be told.
    virtual bool LiveMarkHeldElsewhere(long long mark) = 0;

protected:
    bool inTransaction_ = false;
};

// Runs fn inside BeginWrite/Commit; rolls back when fn throws.
template <class F>
void RunWriteTransaction(Database& db, F&& fn)
{
    db.BeginWrite();
    try {
        fn();
        db.Commit();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

// ":Name" parameters turned into "$1", "$2"... in order of first use (quoted
// texts, quoted names and "::" casts left alone); names receives each name once.
std::string NumberNamedParameters(const std::string& sql, std::vector<std::string>& names);

} // namespace platform
