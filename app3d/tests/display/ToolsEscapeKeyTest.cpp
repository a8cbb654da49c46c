// Esc in the Tools window: it has no Cancel button, so the key does nothing.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app3d/Tools1.h"
#include "app3d/tests/EscapeKey.h"

TEST(ToolsEscapeKeyTest, EscLeavesTheToolsWindowOpen)
{
    if (!apptest::HasDisplay())
        GTEST_SKIP() << "needs an X display with OpenGL";
    apptest::SampleDataPath data;
    testenv::PresenterScope boxes;
    TTools tools(nullptr, "000123", 1.0);
    const escapetest::EscOutcome outcome = escapetest::PressEscIn(tools);
    EXPECT_TRUE(outcome.open);
    EXPECT_FALSE(tools.IsPatientChanged());
    EXPECT_TRUE(boxes.presenter->boxes.empty());
}
