#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utility>

#include "platform/Database.h"
#include "platform/tests/KilledChild.h"
#include "platform/tests/PostgresServerEnvironment.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/Unwritable.h"

using platform::Database;
using platform::DatabaseEngine;
using platform::DbValue;

static ::testing::Environment* const postgresEnvironment =
    ::testing::AddGlobalTestEnvironment(new PostgresServerEnvironment);

TEST(NumberNamedParameters, NamesBecomeNumberedOutsideQuotesAndCasts)
{
    struct Case {
        const char* sql;
        const char* expected;
        std::vector<std::string> names;
    } cases[] = {
        {"SELECT * FROM Patient WHERE ThisKey = :ThisKey", "SELECT * FROM Patient WHERE ThisKey = $1", {"ThisKey"}},
        {"INSERT INTO Storage (Type1, Text) VALUES (:Type1, :Text)",
         "INSERT INTO Storage (Type1, Text) VALUES ($1, $2)", {"Type1", "Text"}},
        {"UPDATE t SET a = :A WHERE b = :a", "UPDATE t SET a = $1 WHERE b = $1", {"A"}},
        {"DELETE FROM Patient WHERE ID = 'Auto :Number' AND x = :X", "DELETE FROM Patient WHERE ID = 'Auto :Number' AND x = $1", {"X"}},
        {"SELECT 'it''s :no', \":col\", a::text FROM t", "SELECT 'it''s :no', \":col\", a::text FROM t", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        EXPECT_EQ(platform::NumberNamedParameters(c.sql, names), c.expected) << c.sql;
        EXPECT_EQ(names, c.names) << c.sql;
    }
}

class DatabaseEngineTest : public ::testing::TestWithParam<DatabaseEngine> {
protected:
    void SetUp() override
    {
        if (GetParam() == DatabaseEngine::PostgreSQL) {
            REQUIRE_POSTGRES_SERVER();
            location_ = PostgresServer::Shared().NewDatabase();
        } else {
            location_ = folder_.Root() + "/test.sqlite";
        }
        db_ = Database::Open(location_);
        db_->Execute("CREATE TABLE Item (ThisKey " + db_->AutoIncrementKeyType() +
                     ", ID varchar(20), Born DATE, Flag BOOLEAN, Memo TEXT)");
        db_->Execute("CREATE UNIQUE INDEX ItemID ON Item (LOWER(ID)) WHERE ID <> 'Auto Number'");
    }

    TempFolder folder_{"/tmp", "vld-db-test-"};
    std::string location_;
    std::unique_ptr<Database> db_;
};

TEST_P(DatabaseEngineTest, ValuesRoundTripThroughNamedParameters)
{
    const long long key = db_->InsertReturningKey(
        "INSERT INTO Item (ID, Born, Flag, Memo) VALUES (:ID, :Born, :Flag, :Memo)",
        {{"ID", "Zoë"}, {"Born", "2021-05-24"}, {"Flag", false}, {"Memo", DbValue()}}, "ThisKey");
    EXPECT_GT(key, 0);
    const auto r = db_->Query("SELECT * FROM Item WHERE ThisKey = :ThisKey", {{"ThisKey", key}});
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Value(0, "id").AsString(), "Zoë");
    EXPECT_EQ(r.Value(0, "BORN").AsString(), "2021-05-24");
    EXPECT_FALSE(r.Value(0, "Flag").AsBoolean());
    EXPECT_TRUE(r.Value(0, "Memo").IsNull());
    EXPECT_EQ(r.Value(0, "ThisKey").AsInteger(), key);
    EXPECT_EQ(db_->Execute("UPDATE Item SET Flag = :Flag WHERE ID = :ID", {{"Flag", true}, {"ID", "nobody"}}), 0);
    EXPECT_EQ(db_->Execute("UPDATE Item SET Flag = :Flag WHERE ID = :ID", {{"Flag", true}, {"ID", "Zoë"}}), 1);
}

