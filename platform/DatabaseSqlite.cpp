// The SQLite engine: one file, rollback journal (the file may lie on a share),
// a bounded busy wait, BEGIN IMMEDIATE for every write. A file found damaged,
// at opening or later, gets no further statement from this connection.
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "Database.h"
#include "DatabaseEngines.h"
#include "Strings.h"

namespace platform {

namespace {

constexpr int BusyWaitMs = 10000;

class SqliteDatabase : public Database {
public:
    explicit SqliteDatabase(const std::string& file) : file_(file)
    {
        // A folder where the engine keeps a file of its own beside the
        // database (one an older version made for a patient of that ID)
        // fails every statement with a bare "disk I/O error": said with its
        // name and what to do instead.
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            struct stat side {};
            if (::lstat((file + suffix).c_str(), &side) == 0 && S_ISDIR(side.st_mode))
                throw vcl::EDatabaseError("The database file " + file + " cannot be used while the folder " + file +
                                          suffix + " is beside it: the database keeps a file of its own under that "
                                          "name.  Please move that folder out of the database's folder.");
        }
        struct stat st {};
        const bool existed = ::stat(file.c_str(), &st) == 0;
        const int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // SQLite makes a new file 0644 whatever the umask: a file made here
        // gets the rights any new file gets, so that a database in a folder
        // the practice shares through a group is writable by the group.
        if (rc == SQLITE_OK && !existed)
            ::chmod(file.c_str(), NewFileMode());
        if (rc != SQLITE_OK) {
            const std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw vcl::EDatabaseError("Cannot open the database " + file + ": " + msg);
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, BusyWaitMs);
        try {
            // Read before anything may write: a damaged file is refused as it is.
            const DbResult check = Query("PRAGMA quick_check", {});
            if (check.Rows.size() != 1 || check.Rows[0][0].AsString() != "ok")
                Damaged();
            Execute("PRAGMA journal_mode=DELETE", {});
            Execute("PRAGMA foreign_keys=ON", {});
        } catch (...) {
            sqlite3_close(db_);
            throw;
        }
    }
    ~SqliteDatabase() override
    {
        Rollback();
        sqlite3_close(db_);
        if (liveFd_ >= 0)
            ::close(liveFd_);
    }

    DatabaseEngine Engine() const override { return DatabaseEngine::SQLite; }

    DbResult Query(const std::string& sql, const DbParams& params) override
    {
        DbResult result;
        Run(sql, params, &result);
        return result;
    }

    long long Execute(const std::string& sql, const DbParams& params) override
    {
        Run(sql, params, nullptr);
        return sqlite3_changes(db_);
    }

    long long InsertReturningKey(const std::string& sql, const DbParams& params, const std::string&) override
    {
        Run(sql, params, nullptr);
        return sqlite3_last_insert_rowid(db_);
    }

    void BeginWrite() override
    {
        Run("BEGIN IMMEDIATE", {}, nullptr);
        inTransaction_ = true;
    }
    void Commit() override
    {
        Run("COMMIT", {}, nullptr);
        inTransaction_ = false;
    }
    void Rollback() override
    {
        if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        inTransaction_ = false;
    }

    bool TableExists(const std::string& table) override
    {
        const DbResult r = Query("SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(:Name)",
                                 {{"Name", table}});
        return !r.Rows.empty();
    }

    std::string AutoIncrementKeyType() const override { return "INTEGER PRIMARY KEY AUTOINCREMENT"; }

    void RebuildIndexes(const std::string& table) override
    {
        // A table name is never outside input here; quote it all the same.
        std::string quoted = "\"";
        for (char c : table)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        Execute("REINDEX " + quoted + "\"", {});
    }

