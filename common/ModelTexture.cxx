#include "ModelTexture.h"

#include "BitmapScaling.h"
#include "MaxTextureSize.h"
#include "ModelFolderFile.h"
#include "vtkErrorObserver.h"
#include "vtkPLYReaderD.h"
#include "general/Cx3dtavrimo.h"
#include "platform/Registry.h"

#include <vtkImageData.h>
#include <vtkImageResample.h>
#include <vtkJPEGReader.h>
#include <vtkPolyData.h>
#include <vtkTexture.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

namespace {
// Used when the card cannot be asked (no display): every driver that runs VTK's
// OpenGL 3.2 renderer in practice takes 4096, and the textures stay sharp.
constexpr unsigned kFallbackMaxTextureSize = 4096;

// The optional machine-wide "MaxTextureSizeExponent"; -1 when absent.
int ReadMaxTextureSizeExponentSetting()
{
    platform::Registry registry(platform::RegistryHive::LocalMachine);
    if (!registry.OpenKey(ProductSettingsKey, true) || !registry.ValueExists("MaxTextureSizeExponent"))
        return -1;
    // A value of another type raises the registry's data-type error for the caller to show.
    return registry.ReadInteger("MaxTextureSizeExponent");
}

MaxTextureSizeExponentReader settingReader = &ReadMaxTextureSizeExponentSetting;

int PowerOfTwoSide(int side, long long cap)
{
    long long p = 1;
    for (int m = side - 1; m > 0; m /= 2)
        p *= 2;
    return int(std::min(p, cap));
}
bool IsFile(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// path with its extension replaced by ".ply.jpg" (appended when it has none).
std::string CompanionTexturePath(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + ".ply.jpg";
}
} // namespace

namespace {
struct DecodedTexture {
    int Result = kTextureNotFound;
    vtkSmartPointer<vtkImageData> Image;
};

// Decodes the JPEG texture at path; anything but a JPEG is refused before the
// decoder sees it.
DecodedTexture DecodeTexture(const std::string& path)
{
    DecodedTexture decoded;
    auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    auto jpeg = vtkSmartPointer<vtkJPEGReader>::New();
    jpeg->AddObserver(vtkCommand::ErrorEvent, observer, 0);
    jpeg->SetFileName(path.c_str());
    if (!jpeg->CanReadFile(path.c_str())) {
        decoded.Result = kTextureUnreadable;
        return decoded;
    }
    jpeg->Update();
    if (observer->GetError()) {
        decoded.Result = kTextureUnreadable;
        return decoded;
    }
    decoded.Result = kModelLoaded;
    decoded.Image = jpeg->GetOutput();
    return decoded;
}

// Whether the file begins with a PLY signature (a header worth reading early).
bool StartsLikePly(const char* path)
{
    char magic[4] = {};
    std::ifstream in(path, std::ios::binary);
    return in.read(magic, 4) && magic[0] == 'p' && magic[1] == 'l' && magic[2] == 'y' &&
           (magic[3] == '\n' || magic[3] == '\r');
}

// The texture file for a model: the named one inside the model's folder, else
// the companion; empty when neither exists.
std::string TextureCandidate(const char* path, const char* name)
{
    std::string candidate;
    if (name)
        candidate = ResolveFileInModelFolder(ModelFolderOf(path), name);
    if (!IsFile(candidate))
        candidate = CompanionTexturePath(path);
    return IsFile(candidate) ? candidate : std::string();
}
} // namespace

int LoadPlyWithTexture(const char* path, vtkPolyData* mesh, vtkImageData* texture, std::string* texturePath)
{
    if (!path || !mesh)
        return kModelUnreadable;
    // The texture named in the file's header is decoded while the mesh is read;
    // it is used when the full read names the same file.
    std::string early;
    std::future<DecodedTexture> earlyTexture;
    if (texture && StartsLikePly(path)) {
        char* name = vtkPLYReaderD::ReadTextureFileName(path);
        early = TextureCandidate(path, name);
        std::free(name);
        if (!early.empty())
            earlyTexture = std::async(std::launch::async, DecodeTexture, early);
    }
    auto reader = vtkSmartPointer<vtkPLYReaderD>::New();
    auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    reader->AddObserver(vtkCommand::ErrorEvent, observer, 0);
    reader->SetFileName(path);
    reader->Update();
    if (observer->GetError())
        return kModelUnreadable; // the early decode, if any, is waited for by its future
    // The reader goes with this call, so its arrays can be handed over as they are.
    mesh->ShallowCopy(reader->GetOutput());
    if (!texture)
        return kModelLoaded;

    // The named texture is looked for only inside the model's folder.
    const std::string candidate = TextureCandidate(path, reader->GetTextureFileName());
    if (candidate.empty())
        return kTextureNotFound;
    if (texturePath)
        *texturePath = candidate;
    const DecodedTexture decoded =
        earlyTexture.valid() && candidate == early ? earlyTexture.get() : DecodeTexture(candidate);
    if (decoded.Result == kModelLoaded)
        texture->ShallowCopy(decoded.Image);
    return decoded.Result;
}

std::string GetModelTextureFileName(const char* path)
{
    if (!path)
        return {};
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (extension != ".PLY")
        return {};
    char* name = vtkPLYReaderD::ReadTextureFileName(path);
    if (!name)
        return {};
    std::string result = name;
    std::free(name);
    return result;
}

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
    settingReader = reader ? reader : &ReadMaxTextureSizeExponentSetting;
}
