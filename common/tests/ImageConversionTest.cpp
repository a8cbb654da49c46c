/*
 * Tests conversion between QImage and vtkImageData in both directions, and the rescaling helpers.
 * Import turns a QImage into VTK scalars, with transparency taken from a key colour, a one-bit
 * mask or real alpha. Export composites RGBA data back into a QImage, a key colour or a mask.
 * Picture and RGBARow build tiny inputs with known pixels so each expected value can be traced by
 * hand. Color packs r, g and b into the 0x00BBGGRR form that the key and background arguments
 * take.
 */
#include <gtest/gtest.h>

#include "BitmapScaling.h"
#include "vtkErrorObserver.h"
#include "vtkVCLBitmapExport.h"
#include "vtkVCLGraphicImport.h"

#include <QImage>

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>

#include <array>

namespace {

// 0x00BBGGRR from r, g, b.
constexpr std::uint32_t Color(int r, int g, int b) { return std::uint32_t(b) << 16 | std::uint32_t(g) << 8 | std::uint32_t(r); }

// Reads the first unsigned-char components at (x, y) and puts -1 in the fourth slot for
// three-component images, so RGB and RGBA pixels compare as the same array type.
std::array<int, 4> PixelOf(vtkImageData* image, int x, int y)
{
    auto* p = static_cast<unsigned char*>(image->GetScalarPointer(x, y, 0));
    const int n = image->GetNumberOfScalarComponents();
    return {p[0], p[1], p[2], n == 4 ? p[3] : -1};
}

// Alpha is dropped, so keyed and composited results are compared by colour alone.
std::array<int, 3> RGBOf(const QImage& image, int x, int y)
{
    const QRgb c = image.pixel(x, y);
    return {qRed(c), qGreen(c), qBlue(c)};
}

vtkImageData* Imported(vtkVCLGraphicImport* import)
{
    import->Update();
    // Update must run after each Set call, or the output would still hold the previous conversion.
    return import->GetOutput();
}

// A 3 x 2 picture: top row red, green, fuchsia; bottom row blue, white, black.
QImage Picture()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(2, 0, qRgb(255, 0, 255));
    image.setPixel(0, 1, qRgb(0, 0, 255));
    image.setPixel(1, 1, qRgb(255, 255, 255));
    image.setPixel(2, 1, qRgb(0, 0, 0));
    return image;
}

// A one-row RGBA image with the given pixels.
vtkSmartPointer<vtkImageData> RGBARow(const std::vector<std::array<unsigned char, 4>>& pixels)
{
    // Bytes are copied as given, with no premultiplication. The export test supplies a pixel that
    // is already premultiplied.
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(int(pixels.size()), 1, 1);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        std::copy_n(pixels[i].data(), 4, static_cast<unsigned char*>(image->GetScalarPointer(int(i), 0, 0)));
    return image;
}

} // namespace

