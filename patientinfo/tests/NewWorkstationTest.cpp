// The built program on a workstation's first day, as a person meets it on
// the screen: no database set up yet, or the practice's server asking for a
// password this workstation does not have. Keys are typed through the X
// server; what the screen shows is read back from it.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <cstdlib>
#include <functional>

#include "WindowPicture.h"
#include "WindowTestSetup.h"
#include "Workstation.h"
#include "platform/FileNames.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/PostgresServerEnvironment.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/XDesktop.h"

namespace {

using windowpicture::SettledPicture;

// Waits until the log holds the text.
bool WaitForText(const std::function<std::string()>& log, const std::string& text)
{
    return onscreen::WaitUntil([&] { return log().find(text) != std::string::npos; }, 180000);
}

class NewWorkstationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        windowtest::PrepareApplication(); // the waits pump its events
        if (!xdesktop::Available())
            GTEST_SKIP() << "needs an X display with xdotool and xprop";
    }
    TempFolder pictures_{"/tmp", "vld-pictures-"};
};

const char* const Caption = "VLD Model Conversion Utility\t";

} // namespace

// "vld -New" on a workstation whose settings name no database: the window
// opens on the Config page, and on the Info page nothing typed lands
// anywhere (the page says why). Closing asks nothing and keeps nothing, for
// nothing was typed.
TEST_F(NewWorkstationTest, BeforeADatabaseIsSetUpTheInfoPageTakesNoTyping)
{
    Workstation station("");
    const std::string window = station.Start({"-New"});
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitForText([&] { return station.Pages(); }, "Config\n")) << station.Pages();
    // Into the page (its data path box), then two pages back: Info.
    ASSERT_TRUE(station.TabTo(window, "PathEdit"));
    PressKeys(window, {"ctrl+shift+Tab", "ctrl+shift+Tab"});
    ASSERT_TRUE(WaitForText([&] { return station.Pages(); }, "Config\nLookup\nInfo\n")) << station.Pages();

    const QImage before = SettledPicture(window, pictures_.Root() + "/before.png");
    ASSERT_FALSE(before.isNull());
    ASSERT_TRUE(station.Type(window, "F001"));
    const QImage after = SettledPicture(window, pictures_.Root() + "/after.png");
    EXPECT_EQ(onscreen::CountDifferentPixels(before, after), 0) << "the typing shows somewhere";

    xdesktop::PressKey(window, "alt+F4");
    EXPECT_EQ(station.Ended(), 0);
    EXPECT_EQ(station.Boxes(), "");
    const bool stateFolder = platform::IsFolder(station.Home() + "/state/Calyxa 3D");
    EXPECT_TRUE(!stateFolder || station.KeptTyping().empty());
}

