// The main window's left panel of view buttons as a person sees it.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWindow>

#include <memory>

#include "AppTestSupport.h"
#include "app3d/Main.h"
#include "platform/tests/OnScreen.h"

namespace {

TEST(MainWindowPanel, TheButtonsFitTheirPanelWithoutAHorizontalScrollBar)
{
    if (!apptest::HasDisplay())
        GTEST_SKIP() << "needs an X display with OpenGL";
    apptest::EnsureApplication();
    auto window = std::make_unique<TAPPCalyxa3D>();
    // A screen of the usual height, and one so low that the panel scrolls.
    for (const QSize size : {QSize(1200, 900), QSize(1000, 420)}) {
        SCOPED_TRACE(size.height());
        window->resize(size);
        window->show();
        // The window manager maps and sizes the window a few round trips
        // later: on screen, at the size asked for, and so for a while.
        QSize last;
        QElapsedTimer still;
        still.start();
        ASSERT_TRUE(onscreen::WaitUntil(
            [&] {
                if (window->size() != last) {
                    last = window->size();
                    still.restart();
                }
                return window->windowHandle() && window->windowHandle()->isExposed() && last == size &&
                       still.elapsed() >= 300;
            },
            180000))
            << window->width() << "x" << window->height();
        QScrollArea* panel = window->ScrollBox1;
        EXPECT_FALSE(panel->horizontalScrollBar()->isVisible());
        const QWidget* viewport = panel->viewport();
        for (const QToolButton* button : window->tbEdit->findChildren<QToolButton*>()) {
            if (!button->isVisible())
                continue;
            const QRect shown(button->mapTo(viewport, QPoint(0, 0)), button->size());
            EXPECT_GE(shown.left(), 0) << button->objectName().toStdString();
            EXPECT_LE(shown.right(), viewport->width() - 1) << button->objectName().toStdString();
            // Its caption whole.
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
                << button->objectName().toStdString();
        }
    }
    EXPECT_TRUE(window->ScrollBox1->verticalScrollBar()->isVisible()) << "the low window scrolls the panel";
}

} // namespace
