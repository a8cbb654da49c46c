/*
 * Resizes images to an exact pixel size through a VTK import, vtkImageResample and export chain.
 * Each axis gets a magnification chosen so the resampled extent lands on the wanted size.
 * One-pixel source axes, which resampling cannot widen, are then patched by repetition. The public
 * functions differ only in how the import is fed and which exporter getter builds the result. Each
 * builds a fresh ScalingPipeline and calls Connect only after the import has its image, because
 * Connect reads the import's size.
 */
#include "BitmapScaling.h"

#include "vtkVCLBitmapExport.h"
#include "vtkVCLGraphicImport.h"

#include <QImage>

#include <vtkImageResample.h>
#include <vtkSmartPointer.h>

#include <cmath>

// The search works on extents (size minus one) and needs floor(N * factor) == T. It starts at T /
// N and moves the numerator in steps of 1/16, up until the floor reaches T and then down while it
// exceeds T. Example: t = 8, n = 4 gives T = 7, N = 3. If rounding makes 3 * (7/3) fall just under
// 7, the numerator becomes 7.0625 and the extent floors to 7.
double ComputeMagnification(int t, int n)
{
    // Equal sizes, or a single source pixel (whose extent no factor changes), need no search;
    // the plain ratio would divide by zero there.
    if (t == n || n <= 1 || t < 1)
        return 1.0;
    // A one-pixel target needs extent 0: for example, n = 5 gives 0.125, and 4 * 0.125 = 0.5
    // floors to 0.
    if (t == 1)
        return 0.5 / (n - 1);
    const double T = t - 1, N = n - 1;
    double numerator = T;
    double factor = T / N;
    while (std::floor(N * factor) < T) {
        numerator += 0.0625;
        factor = numerator / N;
    }
    while (std::floor(N * factor) > T) {
        numerator -= 0.0625;
        factor = numerator / N;
    }
    return factor;
}

namespace {
// A source axis of one pixel cannot be widened by resampling (its extent stays 0 whatever the
// factor); every output pixel along it is that one pixel, so it is repeated to the wanted size.
void StretchOnePixelAxes(std::unique_ptr<QImage>& image, int width, int height)
{
    if (!image || image->isNull() || width < 1 || height < 1)
        return;
    const int w = image->width(), h = image->height();
    // This returns unless some source axis is one pixel wide and must grow.
    if ((w != 1 || width == 1) && (h != 1 || height == 1))
        return;
    // The other axis must already be the wanted size; otherwise the image is left as resampled.
    if ((w != 1 && w != width) || (h != 1 && h != height))
        return;
    auto stretched = std::make_unique<QImage>(width, height, image->format());
    if (stretched->isNull())
        return;
    // The colour table is copied first, so indices copied for Format_Mono keep their colours;
    // other formats are copied by RGB value.
    stretched->setColorTable(image->colorTable());
    const bool indexed = image->format() == QImage::Format_Mono;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int sx = w == 1 ? 0 : x, sy = h == 1 ? 0 : y;
            if (indexed)
                stretched->setPixel(x, y, uint(image->pixelIndex(sx, sy)));
            else
                stretched->setPixel(x, y, image->pixel(sx, sy));
        }
    image = std::move(stretched);
}

// import -> resample to the exact size -> export; the caller picks the getter.
struct ScalingPipeline {
    vtkSmartPointer<vtkVCLGraphicImport> import = vtkSmartPointer<vtkVCLGraphicImport>::New();
    vtkSmartPointer<vtkImageResample> resample = vtkSmartPointer<vtkImageResample>::New();
    vtkSmartPointer<vtkVCLBitmapExport> exporter = vtkSmartPointer<vtkVCLBitmapExport>::New();

    void Connect(int width, int height)
    {
        // Interpolation depends on the import's size, which is why the image must be set before
        // Connect.
        resample->SetNumberOfThreads(1);
        // VTK's cubic kernel misreads images under 4 pixels a side; those get linear.
        if (import->GetImageWidth() >= 4 && import->GetImageHeight() >= 4)
            resample->SetInterpolationModeToCubic();
        else
            resample->SetInterpolationModeToLinear();
        resample->SetInputConnection(import->GetOutputPort());
        resample->SetAxisMagnificationFactor(0, ComputeMagnification(width, import->GetImageWidth()));
        resample->SetAxisMagnificationFactor(1, ComputeMagnification(height, import->GetImageHeight()));
        // The third axis is a single slice and stays unscaled.
        resample->SetAxisMagnificationFactor(2, 1.0);
        exporter->SetInputConnection(resample->GetOutputPort());
    }
};
} // namespace

std::unique_ptr<QImage> RescaleGraphic(const QImage& source, int width, int height)
{
    ScalingPipeline pipeline;
    pipeline.import->SetBitmap(&source);
    pipeline.Connect(width, height);
    // Graphics have no transparency input, so background is 0 and no alpha threshold is applied,
    // with fuchsia marking transparent output.
    auto result = pipeline.exporter->GetBitmap(0, false, kTransparentFuchsia);
    StretchOnePixelAxes(result, width, height);
    return result;
}

std::unique_ptr<QImage> RescaleBitmap(const QImage& source, int width, int height, std::uint32_t background,
                                      bool alphaThreshold, bool transparent, std::uint32_t transparentColor)
{
    ScalingPipeline pipeline;
    pipeline.import->SetBitmapTransparent(&source, transparent, transparentColor);
    pipeline.Connect(width, height);
    auto result = pipeline.exporter->GetBitmap(background, alphaThreshold, transparentColor);
    StretchOnePixelAxes(result, width, height);
    return result;
}

void RescaleBitmapWithMask(const QImage& image, const QImage& mask, int width, int height, std::uint32_t background,
                           bool alphaThreshold, std::unique_ptr<QImage>& newImage, std::unique_ptr<QImage>& newMask)
{
    ScalingPipeline pipeline;
    pipeline.import->SetBitmapWithMask(&image, &mask);
    pipeline.Connect(width, height);
    std::unique_ptr<QImage> scaledImage, scaledMask;
    pipeline.exporter->GetBitmapAndMask(scaledImage, scaledMask, background, alphaThreshold);
    // If either output is missing, newImage and newMask keep whatever they held before.
    if (!scaledImage || !scaledMask)
        return;
    // Both are stretched with the same sizes, so image and mask stay pixel-aligned.
    StretchOnePixelAxes(scaledImage, width, height);
    StretchOnePixelAxes(scaledMask, width, height);
    newImage = std::move(scaledImage);
    newMask = std::move(scaledMask);
}

std::unique_ptr<QImage> RescaleImageWithAlpha(const QImage& source, int width, int height)
{
    ScalingPipeline pipeline;
    pipeline.import->SetImageWithAlpha(&source);
    pipeline.Connect(width, height);
    auto result = pipeline.exporter->GetImageWithAlpha();
    StretchOnePixelAxes(result, width, height);
    return result;
}
