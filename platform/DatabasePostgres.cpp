// The PostgreSQL engine over libpq: named parameters become "$n", every value
// is sent as text and typed by the server; writers serialise on one
// transaction-level advisory lock, as SQLite's BEGIN IMMEDIATE does.
#include <libpq-fe.h>
#include <strings.h>

#include "Database.h"
#include "DatabaseEngines.h"

namespace platform {

namespace {

// The advisory lock key every writer of this layer takes ("VLDB").
constexpr long long WriterLockKey = 0x564c4442;

class PostgresDatabase : public Database {
public:
    explicit PostgresDatabase(const std::string& uri)
    {
        // A server that does not answer ends the attempt after a while; a
        // timeout the URI names itself takes precedence.
        const char* keys[] = {"connect_timeout", "dbname", nullptr};
        const char* values[] = {"15", uri.c_str(), nullptr};
        conn_ = PQconnectdbParams(keys, values, 1);
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            const std::string msg = conn_ ? PQerrorMessage(conn_) : "out of memory";
            PQfinish(conn_);
            conn_ = nullptr;
            // libpq quotes the URI, or the part of it that it cannot read.
            const std::string shown = WithoutPasswordOf(Trimmed(msg), uri);
            throw vcl::EDatabaseError("Cannot connect to the database server" + (shown.empty() ? "." : ": " + shown));
        }
        PQsetClientEncoding(conn_, "UTF8");
        Execute("SET client_min_messages = warning", {});
        Execute("SET DateStyle = ISO, YMD", {});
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
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE)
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

private:
    static std::string Trimmed(std::string s)
    {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
            s.pop_back();
        return s;
    }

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
        PGresult* res = PQexecParams(conn_, text.c_str(), static_cast<int>(names.size()), nullptr, pointers.data(),
                                     nullptr, nullptr, 0);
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

    PGconn* conn_ = nullptr;
};

} // namespace

std::unique_ptr<Database> OpenPostgresDatabase(const std::string& uri)
{
    return std::make_unique<PostgresDatabase>(uri);
}

} // namespace platform
