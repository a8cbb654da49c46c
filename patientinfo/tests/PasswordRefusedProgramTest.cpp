// The built vld on a database server whose password is changed while vld
// runs (the practice's administrator gives the role another password and
// restarts the server): whatever the person does first that needs the
// database says where the password came from and what to do; what is done
// after says briefly that the server still refuses it. No refusal is a bare
// box without advice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowTestSetup.h"
#include "Workstation.h"
#include "patientinfo/PatientDatabase.h"
#include "patientinfo/PatientRecord.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/ServerPassword.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/PostgresServerEnvironment.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/Unwritable.h"
#include "platform/tests/XDesktop.h"
#ifdef VLD_HAVE_CHANNEL_WRITER
#include "app3d/CommandChannel.h"
#endif

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    return lines;
}

// The test program's own view of the workstation's home, so that the 3D
// program's command channel (a per-user store, a per-user window lookup)
// reaches that vld.
struct AsTheWorkstationsUser {
    explicit AsTheWorkstationsUser(const std::string& home)
        : home_("HOME", home), data_("XDG_DATA_HOME", home + "/data"), config_("XDG_CONFIG_HOME", home + "/config"),
          state_("XDG_STATE_HOME", home + "/state"), runtime_("XDG_RUNTIME_DIR", home + "/runtime")
    {
        ::unsetenv("PGPASSFILE");
    }
    ScopedEnv home_, data_, config_, state_, runtime_;
};

} // namespace

TEST(PasswordRefusedProgram, TheFirstRefusalSaysWhereThePasswordCameFromAndWhatToDoLaterOnesAreShort)
{
    if (!xdesktop::Available())
        GTEST_SKIP() << "needs an X display with xdotool and xprop";
    windowtest::PrepareApplication();
    REQUIRE_POSTGRES_SERVER();
    PostgresServer& postgres = PostgresServer::Shared();
    const PostgresServer::PasswordRole server = postgres.NewPasswordRole("S3cret!pw");
    ASSERT_FALSE(server.role.empty());
    {
        PatientRecord fields;
        fields.Set("FName", "Ann");
        fields.Set("LName", "Lee");
        PatientDatabase::Open(server.With("S3cret!pw"))->SaveImportedPatient(0, "0003", fields);
    }
    // "CX.ini" names the server without its password, which is kept where
    // vld keeps it: the user's password file.
    Workstation station(server.address);
    const std::string pgpass = station.Home() + "/.pgpass";
    {
        const AsTheWorkstationsUser user(station.Home());
        ASSERT_EQ(platform::StoreServerPassword(server.With("S3cret!pw")), server.address);
    }
    ASSERT_TRUE(platform::IsRegularFile(pgpass));
    const std::string window = station.Start();
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(station.Boxes(), "");

    // The administrator changes the password; the restart ends every session.
    ASSERT_TRUE(postgres.ChangePassword(server.role, "N3w!pw"));
    ASSERT_TRUE(postgres.Stop());
    ASSERT_TRUE(postgres.Start());

    const std::string error = "VLD Model Conversion Utility\tError\tOK\t";
    const std::string first =
        error + "The database server " + server.address + " refused the password kept for it in the password file " +
        pgpass + "; its password may have been changed.  Please type the address with the new password into the "
        "Database box on the Config page (postgresql://user:password@host/database) and press Save: the password is "
        "then kept in " + pgpass + ", which only you can read.";
    const std::string again = error + "The database server " + server.address +
                              " still refuses the password.  Please type the address with the new password into "
                              "the Database box on the Config page and press Save.";
    const auto saidAtLeast = [&](size_t count) {
        return onscreen::WaitUntil([&] { return Lines(station.Boxes()).size() >= count; }, 60000);
    };

    // Enter in the search box opens the listed patient: the first refusal.
    xdesktop::PressKey(window, "Return");
    ASSERT_TRUE(saidAtLeast(1)) << station.Boxes();
    EXPECT_EQ(Lines(station.Boxes()), std::vector<std::string>{first});
    // Trying again: said briefly.
    xdesktop::PressKey(window, "Return");
    ASSERT_TRUE(saidAtLeast(2)) << station.Boxes();
    EXPECT_EQ(Lines(station.Boxes()), (std::vector<std::string>{first, again}));

#ifdef VLD_HAVE_CHANNEL_WRITER
    // The 3D program's Open Patient (the list) and New Patient: said briefly too.
    {
        const AsTheWorkstationsUser user(station.Home());
        ASSERT_EQ(SendCommandToPatientInfo(PatientInfoCommand::Open), CommandDelivery::WindowFound);
        ASSERT_TRUE(saidAtLeast(3)) << station.Boxes();
        ASSERT_EQ(SendCommandToPatientInfo(PatientInfoCommand::New), CommandDelivery::WindowFound);
        ASSERT_TRUE(saidAtLeast(4)) << station.Boxes();
    }
#endif
    EXPECT_EQ(station.Stop(), 0);
    const std::vector<std::string> said = Lines(station.Boxes());
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front(), first);
    for (size_t n = 1; n < said.size(); ++n)
        EXPECT_EQ(said[n], again) << "box " << n;
    // The password is never shown.
    EXPECT_EQ(station.Boxes().find("S3cret"), std::string::npos);
    EXPECT_EQ(station.Boxes().find("N3w!"), std::string::npos);
}

