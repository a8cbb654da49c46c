// The built program waiting for a lock another program holds, as a person
// sees it on the screen: the Config page's Save while another save holds the
// settings folder. The window shows the busy cursor, is drawn again when it
// comes back from the task bar, takes no keys meanwhile, and the save is made
// once the other lets go. Keys go through the X server; what the screen
// shows (the window's picture, the cursor) is read back from it.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <unistd.h>

#include "WindowPicture.h"
#include "WindowTestSetup.h"
#include "Workstation.h"
#include "platform/tests/CursorShown.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/XDesktop.h"

namespace {

using windowpicture::SettledPicture;
using windowpicture::WindowPicture;

using cursorshown::Cursor;

// The share of pixels that two pictures of a window show alike.
double Alike(const QImage& a, const QImage& b)
{
    if (a.isNull() || a.size() != b.size())
        return 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    long long same = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            same += std::abs(qRed(p) - qRed(q)) < 24 && std::abs(qGreen(p) - qGreen(q)) < 24 &&
                    std::abs(qBlue(p) - qBlue(q)) < 24;
        }
    return double(same) / (double(x.width()) * x.height());
}

class WaitingWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        windowtest::PrepareApplication(); // the waits pump its events
        if (!xdesktop::Available())
            GTEST_SKIP() << "needs an X display with xdotool and xprop";
    }
    std::string Db() const { return db_.Root() + "/"; }
    static std::string Ini(const Workstation& station) { return station.Home() + "/data/Calyxa 3D/CX.ini"; }
    TempFolder db_{"/tmp", "vld-waiting-db-"};
    TempFolder pictures_{"/tmp", "vld-waiting-pictures-"};
};

bool WaitForText(const std::function<std::string()>& log, const std::string& text)
{
    return onscreen::WaitUntil([&] { return log().find(text) != std::string::npos; }, 180000);
}

} // namespace

TEST_F(WaitingWindowTest, ASaveWaitingForAnotherSaveKeepsTheWindowDrawnAndShowsThatItWaits)
{
    // Another save holds the settings folder far longer than this test takes.
    const ScopedEnv wait("VLD_SETTINGS_LOCK_WAIT_MS", "1800000");
    Workstation station(Db());
    const std::string window = station.Start();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitForText([&] { return station.Pages(); }, "Lookup")) << station.Pages();
    xdesktop::PressKey(window, "ctrl+Tab");
    ASSERT_TRUE(WaitForText([&] { return station.Pages(); }, "Config")) << station.Pages();
    ASSERT_TRUE(station.TabTo(window, "AutoID"));
    ASSERT_TRUE(station.PressTaken(window, "space"));
    ASSERT_TRUE(station.TabTo(window, "OptionSave"));
    // The pointer rests on the window's toolbar, where it shows the arrow.
    const QRect area = xdesktop::Geometry(window);
    xdesktop::Output("xdotool", {"mousemove", QString::number(area.left() + 8), QString::number(area.top() + 8)});
    Cursor cursor;
    ASSERT_TRUE(onscreen::WaitUntil([&] { return (cursor = cursorshown::Now()).read; }, 60000));
    EXPECT_FALSE(cursor.Busy()) << cursor.Said();
    const Cursor arrow = cursor;
    const QImage before = SettledPicture(window, pictures_.Root() + "/before.png");
    ASSERT_FALSE(before.isNull());

    const std::string settings = station.Home() + "/data/Calyxa 3D";
    int held = ::open(settings.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_TRUE(station.PressTaken(window, "space")); // Save

    // Waiting, it shows the busy cursor.
    EXPECT_TRUE(onscreen::WaitUntil([&] { return (cursor = cursorshown::Now()).Busy(&arrow); }, 180000))
        << "the pointer on the waiting window shows " << cursor.Said();

    // Hidden and shown again, the window is drawn again.
    xdesktop::Output("xdotool", {"windowminimize", "--sync", QString::fromStdString(window)});
    EXPECT_TRUE(onscreen::WaitUntil([&] { return xdesktop::WindowsOf(station.Pid()).empty(); }, 180000))
        << "the window was never put away";
    EXPECT_TRUE(xdesktop::Activate(window) ||
                onscreen::WaitUntil([&] { return xdesktop::Activate(window); }, 180000));
    QImage shown;
    double alike = 0;
    EXPECT_TRUE(onscreen::WaitUntil(
        [&] { return (alike = Alike(shown = WindowPicture(window, pictures_.Root() + "/shown.png"), before)) > 0.9; },
        180000))
        << "shown again while it waits, the window shows only " << int(alike * 100)
        << "% of what it showed before (" << pictures_.Root() << "/shown.png)";

    // A key pressed meanwhile is not taken, then or later.
    const size_t keys = station.KeysTaken().size();
    xdesktop::PressKey(window, "a");
    EXPECT_EQ(ReadWholeFile(Ini(station)).find("AutoID=0"), std::string::npos) << "saved while the other save held it";

    // The other save ends: this one is made, and the window is as before.
    ::close(held);
    EXPECT_TRUE(WaitForText([&] { return ReadWholeFile(Ini(station)); }, "AutoID=0\r\n")) << ReadWholeFile(Ini(station));
    EXPECT_TRUE(onscreen::WaitUntil([&] { return !(cursor = cursorshown::Now()).Busy(&arrow); }, 180000))
        << "after the wait the pointer still shows " << cursor.Said();
    ASSERT_TRUE(station.PressTaken(window, "b"));
    EXPECT_EQ(station.KeysTaken().substr(keys), "b") << "the keys vld took: " << typedkeys::Readable(station.KeysTaken());
    EXPECT_EQ(station.Boxes(), "");
}