// VTK rows run bottom-up, so VTK (0,0) is Picture's bottom-left blue and VTK (1,1) is its
// top-middle green. A plain import has three components with no alpha.
TEST(ImageConversionTest, ImportTurnsRowsBottomUp)
{
    auto import = vtkSmartPointer<vtkVCLGraphicImport>::New();
    const QImage picture = Picture();
    import->SetBitmap(&picture);
    vtkImageData* image = Imported(import);
    int dims[3];
    image->GetDimensions(dims);
    EXPECT_EQ(dims[0], 3);
    EXPECT_EQ(dims[1], 2);
    EXPECT_EQ(image->GetNumberOfScalarComponents(), 3);
    EXPECT_STREQ(image->GetPointData()->GetScalars()->GetName(), "scalars");
    EXPECT_EQ(PixelOf(image, 0, 0), (std::array<int, 4>{0, 0, 255, -1}));  // bottom-left: blue
    EXPECT_EQ(PixelOf(image, 1, 1), (std::array<int, 4>{0, 255, 0, -1}));  // top-middle: green

    import->SetBitmapTransparent(&picture, true, Color(255, 0, 255));
    image = Imported(import);
    // With keying on, VTK (2,1) is the fuchsia top-right pixel and becomes fully zero. Every other
    // pixel, such as the red at (0,1), gets alpha 255.
    EXPECT_EQ(PixelOf(image, 2, 1), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(PixelOf(image, 0, 1), (std::array<int, 4>{255, 0, 0, 255}));
    import->SetBitmapTransparent(&picture, false, Color(255, 0, 255));
    // With keying off, fuchsia stays its own colour, and the output still carries an alpha of 255.
    EXPECT_EQ(PixelOf(Imported(import), 2, 1), (std::array<int, 4>{255, 0, 255, 255}));

    QImage mask(3, 2, QImage::Format_Mono);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mask.fill(0);
    // A set mask bit means transparent. Picture's bottom-middle is VTK (1,0) after the row flip.
    mask.setPixel(1, 1, 1);  // bottom-middle transparent
    import->SetBitmapWithMask(&picture, &mask);
    image = Imported(import);
    EXPECT_EQ(PixelOf(image, 1, 0), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(PixelOf(image, 0, 0), (std::array<int, 4>{0, 0, 255, 255}));

    // A mask of another size changes nothing.
    const QImage small(1, 1, QImage::Format_Mono);
    import->SetBitmapWithMask(&picture, &small);
    import->SetBitmap(nullptr);
    // Both the mismatched mask and the null bitmap are ignored: width and alpha remain from the
    // last valid input.
    EXPECT_EQ(import->GetImageWidth(), 3);
    EXPECT_TRUE(import->GetHasAlpha());
}

TEST(ImageConversionTest, ExportCompositesOverTheBackground)
{
    auto exporter = vtkSmartPointer<vtkVCLBitmapExport>::New();
    // alpha 0, alpha 127, alpha 128 (colour 100 premultiplied), opaque.
    exporter->SetInputData(RGBARow({{{9, 9, 9, 0}}, {{50, 50, 50, 127}}, {{100, 100, 100, 128}}, {{1, 2, 3, 255}}}));
    const std::uint32_t background = Color(200, 200, 200), key = Color(255, 0, 255);

    // The exported colour is c + bg - a*bg/255, treating c as premultiplied. For alpha 127 that
    // gives 50 + 200 - 99 = 151, and for alpha 128 it gives 100 + 200 - 100 = 200. Alpha 0 gives
    // the key colour.
    auto plain = exporter->GetBitmap(background, false, key);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->format(), QImage::Format_RGB888);
    EXPECT_EQ(RGBOf(*plain, 0, 0), (std::array<int, 3>{255, 0, 255}));
    EXPECT_EQ(RGBOf(*plain, 1, 0), (std::array<int, 3>{151, 151, 151}));  // 50 + 200 - 127*200/255
    EXPECT_EQ(RGBOf(*plain, 2, 0), (std::array<int, 3>{200, 200, 200}));  // 100 + 200 - 100
    EXPECT_EQ(RGBOf(*plain, 3, 0), (std::array<int, 3>{1, 2, 3}));

    // With thresholding, alpha 127 becomes the key while alpha 128 is still composited, so the cut
    // falls between those two values.
    auto threshold = exporter->GetBitmap(background, true, key);
    EXPECT_EQ(RGBOf(*threshold, 1, 0), (std::array<int, 3>{255, 0, 255}));
    EXPECT_EQ(RGBOf(*threshold, 2, 0), (std::array<int, 3>{200, 200, 200}));

    std::unique_ptr<QImage> image, mask;
    // The mask marks the two pixels below the threshold with 1. Pixel 0 of the image comes out
    // black under its mask bit, and the opaque pixel keeps its colour.
    exporter->GetBitmapAndMask(image, mask, background, true);
    ASSERT_TRUE(image && mask);
    EXPECT_EQ(mask->format(), QImage::Format_Mono);
    EXPECT_EQ(mask->pixelIndex(0, 0), 1);
    EXPECT_EQ(mask->pixelIndex(1, 0), 1);
    EXPECT_EQ(mask->pixelIndex(2, 0), 0);
    EXPECT_EQ(RGBOf(*image, 0, 0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(RGBOf(*image, 3, 0), (std::array<int, 3>{1, 2, 3}));
}

// Each case breaks one rule: two components, float channels, or a depth of 2. Each must yield no
// bitmap and raise an error event whose text contains the given message.
TEST(ImageConversionTest, ExportRefusesUnusableInput)
{
    struct Case {
        int components;
        int type;
        int depth;
        const char* message;
    };
    const Case cases[] = {
        {2, VTK_UNSIGNED_CHAR, 1, "Input image must be in RGB or RGBA format."},
        {3, VTK_FLOAT, 1, "Input image must have 8-bit pixel channels."},
        {4, VTK_UNSIGNED_CHAR, 2, "Input image extents must be 2D."},
    };
    for (const Case& c : cases) {
        auto input = vtkSmartPointer<vtkImageData>::New();
        input->SetDimensions(2, 2, c.depth);
        input->AllocateScalars(c.type, c.components);
        auto exporter = vtkSmartPointer<vtkVCLBitmapExport>::New();
        // New returns an object the caller already owns once, and Take adopts that reference
        // without adding another.
        auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
        exporter->AddObserver(vtkCommand::ErrorEvent, observer);
        exporter->SetInputData(input);
        EXPECT_EQ(exporter->GetBitmap(0, false, 0), nullptr);
        EXPECT_NE(observer->GetErrorMessage().find(c.message), std::string::npos) << observer->GetErrorMessage();
        auto keep = std::make_unique<QImage>(1, 1, QImage::Format_RGB888);
        QImage* before = keep.get();
        std::unique_ptr<QImage> mask;
        // On refusal the caller's image object is left in place, the same pointer, and no mask is
        // made.
        exporter->GetBitmapAndMask(keep, mask, 0, false);
        EXPECT_EQ(keep.get(), before);
        EXPECT_EQ(mask, nullptr);
    }
    auto exporter = vtkSmartPointer<vtkVCLBitmapExport>::New();
    auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    exporter->AddObserver(vtkCommand::ErrorEvent, observer);
    // An exporter with no input at all also refuses, and reports its own message.
    EXPECT_EQ(exporter->GetBitmap(0, false, 0), nullptr);
    EXPECT_NE(observer->GetErrorMessage().find("No input image found."), std::string::npos);
}

// The expected pixels come from Qt's own premultiplication of the source. This pins the round trip
// to Qt's rounding, including the column where x == 0 has alpha 0.
TEST(ImageConversionTest, AlphaSurvivesARoundTrip)
{
    QImage source(4, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            source.setPixel(x, y, qRgba(40 * x, 60 * y, 200, x == 0 ? 0 : 64 * x + 50));
    auto import = vtkSmartPointer<vtkVCLGraphicImport>::New();
    import->SetImageWithAlpha(&source);
    auto exporter = vtkSmartPointer<vtkVCLBitmapExport>::New();
    exporter->SetInputConnection(import->GetOutputPort());
    auto back = exporter->GetImageWithAlpha();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->format(), QImage::Format_ARGB32_Premultiplied);
    const QImage expected = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(back->pixel(x, y), expected.pixel(x, y)) << x << "," << y;
}

TEST(ImageConversionTest, RescalingGivesExactSizesAndKeepsTransparency)
{
    // Left half opaque red, right half transparent.
    QImage source(16, 8, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            source.setPixel(x, y, qRgba(255, 0, 0, 255));
    // The sizes cover doubling, uneven shrinks, extreme stretches and 1:1.
    for (auto size : {std::array<int, 2>{32, 16}, {7, 5}, {100, 3}, {16, 8}}) {
        SCOPED_TRACE(size[0]);
        auto scaled = RescaleImageWithAlpha(source, size[0], size[1]);
        ASSERT_NE(scaled, nullptr);
        EXPECT_EQ(scaled->width(), size[0]);
        EXPECT_EQ(scaled->height(), size[1]);
        EXPECT_EQ(qAlpha(scaled->pixel(0, 0)), 255);
        EXPECT_EQ(qAlpha(scaled->pixel(size[0] - 1, size[1] - 1)), 0);
        for (int y = 0; y < scaled->height(); ++y)
            for (int x = 0; x < scaled->width(); ++x) {
                const QRgb p = scaled->pixel(x, y);
                // A premultiplied colour can never exceed its alpha, and blue must stay 0: no
                // colour may bleed in from the transparent half.
                ASSERT_LE(qRed(p), qAlpha(p));  // valid premultiplied
                ASSERT_EQ(qBlue(p), 0);
            }
    }

    const QImage picture = Picture();
    auto graphic = RescaleGraphic(picture, 6, 4);
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->size(), QSize(6, 4));

    // Picture's fuchsia top-right ends at (5,0) after doubling, and keying keeps it exactly the
    // key colour instead of a blend.
    auto keyed = RescaleBitmap(picture, 6, 4, Color(0, 0, 0), true, true, Color(255, 0, 255));
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(keyed->size(), QSize(6, 4));
    EXPECT_EQ(RGBOf(*keyed, 5, 0), (std::array<int, 3>{255, 0, 255}));  // the fuchsia corner stays keyed

    QImage mask(3, 2, QImage::Format_Mono);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mask.fill(0);
    // The masked source pixel (2,0) maps to (4..5, 0..1) at twice the size. (5,0) must stay set
    // and the opposite corner (0,3) clear.
    mask.setPixel(2, 0, 1);
    std::unique_ptr<QImage> newImage, newMask;
    RescaleBitmapWithMask(picture, mask, 6, 4, Color(0, 0, 0), true, newImage, newMask);
    ASSERT_TRUE(newImage && newMask);
    EXPECT_EQ(newMask->size(), QSize(6, 4));
    EXPECT_EQ(newMask->pixelIndex(5, 0), 1);
    EXPECT_EQ(newMask->pixelIndex(0, 3), 0);
}

TEST(ImageConversionTest, RescalingNothingGivesNothing)
{
    const QImage picture = Picture();
    const QImage wrongMask(5, 5, QImage::Format_Mono);
    std::unique_ptr<QImage> image, mask;
    // A mask that differs in size from the image, and a null source, may give no image or a
    // degenerate one. Null and at most one pixel wide are both accepted.
    RescaleBitmapWithMask(picture, wrongMask, 6, 4, 0, false, image, mask);
    EXPECT_TRUE(!image || image->isNull() || image->width() <= 1);
    auto fromNull = RescaleImageWithAlpha(QImage(), 4, 4);
    EXPECT_TRUE(!fromNull || fromNull->width() <= 1);
}

TEST(ImageConversionTest, OnePixelSidesStretchToTheWantedSize)
{
    // A one-pixel column and a one-pixel row: resampling alone cannot widen that axis.
    QImage column(1, 3, QImage::Format_RGB32);
    column.setPixel(0, 0, qRgb(255, 0, 0));
    column.setPixel(0, 1, qRgb(0, 255, 0));
    column.setPixel(0, 2, qRgb(0, 0, 255));
    QImage row(3, 1, QImage::Format_RGB32);
    row.setPixel(0, 0, qRgb(255, 0, 0));
    row.setPixel(1, 0, qRgb(0, 255, 0));
    row.setPixel(2, 0, qRgb(0, 0, 255));
    struct Case {
        const QImage* source;
        QSize size;
    };
    // The column widens from 1 to 4, the row grows from 1 to 5 tall, and the last case changes
    // both axes of the column.
    for (const Case& c : {Case{&column, QSize(4, 3)}, Case{&row, QSize(3, 5)}, Case{&column, QSize(2, 6)}}) {
        SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()));
        auto graphic = RescaleGraphic(*c.source, c.size.width(), c.size.height());
        ASSERT_NE(graphic, nullptr);
        EXPECT_EQ(graphic->size(), c.size);
        auto keyed = RescaleBitmap(*c.source, c.size.width(), c.size.height(), 0, false, true, Color(0, 0, 255));
        ASSERT_NE(keyed, nullptr);
        EXPECT_EQ(keyed->size(), c.size);
        auto alpha = RescaleImageWithAlpha(*c.source, c.size.width(), c.size.height());
        ASSERT_NE(alpha, nullptr);
        EXPECT_EQ(alpha->size(), c.size);
        QImage mask(c.source->size(), QImage::Format_Mono);
        mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        mask.fill(0);
        mask.setPixel(0, 0, 1);
        std::unique_ptr<QImage> newImage, newMask;
        RescaleBitmapWithMask(*c.source, mask, c.size.width(), c.size.height(), 0, false, newImage, newMask);
        ASSERT_TRUE(newImage && newMask);
        EXPECT_EQ(newImage->size(), c.size);
        EXPECT_EQ(newMask->size(), c.size);
        // The one-pixel axis repeats its pixel: the first source pixel's mask bit and colour.
        EXPECT_EQ(newMask->pixelIndex(0, 0), 1);
        // Red, the first source pixel, sits at the origin, and blue, the last, at the far corner.
        // The last check, at the far end of the one-pixel axis, must repeat red.
        EXPECT_EQ(RGBOf(*graphic, 0, 0), (std::array<int, 3>{255, 0, 0}));
        const int lastX = c.size.width() - 1, lastY = c.size.height() - 1;
        EXPECT_EQ(RGBOf(*graphic, lastX, lastY), (std::array<int, 3>{0, 0, 255}));
        if (c.source == &column)
            EXPECT_EQ(RGBOf(*graphic, lastX, 0), (std::array<int, 3>{255, 0, 0}));
        else
            EXPECT_EQ(RGBOf(*graphic, 0, lastY), (std::array<int, 3>{255, 0, 0}));
    }
}
