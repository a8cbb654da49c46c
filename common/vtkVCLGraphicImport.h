#pragma once
// A vtkImageData source over a Qt image: rows bottom-up as VTK wants them,
// 3 bytes R, G, B or 4 bytes R, G, B, A a pixel. Transparent pixels are black
// with alpha 0, so the resampler mixes colour and alpha alike.
#include <cstdint>
#include <vector>

#include <vtkImageAlgorithm.h>

class QImage;

class vtkVCLGraphicImport : public vtkImageAlgorithm {
public:
    static vtkVCLGraphicImport* New();
    vtkTypeMacro(vtkVCLGraphicImport, vtkImageAlgorithm);

    // Colours only (RGB); any alpha of the image is ignored. Null is ignored.
    void SetBitmap(const QImage* source);
    // RGBA: when transparent is set, pixels of transparentColor (0x00BBGGRR)
    // become (0, 0, 0, 0), all others are opaque. Null is ignored.
    void SetBitmapTransparent(const QImage* source, bool transparent, std::uint32_t transparentColor);
    // RGBA: a white mask pixel marks a transparent pixel. Nothing happens when
    // either is null or their sizes differ.
    void SetBitmapWithMask(const QImage* image, const QImage* mask);
    // RGBA with the image's own alpha, colours premultiplied so that resampling
    // weighs them by their coverage. Null is ignored.
    void SetImageWithAlpha(const QImage* source);

    int GetImageWidth() const { return this->ImageWidth; }
    int GetImageHeight() const { return this->ImageHeight; }
    bool GetHasAlpha() const { return this->HasAlpha; }

protected:
    vtkVCLGraphicImport();
    ~vtkVCLGraphicImport() override = default;

    int RequestInformation(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
    void ExecuteDataWithInformation(vtkDataObject* output, vtkInformation* outInfo) override;

    // ImageHeight rows from the bottom row up, no padding.
    std::vector<unsigned char> Pixels;
    int ImageWidth = 0;
    int ImageHeight = 0;
    bool HasAlpha = false;

private:
    void Resize(int width, int height, bool alpha);
    vtkVCLGraphicImport(const vtkVCLGraphicImport&) = delete;
    void operator=(const vtkVCLGraphicImport&) = delete;
};
