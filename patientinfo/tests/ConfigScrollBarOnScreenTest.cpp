// The Config page's scroll bar as the X server shows it on a small screen
// and at twice Qt's scale, each on a display of its own, with the program's
// own style: at the top of the page the thumb shows at the top of its
// groove, scrolled to the end at its bottom, and it is read as the thumb
// (darker than the groove it leaves), not the other way round.
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QWindow>

#include <cstdlib>
#include <optional>

#include "PatientWindowFixture.h"
#include "general/SharedUtility.h"
#include "platform/WindowOnScreen.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/ScreenOfItsOwn.h"

namespace {

const char* const ScreenVariable = "VLD_CONFIG_SCROLL_SCREEN";

// Where the bar's style puts the thumb at a value, top to bottom as a bar is read.
QRect ThumbAt(const QScrollBar* bar, int value, QStyle::SubControl part = QStyle::SC_ScrollBarSlider)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = value;
    option.sliderValue = value;
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = false;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

// The mean grey of the bar's middle column over the rows [top, bottom] of
// the bar (in its own coordinates) as the picture shows them.
double MeanGrey(const QImage& shown, const QScrollBar* bar, int top, int bottom)
{
    const double scale = double(shown.height()) / bar->height();
    const int x = shown.width() / 2;
    double sum = 0;
    int rows = 0;
    for (int y = int(top * scale); y <= int(bottom * scale) && y < shown.height(); ++y, ++rows)
        sum += qGray(shown.pixel(x, y));
    return rows ? sum / rows : -1;
}

using ConfigScrollBarOnScreen = PatientWindowTest;

// Run by the test below in a program of its own for each screen.
TEST_F(ConfigScrollBarOnScreen, OnThisScreenTheThumbShowsWhereThePageIs)
{
    if (!std::getenv(ScreenVariable) || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "run by ConfigScrollBarOnScreen.OnSmallScreensTheThumbShowsWhereThePageIs";
    ApplyApplicationStyle(); // as the program does at its start
    TAppCX& w = ShownWindow();
    const auto frame = [&w]() -> std::optional<QRect> {
        const std::optional<platform::WindowOnScreen> shown = platform::ShownWindow(&w);
        if (!shown || !shown->framed || !w.windowHandle()->isExposed())
            return std::nullopt;
        return shown->Frame();
    };
    ASSERT_TRUE(onscreen::WaitUntil([&] { return frame().has_value(); }, 180000))
        << "the window manager never framed the window";
    w.PageControl1->setCurrentWidget(w.TabOptions);
    auto* scroll = w.findChild<QScrollArea*>("ConfigScroll");
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    const QRect workArea = w.screen()->availableGeometry();
    ASSERT_TRUE(onscreen::WaitUntil(
        [&] {
            const std::optional<QRect> f = frame();
            return f && workArea.contains(*f) && bar->isVisible();
        },
        180000))
        << "the window never came to rest within the screen's work area";
    ASSERT_GT(bar->maximum(), 0) << "the page fits this screen: nothing to scroll";

    for (const bool end : {false, true}) {
        SCOPED_TRACE(end ? "scrolled to the end" : "at the top");
        bar->setValue(end ? bar->maximum() : bar->minimum());
        const QImage shown = onscreen::SettledGrab(bar);
        ASSERT_FALSE(shown.isNull()) << "the bar never held still on the screen";
        // The page shows where the bar says it is.
        EXPECT_EQ(scroll->widget()->y(), -bar->value());
        const QRect thumb = ThumbAt(bar, bar->value());
        const QRect groove = ThumbAt(bar, bar->value(), QStyle::SC_ScrollBarGroove);
        ASSERT_TRUE(groove.contains(thumb)) << "thumb outside its groove";
        ASSERT_GT(groove.height() - thumb.height(), 4) << "no groove left beside the thumb";
        EXPECT_EQ(end ? thumb.bottom() : thumb.top(), end ? groove.bottom() : groove.top());
        // Where the thumb is, the screen shows it darker than the groove it leaves.
        const double onThumb = MeanGrey(shown, bar, thumb.top() + 2, thumb.bottom() - 2);
        const double beside = end ? MeanGrey(shown, bar, groove.top() + 1, thumb.top() - 2)
                                  : MeanGrey(shown, bar, thumb.bottom() + 2, groove.bottom() - 1);
        EXPECT_LT(onThumb + 20, beside) << "the thumb (rows " << thumb.top() << ".." << thumb.bottom()
                                        << ", mean grey " << onThumb << ") does not stand out from its groove (rows "
                                        << groove.top() << ".." << groove.bottom() << ", mean grey " << beside
                                        << " beside the thumb)";
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ConfigScrollBarOnScreen, OnSmallScreensTheThumbShowsWhereThePageIs)
{
    if (!std::getenv("DISPLAY") || !ownscreen::Available())
        GTEST_SKIP() << "needs an X display, Xvfb and openbox";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ScreenVariable, "1");
    struct Screen {
        const char* size;
        const char* scale;
    };
    for (const Screen& screen : {Screen{"800x600x24", "1"}, Screen{"1920x1080x24", "2"}}) {
        SCOPED_TRACE(std::string(screen.size) + " at scale " + screen.scale);
        environment.insert("QT_FONT_DPI", "96");
        environment.insert("QT_SCALE_FACTOR", screen.scale);
        const ownscreen::Run run = ownscreen::RunTest("ConfigScrollBarOnScreen.OnThisScreenTheThumbShowsWhereThePageIs",
                                                      screen.size, environment, 300000);
        ASSERT_TRUE(run.started) << "no virtual display could be made";
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
    }
}

} // namespace
