/*
 * Keeps one picture as a packed byte buffer and serves it as a 2D vtkImageData. Each setter has Qt
 * convert the source to RGB888 or premultiplied RGBA8888, resizes and zeroes Pixels, writes the
 * rows bottom-up, and calls Modified so the pipeline runs again. RequestInformation announces the
 * extent and component count from ImageWidth, ImageHeight and HasAlpha. ExecuteDataWithInformation
 * hands out Pixels as the output scalars without copying, so both follow the last setter called.
 */
#include "vtkVCLGraphicImport.h"

#include <QImage>

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkStreamingDemandDrivenPipeline.h>
#include <vtkUnsignedCharArray.h>

vtkObjectFactoryNewMacro(vtkVCLGraphicImport);

namespace {
// Writes the RGB888 image as R, G, B, A rows from the bottom row up: (0, 0, 0, 0)
// where transparent(x, y, pixel) holds, the opaque colour elsewhere.
template <typename Transparent>
void FillRGBA(const QImage& rgb, unsigned char* out, Transparent transparent)
{
    // Qt rows run top-down, so the loop starts at the last Qt row to write VTK row 0 first, while
    // out only moves forward.
    for (int y = rgb.height() - 1; y >= 0; --y) {
        const unsigned char* in = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x, in += 3, out += 4) {
            // Skipping relies on Resize having zeroed the buffer, which leaves a transparent pixel
            // at (0, 0, 0, 0).
            if (transparent(x, y, in))
                continue;  // stays 0, 0, 0, 0
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
    }
}
} // namespace

vtkVCLGraphicImport::vtkVCLGraphicImport()
{
    this->SetNumberOfInputPorts(0);
}

void vtkVCLGraphicImport::Resize(int width, int height, bool alpha)
{
    this->ImageWidth = width;
    this->ImageHeight = height;
    this->HasAlpha = alpha;
    // Every byte is reset to 0, which FillRGBA relies on. The size is formed in size_t, not int;
    // for example, 5 by 2 with alpha gives 40 bytes.
    this->Pixels.assign(size_t(width) * size_t(height) * (alpha ? 4 : 3), 0);
}

void vtkVCLGraphicImport::SetBitmap(const QImage* source)
{
    if (!source)
        return;
    const QImage rgb = source->convertToFormat(QImage::Format_RGB888);
    this->Resize(rgb.width(), rgb.height(), false);
    // Qt pads each scanline to a multiple of 4 bytes, so rows are copied one by one. Width 5
    // copies 15 bytes out of a 16-byte scanline.
    const size_t rowBytes = size_t(rgb.width()) * 3;
    for (int y = 0; y < rgb.height(); ++y)
        std::copy_n(rgb.constScanLine(rgb.height() - 1 - y), rowBytes, this->Pixels.data() + size_t(y) * rowBytes);
    this->Modified();
}

void vtkVCLGraphicImport::SetBitmapTransparent(const QImage* source, bool transparent, std::uint32_t transparentColor)
{
    if (!source)
        return;
    const QImage rgb = source->convertToFormat(QImage::Format_RGB888);
    // Only the low 24 bits take part, so a value in the top byte never prevents a match.
    transparentColor &= 0xFFFFFF;
    this->Resize(rgb.width(), rgb.height(), true);
    FillRGBA(rgb, this->Pixels.data(), [&](int, int, const unsigned char* in) {
        // Rebuilds 0x00BBGGRR from the stored R, G, B: pixel (255, 0, 0) gives 0x0000FF.
        const std::uint32_t color = std::uint32_t(in[2]) << 16 | std::uint32_t(in[1]) << 8 | in[0];
        return transparent && color == transparentColor;
    });
    this->Modified();
}

void vtkVCLGraphicImport::SetBitmapWithMask(const QImage* image, const QImage* mask)
{
    if (!image || !mask || image->size() != mask->size())
        return;
    const QImage rgb = image->convertToFormat(QImage::Format_RGB888);
    const QImage gray = mask->convertToFormat(QImage::Format_Grayscale8);
    this->Resize(rgb.width(), rgb.height(), true);
    // y is the Qt row passed by FillRGBA, so the mask is read in Qt order too. A grey of 128 or
    // above counts as white.
    FillRGBA(rgb, this->Pixels.data(),
             [&](int x, int y, const unsigned char*) { return gray.constScanLine(y)[x] >= 128; });
    this->Modified();
}

void vtkVCLGraphicImport::SetImageWithAlpha(const QImage* source)
{
    if (!source)
        return;
    // Qt multiplies each colour by its alpha here, so a colour byte never exceeds its alpha.
    const QImage rgba = source->convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    this->Resize(rgba.width(), rgba.height(), true);
    const size_t rowBytes = size_t(rgba.width()) * 4;
    for (int y = 0; y < rgba.height(); ++y)
        std::copy_n(rgba.constScanLine(rgba.height() - 1 - y), rowBytes, this->Pixels.data() + size_t(y) * rowBytes);
    this->Modified();
}

int vtkVCLGraphicImport::RequestInformation(vtkInformation*, vtkInformationVector**,
                                            vtkInformationVector* outputVector)
{
    vtkInformation* outInfo = outputVector->GetInformationObject(0);
    // An empty image gives extent 0..-1 on both axes, which means no points.
    const int extent[6] = {0, this->ImageWidth - 1, 0, this->ImageHeight - 1, 0, 0};
    outInfo->Set(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), extent, 6);
    const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
    outInfo->Set(vtkDataObject::SPACING(), spacing, 3);
    outInfo->Set(vtkDataObject::ORIGIN(), origin, 3);
    vtkDataObject::SetPointDataActiveScalarInfo(outInfo, VTK_UNSIGNED_CHAR, this->HasAlpha ? 4 : 3);
    return 1;
}

void vtkVCLGraphicImport::ExecuteDataWithInformation(vtkDataObject* output, vtkInformation*)
{
    vtkImageData* image = vtkImageData::SafeDownCast(output);
    if (!image)
        return;
    const int components = this->HasAlpha ? 4 : 3;
    image->SetExtent(0, this->ImageWidth - 1, 0, this->ImageHeight - 1, 0, 0);
    image->SetSpacing(1, 1, 1);
    image->SetOrigin(0, 0, 0);
    // The image refers to our buffer without a copy; VTK must not free it.
    vtkNew<vtkUnsignedCharArray> scalars;
    scalars->SetNumberOfComponents(components);
    scalars->SetName("scalars");
    // The last argument 1 tells VTK the array does not own the memory. The size passed is the byte
    // count, so there are size / components tuples.
    scalars->SetVoidArray(this->Pixels.empty() ? nullptr : this->Pixels.data(),
                          vtkIdType(this->Pixels.size()), 1);
    image->GetPointData()->SetScalars(scalars);
}
