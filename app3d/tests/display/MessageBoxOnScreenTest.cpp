// Message boxes as the window manager frames them on screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <map>
#include <optional>
#include <string>

#include "AppTestSupport.h"
#include "platform/MessageBox.h"
#include "platform/WindowOnScreen.h"
#include "platform/tests/OnScreen.h"

namespace {

// What the screen shows of a window's title bar: the frame above the window,
// as large as the window manager says it drew it; a null picture before the
// window manager has framed the window.
QImage TitleBar(const QWidget* window)
{
    const std::optional<platform::WindowOnScreen> shown = platform::ShownWindow(window);
    if (!shown || !shown->framed || shown->frame.top() <= 0)
        return {};
    const QRect frame = shown->Frame();
    return onscreen::Grab(QRect(frame.left(), frame.top(), frame.width(), shown->frame.top()));
}

// Pixels that stand out from the most common colour of their row: the
// letters of the caption, the icon and the buttons.
int CountForegroundPixels(const QImage& bar)
{
    int count = 0;
    for (int y = 0; y < bar.height(); ++y) {
        std::map<QRgb, int> colours;
        for (int x = 0; x < bar.width(); ++x)
            ++colours[bar.pixel(x, y)];
        QRgb background = 0;
        int most = 0;
        for (const auto& [colour, n] : colours) {
            if (n > most) {
                most = n;
                background = colour;
            }
        }
        for (int x = 0; x < bar.width(); ++x) {
            const QRgb p = bar.pixel(x, y);
            count += std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                         std::abs(qBlue(p) - qBlue(background)) >
                     90;
        }
    }
    return count;
}

// Shows the box as the program does and returns its title bar as the screen
// shows it once the window manager has framed it (a null picture when it
// never does within a generous time).
QImage TitleBarOfBox(const std::string& caption, const std::string& text)
{
    QImage bar;
    QElapsedTimer waited;
    waited.start();
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<QMessageBox*>(w); shown && shown->isVisible())
                box = shown;
        if (!box)
            return;
        const bool framed = box->windowHandle()->isExposed() && !TitleBar(box).isNull();
        if (!framed && waited.elapsed() < 180000)
            return;
        look.stop();
        if (framed) {
            onscreen::SettledGrab(box); // drawn and still
            bar = TitleBar(box);
        }
        box->buttons().front()->click();
    });
    look.start(20);
    platform::QtMessageBoxPresenter().Show(nullptr, caption, text, platform::MessageBoxIcon::Error,
                                           platform::MessageBoxButtons::OK, platform::MessageBoxDefaultButton::First);
    return bar;
}

TEST(MessageBoxOnScreen, ANarrowBoxShowsItsWholeCaption)
{
    if (!apptest::HasDisplay() || !onscreen::CanSendInput())
        GTEST_SKIP() << "needs an X display with a window manager";
    const std::string caption = "VLD Model Conversion Utility";
    // A text wider than any title bar needs shows the whole caption; the
    // narrow box must show as much of it.
    const QImage wide = TitleBarOfBox(caption, "The patient directory does not contain a valid patient ID.  " +
                                                   std::string(60, 'x'));
    const QImage narrow = TitleBarOfBox(caption, "Invalid command line.");
    ASSERT_FALSE(wide.isNull());
    ASSERT_FALSE(narrow.isNull());
    ASSERT_LT(narrow.width(), wide.width());
    const int whole = CountForegroundPixels(wide);
    EXPECT_GT(whole, 200);
    EXPECT_NEAR(CountForegroundPixels(narrow), whole, whole / 20) << "the caption was shortened";
}

// A box with a text taller than the screen (the refusals of a large
// selection) stays on the screen: its text scrolls, its OK button can be
// clicked. A short text is left as the box lays it out.
TEST(MessageBoxOnScreen, ATextTallerThanTheScreenScrollsAndTheButtonStaysReachable)
{
    if (!apptest::HasDisplay() || !onscreen::CanSendInput())
        GTEST_SKIP() << "needs an X display with a window manager";
    std::string text = "The following files cannot be imported:\n";
    for (int i = 0; i < 150; ++i)
        text += "\n\"scan" + std::to_string(i) + ".stl\" is empty.";

    struct Seen {
        bool framed = false;
        bool insideScreen = false;
        bool buttonOnScreen = false;
        bool scrolls = false;
        bool clicked = false;
    };
    auto show = [](const std::string& text, Seen& seen) {
        QElapsedTimer waited;
        waited.start();
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Framed as the X server shows it (Qt's idea of the frame can
            // stay out of date); a box never framed is closed after a while,
            // and the test fails instead of waiting for ever.
            const std::optional<platform::WindowOnScreen> shown = platform::ShownWindow(box);
            const bool framed = box->windowHandle()->isExposed() && shown && shown->framed;
            if (!framed && waited.elapsed() < 180000)
                return;
            look.stop();
            if (!framed) {
                box->buttons().front()->click();
                return;
            }
            seen.framed = !onscreen::SettledGrab(box).isNull();
            const QRect screen = box->screen()->availableGeometry();
            seen.insideScreen = screen.contains(platform::ShownWindow(box)->Frame());
            QAbstractButton* ok = box->buttons().front();
            seen.buttonOnScreen = screen.contains(onscreen::ScreenRect(ok));
            seen.scrolls = box->findChild<QWidget*>("MessageTextScroll") != nullptr;
            onscreen::Click(ok, screen.topLeft() + QPoint(5, 5));
            seen.clicked = onscreen::WaitUntil([box] { return !box->isVisible(); }, 180000);
            if (!seen.clicked)
                ok->click(); // out of the pointer's reach: closed for the test to go on
        });
        look.start(20);
        return platform::QtMessageBoxPresenter().Show(nullptr, "VLD Model Conversion Utility", text,
                                                      platform::MessageBoxIcon::Error,
                                                      platform::MessageBoxButtons::OK,
                                                      platform::MessageBoxDefaultButton::First);
    };

    Seen tall;
    EXPECT_EQ(show(text, tall), platform::MessageBoxResult::OK);
    EXPECT_TRUE(tall.framed);
    EXPECT_TRUE(tall.insideScreen);
    EXPECT_TRUE(tall.buttonOnScreen);
    EXPECT_TRUE(tall.scrolls);
    EXPECT_TRUE(tall.clicked);

    Seen shortText;
    EXPECT_EQ(show("Invalid command line.", shortText), platform::MessageBoxResult::OK);
    EXPECT_TRUE(shortText.insideScreen);
    EXPECT_FALSE(shortText.scrolls);
}

} // namespace