// The practice's server asks for a password this workstation does not have
// ("CX.ini" copied from another workstation, no password file): the start
// says so in the server's words with the address and the password file, and
// the window stays on the Config page, where the address is typed with its
// password (hidden as it is typed) and saved. A wrong one is refused with
// the address named once.
TEST_F(NewWorkstationTest, APasswordTheServerAsksForIsSaidAndGivenOnTheConfigPage)
{
    REQUIRE_POSTGRES_SERVER();
    const PostgresServer::PasswordRole server = PostgresServer::Shared().NewPasswordRole("Right!pw");
    ASSERT_FALSE(server.role.empty());
    const std::string& role = server.role;
    const std::string& address = server.address;
    Workstation station(address);
    const char* named = std::getenv("PGPASSFILE");
    const std::string passwords = named && *named ? named : station.Home() + "/.pgpass";

    const std::string window = station.Start();
    ASSERT_FALSE(window.empty());
    const std::string asked = std::string(Caption) + "Error\tOK\tThe database server " + address +
                              " asks for a password that this computer does not have: neither the address nor the "
                              "password file " + passwords + " holds one for it.  Please type the address with the "
                              "password into the Database box on the Config page "
                              "(postgresql://user:password@host/database) and save the settings.\n";
    ASSERT_TRUE(WaitForText([&] { return station.Boxes(); }, asked)) << station.Boxes();
    EXPECT_EQ(station.Boxes(), asked);
    EXPECT_TRUE(WaitForText([&] { return station.Pages(); }, "Config\n")) << station.Pages();
    EXPECT_TRUE(station.Running());

    // The Database box: the address replaces what the box holds, and the Tab
    // leaves the box (so that its caret does not blink). The window's picture
    // once it is typed.
    const auto typeAddress = [&](const std::string& text, const std::string& picture) {
        EXPECT_TRUE(station.TabTo(window, "DBPath"));
        EXPECT_TRUE(station.TabToHiddenBox(window)); // and all it holds selected
        EXPECT_TRUE(station.Type(window, text));
        EXPECT_TRUE(station.PressTaken(window, "Tab"));
        return SettledPicture(window, picture);
    };
    const auto save = [&] {
        // Past Auto Patient ID, the format, the check box and the contacts.
        EXPECT_TRUE(station.TabTo(window, "OptionSave"));
        xdesktop::PressKey(window, "space");
    };
    const QImage wrongTyped = typeAddress(server.With("Wrong!pw"), pictures_.Root() + "/wrong.png");
    save();
    const std::string refused = std::string(Caption) + "Error\tOK\tThe database server " + address +
                                " refused the password given in the address (password authentication failed for "
                                "user \"" + role + "\").  The settings were not saved.\n";
    ASSERT_TRUE(WaitForText([&] { return station.Boxes(); }, refused))
        << station.Boxes() << "the keys vld took: " << station.KeysTaken();
    EXPECT_EQ(ReadWholeFile(passwords), "");

    // Back to the box; the right password, as long as the wrong one, looks the same.
    for (int i = 0; i < 6; ++i)
        xdesktop::PressKey(window, "shift+Tab");
    const QImage rightTyped = typeAddress(server.With("Right!pw"), pictures_.Root() + "/right.png");
    ASSERT_FALSE(wrongTyped.isNull());
    // What vld took of the typing tells a key sent twice from a box that showed it wrongly.
    EXPECT_EQ(onscreen::CountDifferentPixels(wrongTyped, rightTyped), 0)
        << "a password shows; the keys vld took: " << station.KeysTaken();
    save();
    const std::string saved = std::string(Caption) +
                              "Information\tOK\tThe settings were saved.  From now on the patients are kept in the "
                              "database " + address + ".\n";
    ASSERT_TRUE(WaitForText([&] { return station.Boxes(); }, saved))
        << station.Boxes() << "the keys vld took: " << station.KeysTaken();
    EXPECT_EQ(station.Boxes(), asked + refused + saved);
    EXPECT_NE(ReadWholeFile(station.Home() + "/data/Calyxa 3D/CX.ini").find("DataBase=" + address + "\r\n"),
              std::string::npos);
    EXPECT_NE(ReadWholeFile(passwords).find(":" + role + ":Right!pw\n"), std::string::npos);
    EXPECT_EQ(station.Stop(), 0);

    // The next start just works.
    ASSERT_FALSE(station.Start().empty());
    ASSERT_TRUE(WaitForText([&] { return station.Pages(); }, "Config\nLookup\n")) << station.Pages();
    EXPECT_EQ(station.Stop(), 0);
    EXPECT_EQ(station.Boxes(), asked + refused + saved);
}

// A server that is really down keeps its message, and the program ends after it.
TEST_F(NewWorkstationTest, AServerThatIsDownIsNoQuestionOfAPassword)
{
    TempFolder nowhere("/tmp", "vld-no-server-");
    const std::string address = "postgresql://practice@/practice?host=" + nowhere.Root();
    Workstation station(address);
    station.Launch();
    EXPECT_EQ(station.Ended(), 0);
    EXPECT_EQ(station.Boxes(), std::string(Caption) + "Error\tOK\tCannot connect to the database server " + address +
                                   "; please make sure that the server is running and that this computer can reach "
                                   "it, then try again.\n");
}
