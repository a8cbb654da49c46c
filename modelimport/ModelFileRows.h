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

// A file of a selection that gave no object, and why.
struct RefusedModelFile {
    std::string Path;      // as it was given
    std::string ReadError; // why it cannot be opened for reading ("permission denied"); "" when it can
    std::string Problem;   // otherwise what is wrong with it, the words after its name ("is empty"); may be ""
};

// The one message for the refused files of a selection. One file: the
// UnreadableModelFileMessage, or the UnusableModelFileMessage followed by
// "  It " + the problem + "."; several: "The following files cannot be
// imported:" (or, when they share a folder, "The following files in
// "<folder>" cannot be imported:") and a line for each, its path (or name) in
// double quotation marks and what is wrong with it.
std::string RefusedModelFilesMessage(const std::vector<RefusedModelFile>& refused);

// One row per object of the files, in the set's order, without actors; each
// file is read once. Every file that gives no object is refused: why goes into
// the program's log, and when all files are read the refusals are shown
// together in one error box (RefusedModelFilesMessage). After each file the
// share done is reported as a cancellable report; a cancel throws
// zelutil::CanceledException, nothing of this reading is returned and no box
// is shown.
std::vector<ImportListEntry> ReadModelFileRows(const std::set<std::string>& files,
                                               zelutil::ProgressCallback* progress);
