// What vld's message boxes say of an error or a warning stays in its log
// ("vld.log" in the state folder) as one dated line, after the box is gone:
// a server that is down, a settings store it cannot read in full.
#include <gtest/gtest.h>

#include <regex>

#include "Workstation.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"

namespace {

// The log's lines that end with text, each after its date and time.
int DatedLinesWith(const std::string& log, const std::string& kind, const std::string& text)
{
    int found = 0;
    size_t at = 0;
    for (size_t end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = log.substr(at, end - at);
        static const std::regex dated(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
        if (std::regex_search(line, dated) && line.substr(20) == kind + ": " + text)
            ++found;
    }
    return found;
}

TEST(ProgramLogTest, AServerThatIsDownIsInTheLog)
{
    TempFolder nowhere("/tmp", "vld-no-server-");
    const std::string address = "postgresql://practice@/practice?host=" + nowhere.Root();
    Workstation station(address);
    station.Launch();
    EXPECT_EQ(station.Ended(), 0);
    const std::string said = "Cannot connect to the database server " + address +
                              "; please make sure that the server is running and that this computer can reach it, "
                              "then try again.";
    const std::string log = ReadWholeFile(station.Home() + "/state/Calyxa 3D/vld.log");
    EXPECT_EQ(DatedLinesWith(log, "Error", said), 1) << log;
}

// A damaged machine-wide settings store: vld says so once, by name, before
// its window, logs it, and its start keeps the file aside before writing.
TEST(ProgramLogTest, ASettingsStoreThatCannotBeReadInFullIsSaidLoggedAndKept)
{
    TempFolder nowhere("/tmp", "vld-no-server-");
    Workstation station("postgresql://practice@/practice?host=" + nowhere.Root());
    const std::string store = station.Home() + "/data/Calyxa 3D/registry-machine.reg";
    const std::string bytes = "VLD Registry 1\r\n[Software\\Fennimore Video\\Calyxa3D]\r\n"
                              "\"ApplicationHoverHintDuration\"=\"3.5\"\r\nthis line is no setting\r\n";
    WriteWholeFile(store, bytes);
    station.Launch();
    EXPECT_EQ(station.Ended(), 0);
    const std::string said = "The settings file \"" + store +
                             "\" could not be read in full: line 4 is not a setting.  The settings that could be "
                             "read are used.  It is kept as it is under the name \"" + store +
                             ".unreadable\" before any setting is saved there again.";
    EXPECT_EQ(station.Boxes().rfind("VLD Model Conversion Utility\tWarning\tOK\t" + said + "\n", 0), 0u)
        << station.Boxes();
    const std::string log = ReadWholeFile(station.Home() + "/state/Calyxa 3D/vld.log");
    EXPECT_EQ(DatedLinesWith(log, "Warning", said), 1) << log;
    // Whatever the start wrote there, the file as it was is still on disk.
    EXPECT_TRUE(ReadWholeFile(store) == bytes || ReadWholeFile(store + ".unreadable") == bytes);
}

} // namespace
