#include "ModelFileRows.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <vtkCommand.h>
#include <vtkImageData.h>
#include <vtkJPEGReader.h>
#include <vtkPolyData.h>

#include "ModelFileReading.h"
#include "common/TextureAtlas.h"
#include "common/vtkErrorObserver.h"
#include "general/CommonDialogs.h"
#include "general/ProgressCallback.h"
#include "patientstore/ImportReport.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/RefusalLog.h"
#include "platform/FileNames.h"
#include "platform/SystemErrorText.h"

namespace {

vtkSmartPointer<vtkImageData> ReadJpeg(const std::string& path)
{
    if (path.empty() || !platform::IsRegularFile(path))
        return nullptr;
    auto reader = vtkSmartPointer<vtkJPEGReader>::New();
    // Anything but a JPEG is refused before the decoder sees it.
    if (!reader->CanReadFile(path.c_str()))
        return nullptr;
    auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    observer->Observe(reader);
    reader->SetFileName(path.c_str());
    reader->Update();
    if (observer->GetError())
        return nullptr;
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->ShallowCopy(reader->GetOutput());
    int dims[3];
    image->GetDimensions(dims);
    if (dims[0] < 1 || dims[1] < 1)
        return nullptr;
    return image;
}

} // namespace

std::string UnusableModelFileMessage(const std::string& path)
{
    return "The file \"" + path + "\" cannot be imported because it does not contain any usable meshes.";
}

std::string UnreadableModelFileMessage(const std::string& path, const std::string& reason)
{
    return "The file \"" + path + "\" cannot be read: " + reason + ".";
}

std::string ModelFileReadError(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return platform::PlainErrorReason(errno);
    ::close(fd);
    return std::string();
}

vtkSmartPointer<vtkImageData> LoadObjectTexture(vtkPolyData* mesh, const std::vector<std::string>& texturePaths)
{
    std::vector<vtkSmartPointer<vtkImageData>> images;
    for (const std::string& path : texturePaths)
        if (auto image = ReadJpeg(path))
            images.push_back(image);
    if (images.empty() || images.size() < texturePaths.size())
        return nullptr;
    if (images.size() == 1)
        return images.front();
    vtkSmartPointer<vtkImageData> atlas;
    if (!BuildTextureAtlas(mesh, images, &atlas))
        return nullptr;
    return atlas;
}

namespace {

// The folder part of a path as given ("" when it names none).
std::string FolderPart(const std::string& path)
{
    return path.find('/') == std::string::npos ? std::string() : platform::FolderOf(path);
}

} // namespace

std::string RefusedModelFilesMessage(const std::vector<RefusedModelFile>& refused)
{
    if (refused.empty())
        return std::string();
    if (refused.size() == 1) {
        const RefusedModelFile& file = refused.front();
        if (!file.ReadError.empty())
            return UnreadableModelFileMessage(file.Path, file.ReadError);
        return UnusableModelFileMessage(file.Path) + (file.Problem.empty() ? "" : "  It " + file.Problem + ".");
    }
    // Files picked together mostly share a folder: it is named once, so that
    // each file takes a line of its own.
    std::string folder = FolderPart(refused.front().Path);
    for (const RefusedModelFile& file : refused)
        if (FolderPart(file.Path) != folder)
            folder.clear();
    std::string text = folder.empty() ? "The following files cannot be imported:\n"
                                      : "The following files in \"" + folder + "\" cannot be imported:\n";
    for (const RefusedModelFile& file : refused) {
        text += "\n\"" + (folder.empty() ? file.Path : platform::FileNameOf(file.Path)) + "\" ";
        text += !file.ReadError.empty() ? "cannot be read: " + file.ReadError
                : !file.Problem.empty()  ? file.Problem
                                         : "does not contain any usable meshes";
        text += ".";
    }
    return text;
}

std::vector<ImportListEntry> ReadModelFileRows(const std::set<std::string>& files,
                                               zelutil::ProgressCallback* progress)
{
    std::vector<ImportListEntry> rows;
    std::vector<RefusedModelFile> refused;
    const double count = static_cast<double>(files.size());
    int done = 0;
    for (const std::string& path : files) {
        std::vector<vtkSmartPointer<vtkPolyData>> objects;
        std::vector<std::string> texturePaths;
        RefusedModelFile refusal{path, std::string(), std::string()};
        // A scan that cannot be opened says so and why, not that it holds no meshes.
        refusal.ReadError = IsModelFileName(path) ? ModelFileReadError(path) : std::string();
        if (refusal.ReadError.empty()) {
            zelutil::LoopProgressCallback reading(progress, done, static_cast<int>(files.size()), true);
            ReadModelFile(path, objects, texturePaths, &reading, &refusal.Problem);
        }
        if (!refusal.ReadError.empty() || objects.empty()) {
            LogRefusedFile(path, !refusal.ReadError.empty() ? "it cannot be read: " + refusal.ReadError
                                 : !refusal.Problem.empty()  ? "it " + refusal.Problem
                                                             : "it does not contain any usable meshes");
            refused.push_back(refusal);
        } else {
            const std::string name = ChangeFileExtension(platform::FileNameOf(path), "");
            for (std::size_t i = 0; i < objects.size(); ++i) {
                ImportListEntry row;
                row.FileName = path;
                row.ObjectIndex = static_cast<int>(i);
                row.Name = objects.size() >= 2 ? name + " (object #" + std::to_string(i + 1) + ")" : name;
                row.Mesh = objects[i];
                if (!texturePaths.empty())
                    row.Texture = LoadObjectTexture(row.Mesh, texturePaths);
                rows.push_back(row);
            }
        }
        ++done;
        if (progress)
            zelutil::LoopProgressCallback::ThrowIfCanceled(progress->Report(done / count, true));
    }
    // The refusals of one selection in one box, not a box for each file.
    if (!refused.empty())
        ShowMessageBoxForActiveForm(RefusedModelFilesMessage(refused), MessageBoxIcon::Error, MessageBoxButtons::OK,
                                    MessageBoxDefaultButton::First);
    return rows;
}
