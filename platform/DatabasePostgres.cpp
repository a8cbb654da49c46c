// The PostgreSQL engine over libpq: named parameters become "$n", every value
// is sent as text and typed by the server; writers serialise on one
// transaction-level advisory lock, as SQLite's BEGIN IMMEDIATE does.
//
// A server that restarts or a network that drops closes the connection; the
// next statement connects anew, and one that changes nothing (a query, the
// BEGIN of a write) is sent once more over the new connection. Failures are
// told in one sentence naming the server as it may be shown.
#include <libpq-fe.h>
#include <set>
#include <strings.h>

#include "Database.h"
#include "DatabaseEngines.h"
#include "ServerPassword.h"

namespace platform {

namespace {

// The advisory lock key every writer of this layer takes ("VLDB").
constexpr long long WriterLockKey = 0x564c4442;
// The first key of the two-key advisory locks that are live marks ("VLDM").
constexpr long long LiveMarkClass = 0x564c444d;
// Seconds a connection attempt waits for a server that does not answer; a
// timeout the URI names itself takes precedence.
const char* const ConnectTimeoutSeconds = "10";

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// The first line of a text, without the blanks around it.
std::string FirstLine(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    std::string line = text.substr(begin, text.find_first_of("\r\n", begin) - begin);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return line;
}

// True for a statement that changes nothing, so that sending it again over a
// new connection cannot do anything twice.
bool ChangesNothing(const std::string& sql)
{
    const size_t begin = sql.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return true;
    const size_t end = sql.find_first_of(" \t\r\n;(", begin);
    const std::string word = sql.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    for (const char* safe : {"SELECT", "BEGIN", "SET", "SHOW"})
        if (strcasecmp(word.c_str(), safe) == 0)
            return true;
    return false;
}

class PostgresDatabase : public Database {
public:
    explicit PostgresDatabase(const std::string& uri) : uri_(uri)
    {
        char* error = nullptr;
        PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
        if (!options) {
            // libpq quotes the URI, or the part of it that it cannot read.
            const std::string reason = error ? WithoutPasswordOf(FirstLine(error), uri) : std::string();
            PQfreemem(error);
            throw vcl::EDatabaseError(CannotConnect() + " because the setting cannot be read" +
                                      (reason.empty() ? "" : " (" + reason + ")") +
                                      "; please correct the database setting.");
        }
        PQconninfoFree(options);
        try {
            Connect();
        } catch (...) {
            PQfinish(conn_);
            throw;
        }
    }
    ~PostgresDatabase() override { PQfinish(conn_); }

    DatabaseEngine Engine() const override { return DatabaseEngine::PostgreSQL; }

    DbResult Query(const std::string& sql, const DbParams& params) override
    {
        DbResult result;
        PGresult* res = Run(sql, params);
        const int columns = PQnfields(res);
        const int rows = PQntuples(res);
        for (int c = 0; c < columns; ++c)
            result.Columns.emplace_back(PQfname(res, c));
        result.Rows.reserve(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            std::vector<DbValue> row;
            row.reserve(static_cast<size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(res, r, c)) {
                    row.emplace_back();
                    continue;
                }
                const std::string text(PQgetvalue(res, r, c), static_cast<size_t>(PQgetlength(res, r, c)));
                switch (PQftype(res, c)) {
                case 16: // boolean
                    row.emplace_back(text == "t");
                    break;
                case 20: // bigint
                case 21: // smallint
                case 23: // integer
                    row.emplace_back(std::stoll(text));
                    break;
                case 700: // real
                case 701: // double precision
                    row.emplace_back(std::stod(text));
                    break;
                default:
                    row.emplace_back(text);
                }
            }
            result.Rows.push_back(std::move(row));
        }
        PQclear(res);
        return result;
    }

    long long Execute(const std::string& sql, const DbParams& params) override
    {
        PGresult* res = Run(sql, params);
        const char* tuples = PQcmdTuples(res);
        const long long n = tuples && *tuples ? std::stoll(tuples) : 0;
        PQclear(res);
        return n;
    }

