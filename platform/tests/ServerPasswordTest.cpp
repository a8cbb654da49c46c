// A server's password goes into the password file libpq reads, readable by
// its user alone, and the setting keeps the address without it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/Database.h"
#include "platform/FileNames.h"
#include "platform/ServerPassword.h"
#include "platform/tests/PostgresServerEnvironment.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/TestHome.h"

namespace {

// Keeps the permission, set-id and sticky bits and drops the file-type bits; gives 0 when stat
// fails, so a missing file never compares equal to 0600.
unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// Each address keeps everything but its password. With host=/run/pg, a line for the socket folder
// and one for localhost are written. The percent-decoded password a:b\c is written as a\:b\\c. Two
// hosts give one line each. Parts the address leaves out become '*'.
TEST(ServerPassword, IsStoredAsTheFirstEntryForWhatTheAddressNames)
{
    const struct {
        const char* location;
        const char* kept;
        const char* lines;
    } cases[] = {
        {"postgresql://nobody:S3cret!pw@/practice?host=/run/pg&port=5433", "postgresql://nobody@/practice?host=/run/pg&port=5433",
         "/run/pg:5433:practice:nobody:S3cret!pw\nlocalhost:5433:practice:nobody:S3cret!pw\n"},
        {"postgresql://db.example:5432/practice?user=anne&password=a%3Ab%5Cc", "postgresql://db.example:5432/practice?user=anne",
         "db.example:5432:practice:anne:a\\:b\\\\c\n"},
        {"postgres://anne:pw@one:5432,two:5433/practice", "postgres://anne@one:5432,two:5433/practice",
         "one:5432:practice:anne:pw\ntwo:5433:practice:anne:pw\n"},
        // What the address leaves to libpq matches whatever libpq takes for it.
        {"postgresql://:pw@/", "postgresql://@/", "*:*:*:*:pw\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        // A fresh home for each case, so each .pgpass starts absent and ends with only that case's
        // lines.
        TestHome home;
        EXPECT_EQ(platform::StoreServerPassword(c.location), c.kept);
        EXPECT_EQ(platform::ServerPasswordFileOf(c.location), home.Root() + "/.pgpass");
        EXPECT_EQ(ReadWholeFile(home.Root() + "/.pgpass"), c.lines);
        EXPECT_EQ(ModeOf(home.Root() + "/.pgpass"), 0600u);
    }
}

// An entry for the same host, port, database and user is dropped and the new one is put first;
// comments and other entries stay in order, and the file's 0644 mode is narrowed to 0600.
TEST(ServerPassword, ReplacesItsOwnEntryKeepsEveryOtherLineAndMakesTheFilePrivate)
{
    TestHome home;
    const std::string file = home.Root() + "/.pgpass";
    // The last line has no newline; the expected text shows one added to it when the file is
    // rewritten.
    WriteWholeFile(file, "# the practice's servers\n*:*:*:*:fallback\ndb:5432:practice:anne:old\nother:*:x:y:z");
    ::chmod(file.c_str(), 0644);
    EXPECT_EQ(platform::StoreServerPassword("postgresql://anne:new@db:5432/practice"),
              "postgresql://anne@db:5432/practice");
    // First, so that libpq takes it before the catch-all line.
    EXPECT_EQ(ReadWholeFile(file),
              "db:5432:practice:anne:new\n# the practice's servers\n*:*:*:*:fallback\nother:*:x:y:z\n");
    EXPECT_EQ(ModeOf(file), 0600u);

    // An address without a password writes nothing.
    for (const char* location : {"postgresql://anne@db:5432/practice", "/home/anne/db/"})
        EXPECT_EQ(platform::StoreServerPassword(location), location);
    // The content is unchanged from the check above, so the calls without a password neither
    // rewrote nor reordered the file.
    EXPECT_EQ(ReadWholeFile(file),
              "db:5432:practice:anne:new\n# the practice's servers\n*:*:*:*:fallback\nother:*:x:y:z\n");
}

TEST(ServerPassword, GoesToTheFileLibpqIsToldToRead)
{
    TestHome home;
    {
        ScopedEnv named("PGPASSFILE", home.Root() + "/named");
        EXPECT_EQ(platform::StoreServerPassword("postgresql://anne:pw@db/practice"), "postgresql://anne@db/practice");
        // No port in the address, so the port field is written as '*'.
        EXPECT_EQ(ReadWholeFile(home.Root() + "/named"), "db:*:practice:anne:pw\n");
        const std::string location = "postgresql://anne:pw@db/practice?passfile=" + home.Root() + "/given";
        // PGPASSFILE is still set here, so the address's own passfile parameter takes precedence
        // over it.
        EXPECT_EQ(platform::ServerPasswordFileOf(location), home.Root() + "/given");
        platform::StoreServerPassword(location);
        EXPECT_EQ(ReadWholeFile(home.Root() + "/given"), "db:*:practice:anne:pw\n");
    }
    // Neither store touched the default file.
    EXPECT_FALSE(platform::IsRegularFile(home.Root() + "/.pgpass"));
}

TEST(ServerPassword, AFileThatCannotBeWrittenIsNamedAndLeftAsItWas)
{
    TestHome home;
    // The folder does not exist, so opening the file fails.
    ScopedEnv named("PGPASSFILE", home.Root() + "/missing/folder/pgpass");
    try {
        platform::StoreServerPassword("postgresql://anne:pw@db/practice");
        FAIL() << "stored nowhere";
    } catch (const vcl::Exception& e) {
        // rfind from position 0 checks that the message starts with the file's path and two
        // spaces.
        EXPECT_EQ(e.Message().rfind("The password could not be kept in " + home.Root() + "/missing/folder/pgpass.  ", 0),
                  0u)
            << e.Message();
        // The password must not leak into the message.
        EXPECT_EQ(e.Message().find("pw\""), std::string::npos) << e.Message();
    }
}

TEST(ServerPassword, AServerThatAsksForThePasswordGetsItFromTheFile)
{
    // The test is skipped unless a server can be used.
    REQUIRE_POSTGRES_SERVER();
    PostgresServer& server = PostgresServer::Shared();
    const std::string database = server.NewDatabase();
    const std::string role = server.AddPasswordRole("S3cret!pw", database);
    ASSERT_FALSE(role.empty());
    TestHome home;
    // The shared server's address names its socket folder and "user=vld": the role's own.
    const std::string withPassword = database.substr(0, database.find("&user=")) + "&user=" + role + "&password=S3cret!pw";
    const std::string kept = platform::Database::ShownLocation(withPassword);
    // Opening without a stored password must fail, which shows that the role really needs one.
    EXPECT_THROW(platform::Database::Open(kept), vcl::EDatabaseError) << "the server asks for no password";

    EXPECT_EQ(platform::StoreServerPassword(withPassword), kept);
    auto db = platform::Database::Open(kept);
    // The session runs as the role, so the password from the file was the one used.
    EXPECT_EQ(db->Query("SELECT current_user").Rows[0][0].AsString(), role);
}

// What the password file keeps for an address: the entry a store of that
// address writes, whatever else the file holds.
TEST(ServerPassword, TheKeptPasswordIsTheOneOfTheAddresssOwnEntry)
{
    TestHome home;
    const std::string file = home.Root() + "/.pgpass";
    const std::string location = "postgresql://anne:typed@db:5432/practice";
    // ServerPasswordOf reads the address itself and gives an empty string when the address has
    // none.
    EXPECT_EQ(platform::ServerPasswordOf(location), "typed");
    EXPECT_EQ(platform::ServerPasswordOf("postgresql://anne@db:5432/practice"), "");
    EXPECT_FALSE(platform::KeptServerPassword(location).has_value());
    WriteWholeFile(file, "*:*:*:*:fallback\ndb:5432:other:anne:x\n");
    // Neither a catch-all line nor an entry for another database counts as the address's entry.
    EXPECT_FALSE(platform::KeptServerPassword(location).has_value()) << "a catch-all line is no entry of its own";
    platform::StoreServerPassword("postgresql://anne:a%3Ab%5Cc@db:5432/practice");
    // The escaped entry reads back with its escapes removed.
    EXPECT_EQ(platform::KeptServerPassword(location), std::optional<std::string>("a:b\\c"));
    // The lookup matches on host, port, database and user, so the address without a password finds
    // the same entry.
    EXPECT_EQ(platform::KeptServerPassword("postgresql://anne@db:5432/practice"),
              std::optional<std::string>("a:b\\c"));
    EXPECT_FALSE(platform::KeptServerPassword("/home/anne/db/").has_value());
}
