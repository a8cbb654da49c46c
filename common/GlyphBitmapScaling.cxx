/*
 * Plugs the VTK-based bitmap scaling into the glyph rescaling code by filling a BitmapScaling
 * table of callbacks and passing it to InstallBitmapScaling. Each callback converts QRgb colours
 * to the 0x00BBGGRR form and reorders arguments for the BitmapScaling.h functions. It also turns
 * their unique_ptr results into QImage values.
 */
#include "GlyphBitmapScaling.h"

#include <QImage>

#include <cstdint>
#include <memory>

#include "BitmapScaling.h"
#include "general/GlyphRescaling.h"

namespace {
// QRgb (0xAARRGGBB) to the 0x00BBGGRR colour the bitmap scaling speaks.
std::uint32_t ToColorRef(QRgb c)
{
    // Alpha is dropped and red and blue swap places: 0xFF102030 becomes 0x00302010.
    return (static_cast<std::uint32_t>(qBlue(c)) << 16) | (static_cast<std::uint32_t>(qGreen(c)) << 8) |
           static_cast<std::uint32_t>(qRed(c));
}

QImage Taken(std::unique_ptr<QImage> image)
{
    // A null result becomes a null QImage, so callers see failure as QImage::isNull.
    return image ? std::move(*image) : QImage();
}
} // namespace

void InstallGlyphBitmapScaling()
{
    BitmapScaling scaling;
    scaling.RescaleBitmap = [](const QImage& source, bool transparent, QRgb transparentColor, int width,
                               int height, QRgb background, bool alphaThreshold) {
        // The global-scope qualifier selects the free function rather than the BitmapScaling
        // member of the same name.
        return Taken(::RescaleBitmap(source, width, height, ToColorRef(background), alphaThreshold,
                                     transparent, ToColorRef(transparentColor)));
    };
    scaling.RescaleBitmapWithMask = [](const QImage& image, const QImage& mask, int width, int height,
                                       QRgb background, bool alphaThreshold, QImage* newImage,
                                       QImage* newMask) {
        // These start null and stay null when the rescale fails, so both outputs then become null
        // QImages.
        std::unique_ptr<QImage> img;
        std::unique_ptr<QImage> msk;
        ::RescaleBitmapWithMask(image, mask, width, height, ToColorRef(background), alphaThreshold, img, msk);
        *newImage = Taken(std::move(img));
        *newMask = Taken(std::move(msk));
    };
    scaling.RescaleGraphic = [](const QImage& source, int width, int height) {
        return Taken(::RescaleGraphic(source, width, height));
    };
    InstallBitmapScaling(std::move(scaling));
}