    long long InsertReturningKey(const std::string& sql, const DbParams& params, const std::string& keyColumn) override
    {
        const DbResult r = Query(sql + " RETURNING " + keyColumn, params);
        return r.Rows.empty() ? 0 : r.Rows[0][0].AsInteger();
    }

    void BeginWrite() override
    {
        Execute("BEGIN", {});
        inTransaction_ = true;
        try {
            Execute("SELECT pg_advisory_xact_lock(" + std::to_string(WriterLockKey) + ")", {});
        } catch (...) {
            Rollback();
            throw;
        }
    }
    void Commit() override
    {
        Execute("COMMIT", {});
        inTransaction_ = false;
    }
    void Rollback() override
    {
        if (conn_ && PQtransactionStatus(conn_) != PQTRANS_IDLE)
            PQclear(PQexec(conn_, "ROLLBACK"));
        inTransaction_ = false;
    }

    bool TableExists(const std::string& table) override
    {
        const DbResult r = Query("SELECT table_name FROM information_schema.tables WHERE lower(table_name) = "
                                 "lower(:Name) AND table_schema = current_schema()",
                                 {{"Name", table}});
        return !r.Rows.empty();
    }

    std::string AutoIncrementKeyType() const override { return "SERIAL PRIMARY KEY"; }

    void RebuildIndexes(const std::string& table) override
    {
        std::string quoted;
        for (char c : table)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        Execute("REINDEX TABLE \"" + quoted + "\"", {});
    }

    // The marks are shared session advisory locks: the server drops them
    // when the connection ends, also when its program dies. A connection made
    // anew (after a server restart) takes its marks again.
    void HoldLiveMark(long long mark) override
    {
        Execute(LockMarkStatement(mark), {});
        liveMarks_.insert(mark);
    }
    void ReleaseLiveMark(long long mark) override
    {
        if (liveMarks_.erase(mark) && Connected())
            PQclear(PQexec(conn_, ("SELECT pg_advisory_unlock_shared(" + std::to_string(LiveMarkClass) + ", " +
                                   std::to_string(mark) + ")")
                                      .c_str()));
    }
    bool LiveMarkHeldElsewhere(long long mark) override
    {
        try {
            return !Query("SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND database = (SELECT oid FROM "
                          "pg_database WHERE datname = current_database()) AND classid = " +
                              std::to_string(LiveMarkClass) + " AND objid = " + std::to_string(mark) +
                              " AND objsubid = 2 AND granted AND pid <> pg_backend_pid()",
                          {})
                        .Rows.empty();
        } catch (const vcl::EDatabaseError&) {
            return true;
        }
    }

private:
    static std::string LockMarkStatement(long long mark)
    {
        return "SELECT pg_advisory_lock_shared(" + std::to_string(LiveMarkClass) + ", " + std::to_string(mark) + ")";
    }

    std::string CannotConnect() const { return "Cannot connect to the database server " + Database::ShownLocation(uri_); }
    std::string ConnectionLost() const
    {
        return "The connection to the database server " + Database::ShownLocation(uri_) +
               " was lost; please make sure that the server is running, then try again.";
    }

