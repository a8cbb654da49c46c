#include <gtest/gtest.h>

#include <QImage>

#include "GlyphBitmapScaling.h"
#include "general/GlyphRescaling.h"

// A two-cell strip through the real bitmap scaling: transparent pixels keep
// the strip's transparent colour, opaque areas keep their colour.
TEST(GlyphBitmapScalingTest, StripKeepsTransparentColourAndOpaqueColours)
{
    InstallGlyphBitmapScaling();
    const QRgb magenta = qRgb(255, 0, 255);
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(magenta);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) {
            strip.setPixel(x, y, qRgb(200, 0, 0));
            strip.setPixel(16 + x, y, qRgb(0, 0, 200));
        }
    const QImage result = RescaleGlyphStrip(strip, 2, 144, 96, ButtonFaceBackground, true);
    ASSERT_EQ(result.size(), QSize(48, 24));
    EXPECT_EQ(result.pixel(0, 23) & 0xFFFFFF, magenta & 0xFFFFFF);
    EXPECT_EQ(result.pixel(47, 0) & 0xFFFFFF, magenta & 0xFFFFFF);
    EXPECT_EQ(result.pixel(12, 12) & 0xFFFFFF, qRgb(200, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(result.pixel(24 + 12, 12) & 0xFFFFFF, qRgb(0, 0, 200) & 0xFFFFFF);
    InstallBitmapScaling({});
}
