#pragma once
// Packs the texture images of a mesh that uses several textures into one
// atlas image and rewrites the mesh's texture coordinates to match.
#include <vector>

#include <vtkSmartPointer.h>

class vtkImageData;
class vtkPolyData;

// One texture's place in the atlas.
struct ImageInfo {
    int x = 0;       // left column in the atlas
    int y = 0;       // bottom row in the atlas
    int width = 0;   // of the source texture
    int height = 0;  // of the source texture
    bool rotated = false;  // stored turned by 90 degrees (height x width pixels)
};

// Places the textures (largest area first, on a skyline) into *atlas and maps
// the texture coordinates of every point whose "TextureLabel" names a texture.
// Returns false, changing nothing, for a null mesh, no textures, a null
// texture, textures that are not 8-bit with the first one's component count,
// or a mesh without "TextureLabel" or texture coordinates.
bool BuildTextureAtlas(vtkSmartPointer<vtkPolyData> mesh, std::vector<vtkSmartPointer<vtkImageData>> textures,
                       vtkSmartPointer<vtkImageData>* atlas);

// The placement alone: one ImageInfo per (width, height) in input order, and
// the atlas size.
std::vector<ImageInfo> PackTextures(const std::vector<std::pair<int, int>>& sizes, int& atlasWidth,
                                    int& atlasHeight);