TEST_P(DatabaseEngineTest, EngineErrorsCarryTheTextsCallersLookFor)
{
    db_->Execute("INSERT INTO Item (ID) VALUES (:ID)", {{"ID", "AB1"}});
    // Placeholders may repeat; a real ID may not, whatever its case.
    db_->Execute("INSERT INTO Item (ID) VALUES ('Auto Number')");
    db_->Execute("INSERT INTO Item (ID) VALUES ('Auto Number')");
    try {
        db_->Execute("INSERT INTO Item (ID) VALUES (:ID)", {{"ID", "ab1"}});
        FAIL() << "a second ab1 was taken";
    } catch (const platform::EDatabaseKeyViolation& e) {
        EXPECT_NE(e.Message().find("Key violation."), std::string::npos);
    }
    try {
        db_->Query("SELECT Missing FROM Item");
        FAIL();
    } catch (const vcl::EDatabaseError& e) {
        EXPECT_NE(e.Message().find("Invalid field name"), std::string::npos) << e.Message();
    }
    try {
        db_->Query("SELECT * FROM NoTable");
        FAIL();
    } catch (const vcl::EDatabaseError& e) {
        EXPECT_NE(e.Message().find("Table does not exist."), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(db_->TableExists("item"));
    EXPECT_FALSE(db_->TableExists("NoTable"));
}

TEST_P(DatabaseEngineTest, AFailedWriteTransactionLeavesNothing)
{
    EXPECT_THROW(platform::RunWriteTransaction(*db_,
                                               [&] {
                                                   db_->Execute("INSERT INTO Item (ID) VALUES ('X1')");
                                                   db_->Execute("INSERT INTO Item (ID) VALUES ('x1')");
                                               }),
                 platform::EDatabaseKeyViolation);
    EXPECT_FALSE(db_->InTransaction());
    EXPECT_TRUE(db_->Query("SELECT * FROM Item").Rows.empty());
    platform::RunWriteTransaction(*db_, [&] { db_->Execute("INSERT INTO Item (ID) VALUES ('X1')"); });
    EXPECT_EQ(db_->Query("SELECT * FROM Item").Rows.size(), 1u);
}

namespace {

// Waits for a condition that another process brings about.
bool Eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 3000 && !condition(); ++i)
        ::usleep(10000);
    return condition();
}

} // namespace

TEST_P(DatabaseEngineTest, ALiveMarkIsSeenElsewhereUntilItsHolderReleasesItEndsOrDies)
{
    // Nobody has held a mark yet.
    EXPECT_FALSE(db_->LiveMarkHeldElsewhere(7));
    db_->HoldLiveMark(7);
    platform::RunWriteTransaction(*db_, [&] { db_->HoldLiveMark(8); });
    EXPECT_FALSE(db_->LiveMarkHeldElsewhere(7)) << "the holder's own mark";

    // Another connection, also one of this program, sees both; marks are
    // shared, so it may hold the same one.
    auto other = Database::Open(location_);
    EXPECT_TRUE(other->LiveMarkHeldElsewhere(7));
    EXPECT_TRUE(other->LiveMarkHeldElsewhere(8));
    EXPECT_FALSE(other->LiveMarkHeldElsewhere(9));
    other->HoldLiveMark(8);
    db_->ReleaseLiveMark(7);
    EXPECT_FALSE(other->LiveMarkHeldElsewhere(7));
    EXPECT_TRUE(db_->LiveMarkHeldElsewhere(8));
    other.reset();
    EXPECT_FALSE(Database::Open(location_)->LiveMarkHeldElsewhere(7));
    EXPECT_TRUE(Database::Open(location_)->LiveMarkHeldElsewhere(8)) << "still held by its first holder";
    db_.reset();
    EXPECT_FALSE(Database::Open(location_)->LiveMarkHeldElsewhere(8)) << "its holder ended";

    // A program killed while it holds a mark leaves nothing held.
    const std::string location = location_;
    KilledChild child([&] {
        auto held = Database::Open(location);
        held->HoldLiveMark(9);
        KilledChild::Stop();
    });
    ASSERT_TRUE(child.Stopped());
    auto watcher = Database::Open(location_);
    EXPECT_TRUE(watcher->LiveMarkHeldElsewhere(9));
    child.Kill();
    EXPECT_TRUE(Eventually([&] { return !watcher->LiveMarkHeldElsewhere(9); }));
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseEngineTest,
                         ::testing::Values(DatabaseEngine::SQLite, DatabaseEngine::PostgreSQL),
                         [](const auto& info) {
                             return info.param == DatabaseEngine::SQLite ? std::string("SQLite")
                                                                         : std::string("PostgreSQL");
                         });