    // A new connection in place of the old one; throws the reason in one sentence.
    void Connect()
    {
        PQfinish(conn_);
        const char* keys[] = {"connect_timeout", "dbname", nullptr};
        const char* values[] = {ConnectTimeoutSeconds, uri_.c_str(), nullptr};
        conn_ = PQconnectdbParams(keys, values, 1);
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            // A server that answered says why it refused ("FATAL:  reason");
            // anything else means no server answered, unless it asked for a
            // password that libpq did not have.
            const std::string message = conn_ ? PQerrorMessage(conn_) : "";
            const size_t fatal = message.find("FATAL:");
            const std::string reason =
                fatal == std::string::npos ? std::string() : WithoutPasswordOf(FirstLine(message.substr(fatal + 6)), uri_);
            if (conn_ && PQconnectionNeedsPassword(conn_))
                throw EDatabasePasswordRefused("The database server " + Database::ShownLocation(uri_) +
                                               " asks for a password that this computer does not have: neither the "
                                               "address nor the password file " +
                                               ServerPasswordFileOf(uri_) + " holds one for it.");
            if (conn_ && PQconnectionUsedPassword(conn_) && fatal != std::string::npos &&
                message.find("password authentication failed", fatal) != std::string::npos)
                throw EDatabasePasswordRefused(
                    "The database server " + Database::ShownLocation(uri_) + " refused the password " +
                    (Database::ShownLocation(uri_) != uri_ ? std::string("given in the address")
                                                           : "of the password file " + ServerPasswordFileOf(uri_)) +
                    (reason.empty() ? "" : " (" + reason + ")") + ".");
            if (fatal != std::string::npos)
                throw vcl::EDatabaseError(CannotConnect() + ", which refused the connection" +
                                          (reason.empty() ? "" : " (" + reason + ")") +
                                          "; please check the database setting.");
            throw vcl::EDatabaseError(CannotConnect() +
                                      "; please make sure that the server is running and that this computer can "
                                      "reach it, then try again.");
        }
        PQsetClientEncoding(conn_, "UTF8");
        std::vector<std::string> settings = {"SET client_min_messages = warning", "SET DateStyle = ISO, YMD"};
        for (const long long mark : liveMarks_)
            settings.push_back(LockMarkStatement(mark));
        for (const std::string& setting : settings) {
            PGresult* res = PQexec(conn_, setting.c_str());
            const bool done = res && (PQresultStatus(res) == PGRES_COMMAND_OK || PQresultStatus(res) == PGRES_TUPLES_OK);
            PQclear(res);
            if (!done)
                throw vcl::EDatabaseError(ConnectionLost());
        }
    }

private:
    bool Connected() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

    PGresult* Run(const std::string& sql, const DbParams& params)
    {
        std::vector<std::string> names;
        const std::string text = NumberNamedParameters(sql, names);
        std::vector<std::string> values(names.size());
        std::vector<const char*> pointers(names.size(), nullptr);
        for (size_t n = 0; n < names.size(); ++n) {
            for (const auto& [name, value] : params) {
                if (name.size() != names[n].size() || strcasecmp(name.c_str(), names[n].c_str()) != 0)
                    continue;
                if (!value.IsNull()) {
                    values[n] = value.IsBoolean() ? (value.AsBoolean() ? "true" : "false") : value.AsString();
                    pointers[n] = values[n].c_str();
                }
                break;
            }
        }
        const auto send = [&] {
            return PQexecParams(conn_, text.c_str(), static_cast<int>(names.size()), nullptr, pointers.data(),
                                nullptr, nullptr, 0);
        };
        // A transaction does not outlive its connection.
        if (!Connected()) {
            if (inTransaction_)
                throw vcl::EDatabaseError(ConnectionLost());
            Connect();
        }
        PGresult* res = send();
        if (!Connected()) {
            PQclear(res);
            if (inTransaction_ || !ChangesNothing(sql))
                throw vcl::EDatabaseError(ConnectionLost());
            Connect();
            res = send();
            if (!Connected()) {
                PQclear(res);
                throw vcl::EDatabaseError(ConnectionLost());
            }
        }
        const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return res;
        const std::string state = res && PQresultErrorField(res, PG_DIAG_SQLSTATE)
                                      ? PQresultErrorField(res, PG_DIAG_SQLSTATE)
                                      : "";
        const std::string msg = Trimmed(res ? PQresultErrorMessage(res) : PQerrorMessage(conn_));
        PQclear(res);
        if (state == "23505")
            throw EDatabaseKeyViolation("Key violation.\n" + msg);
        if (state == "42703")
            throw vcl::EDatabaseError("Invalid field name.\n" + msg);
        if (state == "42P01")
            throw vcl::EDatabaseError("Table does not exist.\n" + msg);
        throw vcl::EDatabaseError(msg);
    }

    std::string uri_;
    PGconn* conn_ = nullptr;
    std::set<long long> liveMarks_; // held by this connection
};

} // namespace

std::unique_ptr<Database> OpenPostgresDatabase(const std::string& uri)
{
    return std::make_unique<PostgresDatabase>(uri);
}

} // namespace platform
