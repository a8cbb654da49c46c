/*
 * Tests the registry channel under the current user through which requests reach the patient-info
 * program. SendCommandToPatientInfo writes Command, and ImportFile for imports, then wakes a local
 * window named "TAppCX". It reports NotDelivered, writing nothing, when neither that window nor
 * the program exists. PatientInfoArguments gives the command line for each request, and
 * TakeReloadCommand consumes the Command3D value only under exact conditions.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/tests/EventPump.h"
#include "App3dTestSupport.h"
#include "CommandChannel.h"
#include "platform/LocalWindow.h"
#include "platform/tests/TestHome.h"

namespace {

struct ChannelValues {
    std::string command, importFile, command3D;
};

// Reads all three channel values at once so a test can check that one write left the others
// untouched.
ChannelValues ReadChannel()
{
    platform::Registry registry(platform::RegistryHive::CurrentUser);
    registry.OpenKey(CommandChannel, true);
    return {registry.ReadString("Command"), registry.ReadString("ImportFile"), registry.ReadString("Command3D")};
}

// Writes straight to the channel key, standing in for VLD3D's own write of Command3D.
void WriteChannel(const std::string& name, const std::string& value)
{
    platform::Registry registry(platform::RegistryHive::CurrentUser);
    registry.OpenKey("\\Software\\Fennimore Video\\CXD", true);
    registry.WriteString(name, value);
}

// Polls the event loop until done holds or three seconds pass; callers then check the result
// themselves, so a timeout shows up as a failed expectation.
void PumpUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 3000)
        testpump::PumpEvents();
}

class CommandChannelTest : public ::testing::Test {
protected:
    void SetUp() override { app3dtest::EnsureApp(); }
    TestHome home; // a private runtime folder: no other test's window is seen
};

TEST_F(CommandChannelTest, ARunningPatientInfoWindowGetsTheRequestInTheChannel)
{
    int activations = 0;
    // Stands in for a running patient-info window; each activation it receives increments the
    // counter.
    platform::LocalWindowServer vld("TAppCX", [&] { ++activations; });

    EXPECT_EQ(SendCommandToPatientInfo(PatientInfoCommand::Open), CommandDelivery::WindowFound);
    PumpUntil([&] { return activations == 1; });
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(ReadChannel().command, "Open");

    EXPECT_EQ(SendCommandToPatientInfo(PatientInfoCommand::New), CommandDelivery::WindowFound);
    EXPECT_EQ(ReadChannel().command, "New");

    // Two imports before VLD reads the channel: the second pair wins, whole.
    WriteChannel("Command3D", "Reload");
    SendCommandToPatientInfo(PatientInfoCommand::Import, "/archives/first.vld");
    SendCommandToPatientInfo(PatientInfoCommand::Import, "/archives/second.vld");
    const ChannelValues values = ReadChannel();
    EXPECT_EQ(values.command, "Import");
    EXPECT_EQ(values.importFile, "/archives/second.vld");
    EXPECT_EQ(values.command3D, "Reload"); // the writer leaves VLD3D's own value alone
}

TEST_F(CommandChannelTest, ImportPathsAreWrittenAbsolute)
{
    platform::LocalWindowServer vld("TAppCX", [] {});
    // The leading dash makes the relative name look like an option; it must still be written as an
    // absolute path ending in it.
    SendCommandToPatientInfo(PatientInfoCommand::Import, "-relative.vld");
    const std::string written = ReadChannel().importFile;
    EXPECT_EQ(written.front(), '/');
    EXPECT_NE(written.find("/-relative.vld"), std::string::npos);
}

TEST(PatientInfoArguments, EachRequestHasItsCommandLine)
{
    using Args = std::vector<std::string>;
    EXPECT_EQ(PatientInfoArguments(PatientInfoCommand::New, ""), Args{"-New"});
    // Open is passed as the single argument "0", while New and Import use dash options.
    EXPECT_EQ(PatientInfoArguments(PatientInfoCommand::Open, ""), Args{"0"});
    // The path containing a space stays one argument, unquoted.
    EXPECT_EQ(PatientInfoArguments(PatientInfoCommand::Import, "/a b/p.vld"), (Args{"-Import", "/a b/p.vld"}));
}

TEST_F(CommandChannelTest, WithoutWindowOrProgramNothingIsWrittenOrStarted)
{
    // The test program's folder holds no "vld".
    ASSERT_FALSE(std::filesystem::exists(PatientInfoProgramPath()));
    // No window and no program means the Command value stays empty.
    EXPECT_EQ(SendCommandToPatientInfo(PatientInfoCommand::New), CommandDelivery::NotDelivered);
    EXPECT_EQ(ReadChannel().command, "");
}

TEST_F(CommandChannelTest, ReloadIsTakenOnlyWhenExactAndAPatientIsOpen)
{
    struct Case {
        const char* stored; // nullptr: no value
        bool sessionOpen;
        bool taken;
        const char* left;
    };
    // Only the exact "Reload" with a session open is taken and cleared. Wrong case, a trailing
    // space or no open session leave the value as stored, and a missing value is neither taken nor
    // created.
    const Case cases[] = {
        {"Reload", true, true, ""},
        {"Reload", false, false, "Reload"},
        {"reload", true, false, "reload"},
        {"Reload ", true, false, "Reload "},
        {nullptr, true, false, ""},
    };
    for (const Case& c : cases) {
        platform::Registry registry(platform::RegistryHive::CurrentUser);
        registry.OpenKey(CommandChannel, true);
        // Clears the value first so the previous case's leftover cannot be mistaken for this
        // case's.
        registry.DeleteValue("Command3D");
        if (c.stored)
            registry.WriteString("Command3D", c.stored);
        // The stored value is streamed into the failure message to show which case failed.
        EXPECT_EQ(TakeReloadCommand(c.sessionOpen), c.taken) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(ReadChannel().command3D, c.left) << (c.stored ? c.stored : "(none)");
    }
}

} // namespace
