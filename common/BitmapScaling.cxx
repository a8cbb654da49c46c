#include "BitmapScaling.h"

#include "vtkVCLBitmapExport.h"
#include "vtkVCLGraphicImport.h"

#include <QImage>

#include <vtkImageResample.h>
#include <vtkSmartPointer.h>

#include <cmath>

double ComputeMagnification(int t, int n)
{
    // Equal sizes, or a single source pixel (whose extent no factor changes), need no search;
    // the plain ratio would divide by zero there.
    if (t == n || n <= 1 || t < 1)
        return 1.0;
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
// import -> resample to the exact size -> export; the caller picks the getter.
struct ScalingPipeline {
    vtkSmartPointer<vtkVCLGraphicImport> import = vtkSmartPointer<vtkVCLGraphicImport>::New();
    vtkSmartPointer<vtkImageResample> resample = vtkSmartPointer<vtkImageResample>::New();
    vtkSmartPointer<vtkVCLBitmapExport> exporter = vtkSmartPointer<vtkVCLBitmapExport>::New();

    void Connect(int width, int height)
    {
        resample->SetNumberOfThreads(1);
        // VTK's cubic kernel misreads images under 4 pixels a side; those get linear.
        if (import->GetImageWidth() >= 4 && import->GetImageHeight() >= 4)
            resample->SetInterpolationModeToCubic();
        else
            resample->SetInterpolationModeToLinear();
        resample->SetInputConnection(import->GetOutputPort());
        resample->SetAxisMagnificationFactor(0, ComputeMagnification(width, import->GetImageWidth()));
        resample->SetAxisMagnificationFactor(1, ComputeMagnification(height, import->GetImageHeight()));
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
    return pipeline.exporter->GetBitmap(0, false, kTransparentFuchsia);
}

std::unique_ptr<QImage> RescaleBitmap(const QImage& source, int width, int height, std::uint32_t background,
                                      bool alphaThreshold, bool transparent, std::uint32_t transparentColor)
{
    ScalingPipeline pipeline;
    pipeline.import->SetBitmapTransparent(&source, transparent, transparentColor);
    pipeline.Connect(width, height);
    return pipeline.exporter->GetBitmap(background, alphaThreshold, transparentColor);
}

void RescaleBitmapWithMask(const QImage& image, const QImage& mask, int width, int height, std::uint32_t background,
                           bool alphaThreshold, std::unique_ptr<QImage>& newImage, std::unique_ptr<QImage>& newMask)
{
    ScalingPipeline pipeline;
    pipeline.import->SetBitmapWithMask(&image, &mask);
    pipeline.Connect(width, height);
    pipeline.exporter->GetBitmapAndMask(newImage, newMask, background, alphaThreshold);
}

std::unique_ptr<QImage> RescaleImageWithAlpha(const QImage& source, int width, int height)
{
    ScalingPipeline pipeline;
    pipeline.import->SetImageWithAlpha(&source);
    pipeline.Connect(width, height);
    return pipeline.exporter->GetImageWithAlpha();
}
