#include "ModelTexture.h"

#include "BitmapScaling.h"
#include "MaxTextureSize.h"

#include <vtkImageData.h>
#include <vtkImageResample.h>
#include <vtkTexture.h>

#include <algorithm>
#include <cstdint>

namespace {
// Used when the card cannot be asked (no display): every driver that runs VTK's
// OpenGL 3.2 renderer in practice takes 4096, and the textures stay sharp.
constexpr unsigned kFallbackMaxTextureSize = 4096;

int NoMaxTextureSizeExponentSetting()
{
    return -1;
}

MaxTextureSizeExponentReader settingReader = &NoMaxTextureSizeExponentSetting;

int PowerOfTwoSide(int side, long long cap)
{
    long long p = 1;
    for (int m = side - 1; m > 0; m /= 2)
        p *= 2;
    return int(std::min(p, cap));
}
} // namespace

int GetMaxTextureSizeExponent()
{
    const int reported = GetMaxTextureSize();
    unsigned m = std::min(4096u, reported > 0 ? unsigned(reported) : kFallbackMaxTextureSize);
    // The largest power of two not above m: for the powers of two that drivers report this is
    // the count of trailing zero bits, and any other value is not cut down to its lowest bit.
    int exponent = 0;
    while (m > 1) {
        m >>= 1;
        ++exponent;
    }
    return exponent;
}

vtkSmartPointer<vtkTexture> MakeTexture(vtkImageData* image, int maxExponent)
{
    if (!image)
        return nullptr;
    int dims[3];
    image->GetDimensions(dims);
    long long cap = 1LL << GetMaxTextureSizeExponent();
    if (maxExponent >= 0 && maxExponent <= 31)
        cap = std::min(cap, 1LL << maxExponent);
    const int width = PowerOfTwoSide(dims[0], cap);
    const int height = PowerOfTwoSide(dims[1], cap);

    auto texture = vtkSmartPointer<vtkTexture>::New();
    texture->InterpolateOn();
    if (width == dims[0] && height == dims[1]) {
        texture->SetInputData(image);
        return texture;
    }
    vtkNew<vtkImageResample> resample;
    resample->SetInterpolationModeToLinear();
    resample->SetAxisMagnificationFactor(0, ComputeMagnification(width, dims[0]));
    resample->SetAxisMagnificationFactor(1, ComputeMagnification(height, dims[1]));
    resample->SetAxisMagnificationFactor(2, 1.0);
    resample->SetInputData(image);
    texture->SetInputConnection(resample->GetOutputPort());
    return texture;
}

vtkSmartPointer<vtkTexture> MakeLimitedTexture(vtkImageData* image)
{
    return MakeTexture(image, settingReader());
}

void SetMaxTextureSizeExponentReader(MaxTextureSizeExponentReader reader)
{
    settingReader = reader ? reader : &NoMaxTextureSizeExponentSetting;
}