    // The marks are read locks on one byte each of the file beside the
    // database, taken on an open file description of their own: SQLite's own
    // locks on the database file are never touched, and another connection
    // of this program sees the marks as another program's.
    void HoldLiveMark(long long mark) override
    {
        if (OpenLiveFile(true))
            LockByte(F_OFD_SETLK, F_RDLCK, mark);
    }
    void ReleaseLiveMark(long long mark) override
    {
        if (liveFd_ >= 0)
            LockByte(F_OFD_SETLK, F_UNLCK, mark);
    }
    bool LiveMarkHeldElsewhere(long long mark) override
    {
        // Every holder makes the file first: without one nobody holds a mark.
        if (!OpenLiveFile(false))
            return errno != ENOENT;
        struct flock probe {};
        return !LockByte(F_OFD_GETLK, F_WRLCK, mark, &probe) || probe.l_type != F_UNLCK;
    }

private:
    bool OpenLiveFile(bool create)
    {
        if (liveFd_ >= 0)
            return true;
        const std::string path = file_ + "-live";
        if (create) {
            liveFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, NewFileMode());
            if (liveFd_ >= 0)
                return true;
        }
        liveFd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        return liveFd_ >= 0;
    }
    bool LockByte(int command, short type, long long mark, struct flock* result = nullptr)
    {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(mark);
        lock.l_len = 1;
        const bool done = ::fcntl(liveFd_, command, &lock) == 0;
        if (result)
            *result = lock;
        return done;
    }

    [[noreturn]] void Damaged()
    {
        damaged_ = true;
        throw EDatabaseDamaged("The database file " + file_ +
                               " is damaged and was left as it is.  Please restore it from a backup.");
    }

    [[noreturn]] void Fail(int rc)
    {
        const std::string msg = sqlite3_errmsg(db_);
        const int primary = rc & 0xff;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
            Damaged();
        // A file (or a folder, where the journal goes) this user may only read.
        if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM)
            throw EDatabaseReadOnly(ReadOnlyMessage());
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            throw EDatabaseKeyViolation("Key violation.\n" + msg);
        if (msg.rfind("no such column", 0) == 0 || msg.find("has no column named") != std::string::npos)
            throw vcl::EDatabaseError("Invalid field name.\n" + msg);
        if (msg.rfind("no such table", 0) == 0)
            throw vcl::EDatabaseError("Table does not exist.\n" + msg);
        throw vcl::EDatabaseError(msg);
    }

    std::string ReadOnlyMessage() const
    {
        const size_t slash = file_.find_last_of('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : file_.substr(0, slash + 1);
        return "The database file " + file_ + " cannot be written: this user may not change it or its folder " +
               folder + ".  Please ask the administrator to allow this user to change both, or choose another "
                        "database on the Config page.";
    }

    void Run(const std::string& sql, const DbParams& params, DbResult* result)
    {
        if (damaged_)
            Damaged();
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail);
        if (rc != SQLITE_OK)
            Fail(rc);
        struct Finalizer {
            sqlite3_stmt* s;
            ~Finalizer() { sqlite3_finalize(s); }
        } fin{stmt};
        if (!stmt)
            return; // an empty statement
        for (const auto& [name, value] : params) {
            const int index = sqlite3_bind_parameter_index(stmt, (":" + name).c_str());
            if (index == 0)
                continue;
            switch (value.GetKind()) {
            case DbValue::Kind::Null:
                rc = sqlite3_bind_null(stmt, index);
                break;
            case DbValue::Kind::Integer:
                rc = sqlite3_bind_int64(stmt, index, value.AsInteger());
                break;
            case DbValue::Kind::Real:
                rc = sqlite3_bind_double(stmt, index, value.AsReal());
                break;
            case DbValue::Kind::Text: {
                const std::string text = value.AsString();
                rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                break;
            }
            }
            if (rc != SQLITE_OK)
                Fail(rc);
        }
        const int columns = sqlite3_column_count(stmt);
        if (result) {
            result->Columns.clear();
            for (int c = 0; c < columns; ++c)
                result->Columns.emplace_back(sqlite3_column_name(stmt, c));
        }
        for (;;) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                Fail(sqlite3_extended_errcode(db_));
            if (!result)
                continue;
            std::vector<DbValue> row;
            row.reserve(static_cast<size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_NULL:
                    row.emplace_back();
                    break;
                case SQLITE_INTEGER:
                    row.emplace_back(static_cast<long long>(sqlite3_column_int64(stmt, c)));
                    break;
                case SQLITE_FLOAT:
                    row.emplace_back(sqlite3_column_double(stmt, c));
                    break;
                default: {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    row.emplace_back(std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
                }
                }
            }
            result->Rows.push_back(std::move(row));
        }
    }

    std::string file_;
    sqlite3* db_ = nullptr;
    bool damaged_ = false;
    int liveFd_ = -1; // the file of the live marks, once opened
};

} // namespace

std::unique_ptr<Database> OpenSqliteDatabase(const std::string& file)
{
    return std::make_unique<SqliteDatabase>(file);
}

} // namespace platform
