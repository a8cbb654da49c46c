#pragma once
// Loading a model with its texture image, and turning a texture image into a
// vtkTexture the graphics card accepts (power-of-two sides within its limit).
#include <string>

#include <vtkSmartPointer.h>

class vtkImageData;
class vtkPolyData;
class vtkTexture;

// Result codes of LoadPlyWithTexture.
enum : int {
    kModelLoaded = 0,        // mesh read; texture read when one was asked for
    kModelUnreadable = 1,    // the PLY reader reported an error; nothing written
    kTextureUnreadable = 2,  // the texture file exists but could not be read
    kTextureNotFound = 3,    // no texture file found
};

// Reads the PLY model at path into mesh and, when texture is given, its texture
// image: the file named by the "TextureFile" comment inside the model's folder,
// else path + ".jpg" with the extension ".ply.jpg". texturePath (optional)
// receives the texture file used. Returns one of the codes above.
int LoadPlyWithTexture(const char* path, vtkPolyData* mesh, vtkImageData* texture, std::string* texturePath);

// The texture name stored in a PLY file's header ("TextureFile" comment), as
// stored; empty for other files or when there is none.
std::string GetModelTextureFileName(const char* path);

// A texture over image with each side raised to a power of two and capped by
// the card's limit and, when 0 <= maxExponent <= 31, by 2^maxExponent.
vtkSmartPointer<vtkTexture> MakeTexture(vtkImageData* image, int maxExponent);

// MakeTexture with the machine-wide "MaxTextureSizeExponent" setting.
vtkSmartPointer<vtkTexture> MakeLimitedTexture(vtkImageData* image);

// floor(log2(min(4096, the card's maximum texture size))); the card's size when
// it cannot be read is taken as 4096.
int GetMaxTextureSizeExponent();

// Reads the machine-wide "MaxTextureSizeExponent" setting, -1 when it is absent
// (a value of another type throws the registry's data-type error).
// By default it is read from the machine-wide product settings; tests may
// install their own reader (null restores the default).
using MaxTextureSizeExponentReader = int (*)();
void SetMaxTextureSizeExponentReader(MaxTextureSizeExponentReader reader);