TEST(DatabaseLocation, IsShownWithoutItsPassword)
{
    const struct {
        const char* location;
        const char* shown;
    } cases[] = {
        {"/data/VLD Data/", "/data/VLD Data/"},
        {"postgresql://vld@db.example.org/patients", "postgresql://vld@db.example.org/patients"},
        {"postgresql://vld:s3cret@db.example.org:5432/patients", "postgresql://vld@db.example.org:5432/patients"},
        {"postgres://vld:s3cret@host/db?sslmode=require&password=s3cret2",
         "postgres://vld@host/db?sslmode=require"},
        {"postgresql:///patients?host=/run/pg&password=s3cret&user=vld", "postgresql:///patients?host=/run/pg&user=vld"},
        {"postgresql://host/db?pass%77ord=s3cret", "postgresql://host/db"},
        // Left unencoded, "/", "@", "?" and "&" still do not show the password.
        {"postgresql://vld:s3/cr@et@host/db", "postgresql://vld@host/db"},
        {"postgresql://vld:s3?cret@host/db", "postgresql://vld@host/db"},
        {"postgresql://host/db?password=s3&cret&user=vld", "postgresql://host/db?user=vld"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Database::ShownLocation(c.location), c.shown) << c.location;
}

// The password ranges of a text, shown as the text with each one's bytes as "*".
TEST(DatabaseLocation, ThePasswordIsFoundAlsoWhileTheAddressIsTyped)
{
    const struct {
        const char* text;
        const char* hidden;
    } cases[] = {
        {"/data/VLD Data/", "/data/VLD Data/"},
        {"postgresql://vld@db/patients", "postgresql://vld@db/patients"},
        {"postgresql://vld:s3cret@db:5432/patients", "postgresql://vld:******@db:5432/patients"},
        {"postgres://h/db?sslmode=require&password=s3&cret", "postgres://h/db?sslmode=require&password=**&****"},
        {"postgresql://vld:s3/cr@et@host/db", "postgresql://vld:********@host/db"},
        // Typed so far: a "user:" with what may be its password, before the "@" comes.
        {"postgresql://vld:", "postgresql://vld:"},
        {"postgresql://vld:s3c", "postgresql://vld:***"},
        {"postgresql://vld:s3cret@", "postgresql://vld:******@"},
        // A port, once the address goes on.
        {"postgresql://db:5432/", "postgresql://db:5432/"},
        {"postgresql://[::1]", "postgresql://[::1]"},
        {"postgresql://[::1]:54", "postgresql://[::1]:**"},
    };
    for (const auto& c : cases) {
        std::string hidden = c.text;
        for (const auto& [first, last] : Database::PasswordRanges(c.text))
            hidden.replace(first, last - first, last - first, '*');
        EXPECT_EQ(hidden, c.hidden) << c.text;
    }
}

TEST(DatabaseLocation, AServerThatCannotBeReachedIsReportedWithoutThePassword)
{
    const char* const locations[] = {
        "postgresql://vld:s3cret@[::1/patients",                 // the address quoted whole
        "postgresql://vld:s3cret@host:port/patients",            // a part of it quoted
        "postgresql://vld:s3%zzcret@localhost/patients",         // the password's own bad encoding
        "postgresql:///patients?host=/nonexistent&password=s3cret", // no server there
    };
    for (const char* location : locations) {
        try {
            Database::Open(location);
            ADD_FAILURE() << location << " opened";
        } catch (const vcl::EDatabaseError& e) {
            EXPECT_EQ(e.Message().find("s3"), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().rfind("Cannot connect to the database server", 0), 0u) << e.Message();
        }
    }
}

namespace {

// A database file of a few pages: a table with rows and an index.
void MakeDatabaseFile(const std::string& file)
{
    auto db = Database::Open(file);
    db->Execute("CREATE TABLE Item (ThisKey " + db->AutoIncrementKeyType() + ", Name TEXT)");
    db->Execute("CREATE INDEX ItemName ON Item (Name)");
    platform::RunWriteTransaction(*db, [&] {
        for (int i = 0; i < 300; ++i)
            db->Execute("INSERT INTO Item (Name) VALUES (:Name)", {{"Name", "name " + std::to_string(i) + " and more"}});
    });
}

} // namespace

TEST(SqliteDatabase, ANewFileHasTheRightsTheUmaskGivesNewFiles)
{
    // A practice shares its database folder through a group and a umask of
    // 002: the file one workstation makes is writable by the others.
    TempFolder folder("/tmp", "vld-db-rights-");
    for (const auto& [mask, rights] : {std::pair<mode_t, mode_t>{002, 0664}, {022, 0644}, {077, 0600}}) {
        SCOPED_TRACE(mask);
        const std::string file = folder.Root() + "/made-" + std::to_string(mask) + ".sqlite";
        const mode_t saved = ::umask(mask);
        MakeDatabaseFile(file);
        ::umask(saved);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, rights);
        // An existing file keeps the rights it has.
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        Database::Open(file)->Execute("INSERT INTO Item (Name) VALUES ('one more')");
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

TEST(SqliteDatabase, ADamagedFileIsNamedLeftAsItIsAndNeverWritten)
{
    TempFolder folder("/tmp", "vld-db-damaged-");
    const std::string file = folder.Root() + "/CXDB.sqlite";
    MakeDatabaseFile(file);
    const std::string sound = ReadWholeFile(file);
    const struct {
        const char* damage;
        std::string bytes;
    } cases[] = {
        {"not a database at all", "This is a letter, not a database.\n"},
        // The index's page overwritten: the header still reads as a database.
        {"a page garbled", sound.substr(0, 4 * 4096) + std::string(64, '\0') + sound.substr(4 * 4096 + 64)},
        {"cut short", sound.substr(0, 3 * 4096 + 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        WriteWholeFile(file, c.bytes);
        try {
            auto db = Database::Open(file);
            db->BeginWrite();
            db->Execute("INSERT INTO Item (Name) VALUES ('x')");
            db->Commit();
            ADD_FAILURE() << "the damaged file was taken";
        } catch (const platform::EDatabaseDamaged& e) {
            EXPECT_EQ(e.Message(), "The database file " + file +
                                       " is damaged and was left as it is.  Please restore it from a backup.");
        }
        EXPECT_EQ(ReadWholeFile(file), c.bytes) << "the file was written";
        EXPECT_EQ(FolderEntryNames(folder.Root()), std::vector<std::string>{"CXDB.sqlite"});
    }
    // A sound file opens as before.
    WriteWholeFile(file, sound);
    EXPECT_EQ(Database::Open(file)->Query("SELECT COUNT(*) FROM Item").Rows[0][0].AsInteger(), 300);
}

// A folder where the engine keeps its journal, write-ahead log or shared
// memory beside the database is named, with what to do; the database file
// is left as it is, and opens again once the folder is moved away.
TEST(SqliteDatabase, AFolderWhereTheEngineKeepsItsOwnFileIsNamedWithWhatToDo)
{
    TempFolder folder("/tmp", "vld-db-side-folder-");
    const std::string file = folder.Root() + "/CXDB.sqlite";
    MakeDatabaseFile(file);
    const std::string sound = ReadWholeFile(file);
    for (const std::string suffix : {"-journal", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        ASSERT_EQ(::mkdir((file + suffix).c_str(), 0777), 0);
        try {
            Database::Open(file)->Query("SELECT COUNT(*) FROM Item");
            ADD_FAILURE() << "the database opened";
        } catch (const vcl::EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "The database file " + file + " cannot be used while the folder " + file + suffix +
                                       " is beside it: the database keeps a file of its own under that name.  Please "
                                       "move that folder out of the database's folder.");
        }
        EXPECT_EQ(ReadWholeFile(file), sound);
        ASSERT_EQ(::rmdir((file + suffix).c_str()), 0);
        EXPECT_EQ(Database::Open(file)->Query("SELECT COUNT(*) FROM Item").Rows[0][0].AsInteger(), 300);
    }
}

TEST(SqliteDatabase, AFileThisUserMayNotWriteIsNamedWithWhatToDo)
{
    TempFolder folder("/tmp", "vld-db-readonly-");
    const std::string file = folder.Root() + "/CXDB.sqlite";
    MakeDatabaseFile(file);
    const std::string expected = "The database file " + file +
                                 " cannot be written: this user may not change it or its folder " + folder.Root() +
                                 "/.  Please ask the administrator to allow this user to change both, or choose "
                                 "another database on the Config page.";
    // The file itself, or the folder where its journal goes.
    for (const std::string& locked : {file, folder.Root()}) {
        SCOPED_TRACE(locked);
        const std::string before = ReadWholeFile(file);
        Unwritable unwritable(locked);
        if (!unwritable.Works())
            GTEST_SKIP() << "this user cannot make " << locked << " unwritable";
        auto db = Database::Open(file);
        EXPECT_EQ(db->Query("SELECT COUNT(*) FROM Item").Rows[0][0].AsInteger(), 300) << "reading works";
        try {
            platform::RunWriteTransaction(*db, [&] { db->Execute("INSERT INTO Item (Name) VALUES ('x')"); });
            ADD_FAILURE() << "the write went through";
        } catch (const platform::EDatabaseReadOnly& e) {
            EXPECT_EQ(e.Message(), expected);
        }
        EXPECT_EQ(ReadWholeFile(file), before);
    }
}

namespace {

// A message a person reads: one line, no engine text indented with tabs, the
// password nowhere, the server named as it may be shown.
void ExpectPlainServerMessage(const std::string& message, const std::string& uri)
{
    EXPECT_EQ(message.find_first_of("\t\r\n"), std::string::npos) << message;
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
    EXPECT_NE(message.find("database server " + Database::ShownLocation(uri)), std::string::npos) << message;
    EXPECT_EQ(message.back(), '.') << message;
}

} // namespace

TEST(PostgresDatabase, AfterTheServerRestartsTheNextStatementConnectsAnew)
{
    PostgresServer server; // its own, since it is stopped
    if (!server.Running())
        GTEST_SKIP() << "PostgreSQL server binaries are not available";
    const std::string uri = server.NewDatabase() + "&password=s3cret"; // the server trusts anyone
    auto db = Database::Open(uri);
    db->Execute("CREATE TABLE Item (ThisKey " + db->AutoIncrementKeyType() + ", Name TEXT)");
    platform::RunWriteTransaction(*db, [&] { db->Execute("INSERT INTO Item (Name) VALUES ('before')"); });

    ASSERT_TRUE(server.Stop());
    // Reads and writes fail while it is down, each in one plain sentence.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            db->Query("SELECT * FROM Item");
            ADD_FAILURE() << "a query without a server";
        } catch (const vcl::EDatabaseError& e) {
            ExpectPlainServerMessage(e.Message(), uri);
            EXPECT_EQ(e.Message().rfind("Cannot connect to the database server ", 0), 0u) << e.Message();
        }
        try {
            platform::RunWriteTransaction(*db, [&] { db->Execute("INSERT INTO Item (Name) VALUES ('down')"); });
            ADD_FAILURE() << "a write without a server";
        } catch (const vcl::EDatabaseError& e) {
            ExpectPlainServerMessage(e.Message(), uri);
        }
        EXPECT_FALSE(db->InTransaction());
    }

    // Back again: the same connection object reads and writes.
    ASSERT_TRUE(server.Start());
    platform::RunWriteTransaction(*db, [&] { db->Execute("INSERT INTO Item (Name) VALUES ('after')"); });
    const auto rows = db->Query("SELECT Name FROM Item ORDER BY ThisKey");
    ASSERT_EQ(rows.Rows.size(), 2u);
    EXPECT_EQ(rows.Rows[1][0].AsString(), "after");

    // Restarted while idle: the next statement, a read or a write, just works,
    // and the connection holds its live marks again.
    db->HoldLiveMark(5);
    ASSERT_TRUE(server.Stop());
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM Item").Rows[0][0].AsInteger(), 2);
    EXPECT_TRUE(Database::Open(uri)->LiveMarkHeldElsewhere(5));
    ASSERT_TRUE(server.Stop());
    ASSERT_TRUE(server.Start());
    platform::RunWriteTransaction(*db, [&] { db->Execute("INSERT INTO Item (Name) VALUES ('again')"); });

    // Lost in the middle of a write: nothing of it is kept, and it says so.
    try {
        platform::RunWriteTransaction(*db, [&] {
            db->Execute("INSERT INTO Item (Name) VALUES ('lost')");
            ASSERT_TRUE(server.Stop());
            db->Execute("INSERT INTO Item (Name) VALUES ('lost too')");
        });
        ADD_FAILURE() << "a write over a lost connection";
    } catch (const vcl::EDatabaseError& e) {
        ExpectPlainServerMessage(e.Message(), uri);
        EXPECT_EQ(e.Message(), "The connection to the database server " + Database::ShownLocation(uri) +
                                   " was lost; please make sure that the server is running, then try again.");
    }
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM Item").Rows[0][0].AsInteger(), 3);
}

TEST(PostgresDatabase, ARefusedConnectionSaysWhyInOneSentence)
{
    REQUIRE_POSTGRES_SERVER();
    const std::string uri = PostgresServer::Shared().NewDatabase() + "_missing&password=s3cret";
    try {
        Database::Open(uri);
        ADD_FAILURE() << "a database that does not exist was opened";
    } catch (const vcl::EDatabaseError& e) {
        ExpectPlainServerMessage(e.Message(), uri);
        EXPECT_NE(e.Message().find(", which refused the connection ("), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("does not exist"), std::string::npos) << e.Message();
    }
}

// A server that asks for a password is told apart from one that is down:
// with none at hand, or a wrong one from the address or from the password
// file, the message says so, names the address without the password and
// the password file; the right one from the file connects.
TEST(PostgresDatabase, APasswordTheServerAsksForIsToldApartFromAServerThatIsDown)
{
    REQUIRE_POSTGRES_SERVER();
    TempFolder home("/tmp", "vld-pgpass-");
    const std::string file = home.Root() + "/pgpass";
    ScopedEnv passwords("PGPASSFILE", file);
    for (const char* method : {"md5", "scram-sha-256"}) {
        SCOPED_TRACE(method);
        const PostgresServer::PasswordRole server = PostgresServer::Shared().NewPasswordRole("s3cret-right", method);
        ASSERT_FALSE(server.role.empty());
        const std::string& role = server.role;
        const std::string& address = server.address;
        const std::string withWrong = server.With("s3cret-wrong");
        // The password file's line for the address: its socket folder, any port, its database and role.
        const std::string entry = address.substr(address.find("host=") + 5) + ":*:" +
                                  address.substr(address.find("@/") + 2, address.find('?') - address.find("@/") - 2) +
                                  ":" + role + ":";
        const std::string refusal = " (password authentication failed for user \"" + role + "\").";
        const struct {
            const char* name;
            std::string location;
            std::string fileLines; // the password file
            std::string message;   // "" when it connects
        } cases[] = {
            {"none at hand", address, "",
             "The database server " + address + " asks for a password that this computer does not have: neither "
             "the address nor the password file " + file + " holds one for it."},
            {"a wrong one in the address", withWrong, entry + "s3cret-right\n",
             "The database server " + address + " refused the password given in the address" + refusal},
            {"a wrong one in the file", address, entry + "s3cret-wrong\n",
             "The database server " + address + " refused the password of the password file " + file + refusal},
            {"the right one in the file", address, entry + "s3cret-right\n", ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            WriteWholeFile(file, c.fileLines);
            ::chmod(file.c_str(), 0600);
            try {
                auto db = Database::Open(c.location);
                EXPECT_EQ(c.message, "") << "connected";
                EXPECT_EQ(db->Query("SELECT current_user").Rows[0][0].AsString(), role);
            } catch (const platform::EDatabasePasswordRefused& e) {
                EXPECT_EQ(e.Message(), c.message);
                ExpectPlainServerMessage(e.Message(), c.location);
            }
        }
    }

    // A server that is not there is no question of a password.
    const std::string down = "postgresql://someone@/practice?host=" + home.Root();
    try {
        Database::Open(down);
        ADD_FAILURE() << "opened";
    } catch (const platform::EDatabasePasswordRefused& e) {
        ADD_FAILURE() << e.Message();
    } catch (const vcl::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Cannot connect to the database server " + down +
                                   "; please make sure that the server is running and that this computer can "
                                   "reach it, then try again.");
    }
}
