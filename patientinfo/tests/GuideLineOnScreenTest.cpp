// The Config page's guide line as the X server shows it on a large screen,
// on a small one and at twice Qt's scale, each on a display of its own with
// the window manager of a person's desktop: whatever it says (a new
// workstation, a settings file that cannot be read, a server that asks for
// its password), its whole text fits in the room it is shown in, and the
// screen shows that room whole, within the window and the screen.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QWindow>

#include <cstdlib>
#include <string>
#include <optional>

#include "PatientWindowFixture.h"
#include "platform/WindowOnScreen.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/ScreenOfItsOwn.h"

namespace {

const char* const ScreenVariable = "VLD_GUIDE_LINE_SCREEN";

// The text's ink: the dark pixels, whatever the background.
bool Ink(QRgb pixel) { return qGray(pixel) < 100; }
bool Paper(QRgb pixel) { return qGray(pixel) > 160; }

QRect InkBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Ink(image.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The same to a pixel on each edge (a glyph's soft edge over another background).
bool SameBounds(const QRect& a, const QRect& b)
{
    return std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1 &&
           std::abs(a.right() - b.right()) <= 1 && std::abs(a.bottom() - b.bottom()) <= 1;
}

std::string Text(const QRect& r)
{
    return std::to_string(r.left()) + ".." + std::to_string(r.right()) + " x " + std::to_string(r.top()) + ".." +
           std::to_string(r.bottom());
}

// Pixels that are ink in one image and background in the other.
int ClearlyDifferentInk(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += (Ink(a.pixel(x, y)) && Paper(b.pixel(x, y))) || (Paper(a.pixel(x, y)) && Ink(b.pixel(x, y)));
    return count;
}

using GuideLineOnScreen = PatientWindowTest;

// Run by the test below in a program of its own for each screen.
TEST_F(GuideLineOnScreen, OnThisScreenTheGuideIsShownWhole)
{
    if (!std::getenv(ScreenVariable) || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "run by GuideLineOnScreen.OnEveryScreenTheGuideIsShownWhole";
    const std::string ini = home_.Root() + "/data/Calyxa 3D/CX.ini";
    const struct {
        const char* what;
        std::string settings; // "CX.ini"'s bytes; none: no file
        const char* begins;   // the guide's first words
    } cases[] = {
        {"a new workstation", "", "To set up this workstation"},
        {"an unreadable settings file", "\x01\x02 junk \xFE\r\n", "The settings file "},
        {"no data path", "[Main]\r\nDataBase=" + home_.Root() + "/db/\r\n", "Choose the Data Path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        delete window_;
        window_ = nullptr;
        if (c.settings.empty())
            ::unlink(ini.c_str());
        else
            WriteWholeFile(ini, c.settings);
        TAppCX& w = ShownWindow();
        // Framed and placed by the window manager (in its own time), as the
        // screen shows it, and the Config page in front.
        const auto frame = [&w]() -> std::optional<QRect> {
            const std::optional<platform::WindowOnScreen> shown = platform::ShownWindow(&w);
            if (!shown || !shown->framed || !w.windowHandle()->isExposed())
                return std::nullopt;
            return shown->Frame();
        };
        ASSERT_TRUE(onscreen::WaitUntil([&] { return frame().has_value(); }, 180000))
            << "the window manager never framed the window";
        w.PageControl1->setCurrentWidget(w.TabOptions);
        QLabel* guide = w.ConfigGuide;
        // Settled: within the work area, and the guide's place unchanged a moment.
        const QRect workArea = w.screen()->availableGeometry();
        QRect last;
        QElapsedTimer still;
        const bool settled = onscreen::WaitUntil(
            [&] {
                const std::optional<QRect> f = frame();
                const QRect now = onscreen::ScreenRect(guide);
                if (!f || !workArea.contains(*f) || now != last) {
                    last = now;
                    still.start();
                    return false;
                }
                return still.elapsed() >= 500;
            },
            180000);
        ASSERT_TRUE(settled) << "the window never came to rest within the screen's work area";
        ASSERT_TRUE(guide->isVisible());
        EXPECT_EQ(guide->text().toStdString().rfind(c.begins, 0), 0u) << guide->text().toStdString();

        // The whole text fits in the room the label has.
        const QRect room = guide->contentsRect();
        EXPECT_LE(guide->heightForWidth(guide->width()), guide->height())
            << guide->text().toStdString() << " in " << room.width() << "x" << room.height();
        // Nothing of that room is cut off by what holds it, the window or the screen.
        EXPECT_EQ(guide->visibleRegion().boundingRect(), guide->rect())
            << "shown " << guide->visibleRegion().boundingRect().height() << " of " << guide->height();
        const QRect onScreen = onscreen::ScreenRect(guide);
        EXPECT_TRUE(QRect(w.mapToGlobal(QPoint(0, 0)), w.size()).contains(onScreen));
        EXPECT_TRUE(w.screen()->geometry().contains(onScreen))
            << onScreen.x() << "," << onScreen.y() << " " << onScreen.width() << "x" << onScreen.height();

        // What the X server shows there is the text as the label draws it
        // whole (over the page's own background): every line, to its lower edge.
        const QImage drawn = guide->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage shown = onscreen::SettledGrab(guide).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), drawn.size());
        ASSERT_FALSE(InkBounds(drawn).isEmpty());
        EXPECT_TRUE(SameBounds(InkBounds(shown), InkBounds(drawn)))
            << "the text shown spans " << Text(InkBounds(shown)) << ", drawn whole " << Text(InkBounds(drawn));
        EXPECT_EQ(ClearlyDifferentInk(shown, drawn), 0) << "the screen shows the guide otherwise";
    }
}

TEST_F(GuideLineOnScreen, OnEveryScreenTheGuideIsShownWhole)
{
    if (!std::getenv("DISPLAY") || !ownscreen::Available())
        GTEST_SKIP() << "needs an X display, Xvfb and openbox";
    struct Screen {
        const char* size;
        const char* scale;
    };
    for (const Screen& screen : {Screen{"1920x1080x24", "1"}, Screen{"800x600x24", "1"}, Screen{"1920x1080x24", "2"}}) {
        SCOPED_TRACE(std::string(screen.size) + " at scale " + screen.scale);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_FONT_DPI", "96");
        environment.insert("QT_SCALE_FACTOR", screen.scale);
        environment.insert(ScreenVariable, "1");
        const ownscreen::Run run =
            ownscreen::RunTest("GuideLineOnScreen.OnThisScreenTheGuideIsShownWhole", screen.size, environment, 180000);
        ASSERT_TRUE(run.started) << "no virtual display could be made";
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
    }
}

} // namespace
