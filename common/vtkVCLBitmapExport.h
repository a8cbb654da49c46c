#pragma once
// Turns the vtkImageData on its input (3 or 4 unsigned-char components, 2D)
// into Qt images: 24-bit colour with transparency composited or marked, a
// 1-bit mask, or premultiplied ARGB. Work is done on demand by the getters.
#include <cstdint>
#include <memory>

#include <vtkImageAlgorithm.h>

class QImage;
class vtkImageData;

class vtkVCLBitmapExport : public vtkImageAlgorithm {
public:
    static vtkVCLBitmapExport* New();
    vtkTypeMacro(vtkVCLBitmapExport, vtkImageAlgorithm);

    // A 24-bit image (QImage::Format_RGB888). A pixel of alpha 0 (or, with
    // alphaThreshold, of alpha <= 127) gets transparentColor; any other is
    // composited over background by the premultiplied rule. Colours are
    // 0x00BBGGRR. Empty when the input is unusable (an error event says why).
    std::unique_ptr<QImage> GetBitmap(std::uint32_t background, bool alphaThreshold, std::uint32_t transparentColor);
    // As GetBitmap, transparent pixels black in image and set (white, index 1)
    // in mask (QImage::Format_Mono). Outputs untouched when the input is unusable.
    void GetBitmapAndMask(std::unique_ptr<QImage>& image, std::unique_ptr<QImage>& mask, std::uint32_t background,
                          bool alphaThreshold);
    // A premultiplied ARGB image keeping the alpha channel (opaque for 3 components).
    std::unique_ptr<QImage> GetImageWithAlpha();

protected:
    vtkVCLBitmapExport();
    ~vtkVCLBitmapExport() override = default;

    int FillInputPortInformation(int port, vtkInformation* info) override;
    int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override { return 1; }

private:
    // The input brought up to date, or null after reporting why it cannot be used.
    vtkImageData* CheckedInput();
    vtkVCLBitmapExport(const vtkVCLBitmapExport&) = delete;
    void operator=(const vtkVCLBitmapExport&) = delete;
};
