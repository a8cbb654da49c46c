/*
 * Turns the image on the filter's input into Qt images only when a getter is called, since the
 * filter has no output port and RequestData does nothing. Each getter starts with CheckedInput,
 * which brings the upstream producer up to date over its whole extent and checks for one z slice
 * of 3 or 4 unsigned-char components. The getters read VTK rows from the bottom up and write Qt
 * scanlines from the top down, so the picture comes out in Qt row order. PixelRule, made from a
 * 0x00BBGGRR colour, decides which RGBA pixels are transparent and how the rest are blended over
 * the background.
 */
#include "vtkVCLBitmapExport.h"

#include <QImage>

#include <vtkDataArray.h>
#include <vtkDataSetAttributes.h>
#include <vtkImageData.h>
#include <vtkInformation.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkStreamingDemandDrivenPipeline.h>

#include <algorithm>

vtkObjectFactoryNewMacro(vtkVCLBitmapExport);

namespace {
// Per-pixel policy shared by GetBitmap and GetBitmapAndMask; background holds the colour bytes
// unpacked by MakeRule.
struct PixelRule {
    unsigned background[3];  // R, G, B
    bool alphaThreshold;

    // With alphaThreshold the cut is at half: alpha 127 is transparent and 128 is composited.
    // Without it, only alpha 0 is transparent.
    bool Transparent(unsigned alpha) const { return alpha == 0 || (alphaThreshold && alpha <= 127); }
    // Premultiplied colour over the background; an opaque pixel keeps its colour.
    unsigned char Composite(unsigned c, unsigned alpha, int channel) const
    {
        const unsigned b = background[channel];
        // The colour c is taken as already multiplied by alpha, so the background adds b times
        // (255 - alpha) / 255. Example: c 100, alpha 128, b 200 gives 100 + 200 - 25600/255 = 100
        // + 200 - 100 = 200. At alpha 255 the background term cancels and c is kept. The min keeps
        // a colour above its alpha from wrapping past 255.
        return static_cast<unsigned char>(std::min(255u, c + b - (alpha * b) / 255));
    }
};

PixelRule MakeRule(std::uint32_t background, bool alphaThreshold)
{
    // The low byte is red and the third byte is blue: 0x00FF8000 gives R 0, G 128, B 255.
    return {{background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF}, alphaThreshold};
}

QImage MakeMask(int width, int height)
{
    QImage mask(width, height, QImage::Format_Mono);
    // Index 0 is black and index 1 is white. fill(0) clears every bit, so all pixels start black
    // and callers set single bits for transparent pixels.
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mask.fill(0);
    return mask;
}

// Row y of the image (bottom-up), at its first column.
const unsigned char* Row(vtkImageData* image, const int* extent, int y)
{
    // Row y counts from extent[2], so y 0 is the lowest row. The pointer is at the first column of
    // the single z slice, extent[4].
    return static_cast<const unsigned char*>(image->GetScalarPointer(extent[0], extent[2] + y, extent[4]));
}
} // namespace

vtkVCLBitmapExport::vtkVCLBitmapExport()
{
    // A sink: results leave only through the getters.
    this->SetNumberOfOutputPorts(0);
}

int vtkVCLBitmapExport::FillInputPortInformation(int, vtkInformation* info)
{
    info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkImageData");
    return 1;
}

// Every failure raises a VTK error and returns null, which each getter turns into an empty result.
vtkImageData* vtkVCLBitmapExport::CheckedInput()
{
    if (this->GetNumberOfInputConnections(0) == 0 || !this->GetInputAlgorithm(0, 0)) {
        vtkErrorMacro(<< "No input image found.");
        return nullptr;
    }
    vtkAlgorithm* producer = this->GetInputAlgorithm(0, 0);
    // Fetches the pipeline information, the whole extent and the announced scalar type, without
    // producing data yet.
    producer->UpdateInformation();
    if (!vtkImageData::SafeDownCast(this->GetInputDataObject(0, 0))) {
        vtkErrorMacro(<< "No input image found.");
        return nullptr;
    }
    vtkInformation* inInfo = this->GetInputInformation(0, 0);
    vtkInformation* scalars = vtkDataObject::GetActiveFieldInformation(
        inInfo, vtkDataObject::FIELD_ASSOCIATION_POINTS, vtkDataSetAttributes::SCALARS);
    const int components = scalars && scalars->Has(vtkDataObject::FIELD_NUMBER_OF_COMPONENTS())
                               ? scalars->Get(vtkDataObject::FIELD_NUMBER_OF_COMPONENTS())
                               : 0;
    const int type = scalars && scalars->Has(vtkDataObject::FIELD_ARRAY_TYPE())
                         ? scalars->Get(vtkDataObject::FIELD_ARRAY_TYPE())
                         : -1;
    // Images made with SetInputData carry their scalar information only on the data.
    vtkImageData* image = vtkImageData::SafeDownCast(this->GetInputDataObject(0, 0));
    // When the pipeline announced no active scalars, the checks use the data object's own scalar
    // type and component count.
    const int actualComponents = scalars ? components : image->GetNumberOfScalarComponents();
    const int actualType = scalars ? type : image->GetScalarType();
    if (actualComponents != 3 && actualComponents != 4) {
        vtkErrorMacro(<< "Input image must be in RGB or RGBA format.");
        return nullptr;
    }
    if (actualType != VTK_UNSIGNED_CHAR) {
        vtkErrorMacro(<< "Input image must have 8-bit pixel channels.");
        return nullptr;
    }
    int whole[6];
    inInfo->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), whole);
    // More than one z slice is a volume, which cannot become one bitmap.
    if (whole[5] > whole[4]) {
        vtkErrorMacro(<< "Input image extents must be 2D.");
        return nullptr;
    }
    // Runs the producer over its whole extent. The data object is fetched again afterwards, since
    // the update may have replaced it.
    producer->UpdateExtent(whole);
    image = vtkImageData::SafeDownCast(this->GetInputDataObject(0, 0));
    // The data may differ from what the pipeline announced; never read past it.
    vtkDataArray* data = image ? image->GetPointData()->GetScalars() : nullptr;
    if (!data || data->GetDataType() != VTK_UNSIGNED_CHAR ||
        (data->GetNumberOfComponents() != 3 && data->GetNumberOfComponents() != 4) ||
        data->GetNumberOfTuples() < vtkIdType(image->GetNumberOfPoints())) {
        vtkErrorMacro(<< "Input image must be in RGB or RGBA format.");
        return nullptr;
    }
    int extent[6];
    image->GetExtent(extent);
    if (extent[5] > extent[4]) {
        vtkErrorMacro(<< "Input image extents must be 2D.");
        return nullptr;
    }
    return image;
}

