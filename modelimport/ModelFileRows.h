#pragma once
// Reading the files a user chose into object rows, with their textures.
#include <set>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

#include "ImportListEntry.h"

class vtkImageData;
namespace zelutil {
class ProgressCallback;
}

// The message for a file that gives no object.
std::string UnusableModelFileMessage(const std::string& path);

// The texture of one object: every path read as a JPEG; unless all of them
// were read, none (a file's textures are used all together or not at all).
// Several images are packed into an atlas and the mesh's texture coordinates
// remapped into it. Null when there is no usable texture.
vtkSmartPointer<vtkImageData> LoadObjectTexture(vtkPolyData* mesh, const std::vector<std::string>& texturePaths);

// One row per object of the files, in the set's order, without actors. A file
// without objects shows UnusableModelFileMessage and adds nothing. After each
// file the share done is reported as a cancellable report; a cancel throws
// zelutil::CanceledException and nothing of this reading is returned.
std::vector<ImportListEntry> ReadModelFileRows(const std::set<std::string>& files,
                                               zelutil::ProgressCallback* progress);
