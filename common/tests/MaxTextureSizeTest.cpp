#include <gtest/gtest.h>

#include "MaxTextureSize.h"
#include "ModelTexture.h"

#include <QGuiApplication>

#include <cstdlib>
#include <memory>

TEST(MaxTextureSizeTest, AsksARealContextOrFallsBackWithoutCrashing)
{
    // Without a display, Qt's offscreen platform stands in; it may or may not offer OpenGL.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vld_common_tests";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QGuiApplication>(argc, argv);

    const int size = GetMaxTextureSize();
    EXPECT_GE(size, 0);
    if (size > 0) {
        EXPECT_GE(size, 64);
        EXPECT_EQ(GetMaxTextureSize(), size);  // cached
        EXPECT_LE(GetMaxTextureSizeExponent(), 12);
    } else {
        EXPECT_EQ(GetMaxTextureSizeExponent(), 12);
    }
    OverrideMaxTextureSize(1000);  // not a power of two: the power of two below it
    EXPECT_EQ(GetMaxTextureSizeExponent(), 9);
    OverrideMaxTextureSize(0);
}
