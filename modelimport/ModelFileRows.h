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
// The message for a file that cannot be opened for reading, with the reason
// ("permission denied"): "The file "<path>" cannot be read: <reason>."
std::string UnreadableModelFileMessage(const std::string& path, const std::string& reason);
// Why the file at path cannot be opened for reading, in plain words; "" when it can.
std::string ModelFileReadError(const std::string& path);

// The texture of one object: every path read as a JPEG; unless all of them
// were read, none (a file's textures are used all together or not at all).
// Several images are packed into an atlas and the mesh's texture coordinates
// remapped into it. Null when there is no usable texture.
vtkSmartPointer<vtkImageData> LoadObjectTexture(vtkPolyData* mesh, const std::vector<std::string>& texturePaths);

// One row per object of the files, in the set's order, without actors. A file
// that cannot be opened shows UnreadableModelFileMessage, one without objects
// UnusableModelFileMessage; either adds nothing, and why it was refused goes
// into the program's log. After each
// file the share done is reported as a cancellable report; a cancel throws
// zelutil::CanceledException and nothing of this reading is returned.
std::vector<ImportListEntry> ReadModelFileRows(const std::set<std::string>& files,
                                               zelutil::ProgressCallback* progress);