// "CX.ini" gives the server with its password and cannot be written (marked
// immutable, which stops root too). The administrator changes the password;
// as the refusal advises, the address with the new password is typed into
// the Database box and saved: the file still cannot be written, and the
// Save says that the new password was kept all the same, where the database
// library reads it. At the next start the old password in "CX.ini" does not
// replace it: the start says which one is used and what to do, and the
// patients are listed with the new one.
TEST(PasswordRefusedProgram, ANewPasswordKeptWhileTheSettingsFileCannotBeWrittenOutlivesTheNextStart)
{
    if (!xdesktop::Available())
        GTEST_SKIP() << "needs an X display with xdotool and xprop";
    windowtest::PrepareApplication();
    REQUIRE_POSTGRES_SERVER();
    PostgresServer& postgres = PostgresServer::Shared();
    const PostgresServer::PasswordRole server = postgres.NewPasswordRole("0ld!pw");
    ASSERT_FALSE(server.role.empty());
    {
        PatientRecord fields;
        fields.Set("FName", "Ann");
        fields.Set("LName", "Lee");
        PatientDatabase::Open(server.With("0ld!pw"))->SaveImportedPatient(0, "0003", fields);
    }
    Workstation station(server.With("0ld!pw"));
    const std::string ini = station.Home() + "/data/Calyxa 3D/CX.ini";
    const std::string pgpass = station.Home() + "/.pgpass";
    const std::string before = ReadWholeFile(ini);
    const Unwritable unwritable(ini);
    if (!unwritable.Works())
        GTEST_SKIP() << "this file system cannot refuse this user a write of " << ini;
    // What the file system says of the file, as the boxes are to say it.
    const std::string why = platform::IsMarkedImmutable(ini)
                                ? "the file system keeps the file unchanged, as it is marked immutable: Operation not "
                                  "permitted"
                                : "the file is read-only";
    const auto waitFor = [&](const std::string& text) {
        return onscreen::WaitUntil([&] { return station.Boxes().find(text) != std::string::npos; }, 180000);
    };

    // The first start keeps the password in the password file.
    std::string window = station.Start();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(waitFor("Unable to write to " + ini + " (" + why + ").")) << station.Boxes();
    EXPECT_NE(ReadWholeFile(pgpass).find(":0ld!pw\n"), std::string::npos) << ReadWholeFile(pgpass);

    ASSERT_TRUE(postgres.ChangePassword(server.role, "N3w!pw"));
    ASSERT_TRUE(postgres.Stop());
    ASSERT_TRUE(postgres.Start());

    // The Config page (from the search box, the next page): the address with the new password, then Save.
    const std::string shownBefore = station.Boxes();
    xdesktop::PressKey(window, "ctrl+Tab");
    ASSERT_TRUE(onscreen::WaitUntil([&] { return station.Pages().find("Config") != std::string::npos; }, 180000))
        << station.Pages();
    ASSERT_TRUE(station.TabTo(window, "DBPath"));
    ASSERT_TRUE(station.TabToHiddenBox(window));
    ASSERT_TRUE(station.Type(window, server.With("N3w!pw")));
    ASSERT_TRUE(station.PressTaken(window, "Tab"));
    ASSERT_TRUE(station.TabTo(window, "OptionSave"));
    xdesktop::PressKey(window, "space");
    const std::string saveSaid = "VLD Model Conversion Utility\tError\tOK\tThe settings could not be saved.  Unable "
                                 "to write to " + ini + " (" + why + ").  The new password of the database " +
                                 server.address + " was kept all the same, in " + pgpass +
                                 ", which only you can read: vld uses it from now on, and at its next start too.\n";
    ASSERT_TRUE(waitFor(saveSaid)) << station.Boxes().substr(shownBefore.size());
    EXPECT_EQ(station.Stop(), 0);
    EXPECT_NE(ReadWholeFile(pgpass).find(":N3w!pw\n"), std::string::npos) << ReadWholeFile(pgpass);
    EXPECT_EQ(ReadWholeFile(pgpass).find("0ld!pw"), std::string::npos) << ReadWholeFile(pgpass);
    EXPECT_EQ(ReadWholeFile(ini), before);

    // The next start: the password file's is used, and said to be.
    ::unlink((station.Home() + "/boxes.log").c_str());
    ::unlink((station.Home() + "/pages.log").c_str());
    window = station.Start();
    ASSERT_FALSE(window.empty());
    const std::string startSaid =
        "VLD Model Conversion Utility\tWarning\tOK\tThe settings file " + ini + " gives the database " +
        server.address + " with a password other than the one kept for it in " + pgpass +
        ", which only you can read.  vld uses the one kept in " + pgpass + " and changes neither file.  Should the "
        "database server refuse it, please type the address with the right password into the Database box on the "
        "Config page and press Save.  Please have the password taken out of the \"DataBase\" line of " + ini +
        ", which others may read (vld cannot write that file: " + why + ").\n";
    ASSERT_TRUE(waitFor(startSaid)) << station.Boxes();
    // The patients are listed: the database is open with the new password.
    EXPECT_TRUE(onscreen::WaitUntil([&] { return station.Pages().find("Lookup") != std::string::npos; }, 180000))
        << station.Pages();
    EXPECT_EQ(station.Pages().find("Config"), std::string::npos) << station.Pages();
    EXPECT_EQ(station.Stop(), 0);
    // Besides it, at most the note of the typing the last session's end left unsaved; no refusal.
    EXPECT_EQ(station.Boxes().find("\tError\t"), std::string::npos) << station.Boxes();
    EXPECT_NE(ReadWholeFile(pgpass).find(":N3w!pw\n"), std::string::npos) << ReadWholeFile(pgpass);
    EXPECT_EQ(ReadWholeFile(ini), before);
    for (const char* password : {"0ld!", "N3w!"})
        EXPECT_EQ(station.Boxes().find(password), std::string::npos) << password;
}