std::unique_ptr<QImage> vtkVCLBitmapExport::GetBitmap(std::uint32_t background, bool alphaThreshold,
                                                      std::uint32_t transparentColor)
{
    vtkImageData* image = this->CheckedInput();
    if (!image)
        return nullptr;
    int extent[6];
    image->GetExtent(extent);
    // An empty extent such as 0..-1 gives width 0 rather than a negative size, and the loops below
    // do not run.
    const int width = std::max(0, extent[1] - extent[0] + 1), height = std::max(0, extent[3] - extent[2] + 1);
    const int components = image->GetNumberOfScalarComponents();
    const PixelRule rule = MakeRule(background, alphaThreshold);
    // The key is unpacked into R, G, B bytes in the order Format_RGB888 stores them, so it can be
    // copied straight into a pixel.
    const unsigned char key[3] = {static_cast<unsigned char>(transparentColor & 0xFF),
                                  static_cast<unsigned char>((transparentColor >> 8) & 0xFF),
                                  static_cast<unsigned char>((transparentColor >> 16) & 0xFF)};
    auto bitmap = std::make_unique<QImage>(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = Row(image, extent, y);
        // VTK row 0 is the bottom row, so it goes to the last Qt scanline.
        unsigned char* out = bitmap->scanLine(height - 1 - y);
        for (int x = 0; x < width; ++x, in += components, out += 3) {
            // Three components carry no alpha, so colours are copied unchanged and no pixel is
            // transparent.
            if (components == 3) {
                std::copy_n(in, 3, out);
            } else if (rule.Transparent(in[3])) {
                std::copy_n(key, 3, out);
            } else {
                for (int c = 0; c < 3; ++c)
                    out[c] = rule.Composite(in[c], in[3], c);
            }
        }
    }
    return bitmap;
}

void vtkVCLBitmapExport::GetBitmapAndMask(std::unique_ptr<QImage>& image, std::unique_ptr<QImage>& mask,
                                          std::uint32_t background, bool alphaThreshold)
{
    vtkImageData* input = this->CheckedInput();
    if (!input)
        return;
    int extent[6];
    input->GetExtent(extent);
    const int width = std::max(0, extent[1] - extent[0] + 1), height = std::max(0, extent[3] - extent[2] + 1);
    const int components = input->GetNumberOfScalarComponents();
    const PixelRule rule = MakeRule(background, alphaThreshold);
    auto bitmap = std::make_unique<QImage>(width, height, QImage::Format_RGB888);
    auto bits = std::make_unique<QImage>(MakeMask(width, height));
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = Row(input, extent, y);
        unsigned char* out = bitmap->scanLine(height - 1 - y);
        unsigned char* maskLine = bits->scanLine(height - 1 - y);
        for (int x = 0; x < width; ++x, in += components, out += 3) {
            if (components == 4 && rule.Transparent(in[3])) {
                out[0] = out[1] = out[2] = 0;
                // Format_Mono keeps the leftmost pixel in the highest bit: x 10 sets bit 0x20 of
                // byte 1.
                maskLine[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
            } else if (components == 4) {
                for (int c = 0; c < 3; ++c)
                    out[c] = rule.Composite(in[c], in[3], c);
            } else {
                std::copy_n(in, 3, out);
            }
        }
    }
    // Both outputs are set only after the whole image is done.
    image = std::move(bitmap);
    mask = std::move(bits);
}

std::unique_ptr<QImage> vtkVCLBitmapExport::GetImageWithAlpha()
{
    vtkImageData* input = this->CheckedInput();
    if (!input)
        return nullptr;
    int extent[6];
    input->GetExtent(extent);
    const int width = std::max(0, extent[1] - extent[0] + 1), height = std::max(0, extent[3] - extent[2] + 1);
    const int components = input->GetNumberOfScalarComponents();
    // R, G, B, A bytes are built in a premultiplied byte format first, then Qt converts them to
    // ARGB32_Premultiplied.
    auto result = std::make_unique<QImage>(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = Row(input, extent, y);
        unsigned char* out = result->scanLine(height - 1 - y);
        for (int x = 0; x < width; ++x, in += components, out += 4) {
            // Three-component input is opaque, so alpha is 255 and the min below leaves colours
            // unchanged. For RGBA input, (200, 10, 10, 128) becomes (128, 10, 10, 128).
            const unsigned char alpha = components == 4 ? in[3] : 255;
            // Smooth resampling can overshoot; premultiplied colour never exceeds its alpha.
            for (int c = 0; c < 3; ++c)
                out[c] = std::min(in[c], alpha);
            out[3] = alpha;
        }
    }
    *result = result->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return result;
}
