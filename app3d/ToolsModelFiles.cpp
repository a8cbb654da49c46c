#include "ToolsModelFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>

#include "common/ModelTexture.h"
#include "common/vtkErrorObserver.h"
#include "common/vtkPLYReaderD.h"
#include "common/vtkPLYWriterD.h"
#include "general/FileUtility.h"
#include "general/PathUtility.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/PlyTextureReference.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/Guid.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

namespace {

constexpr int ModelNumberCount = 100;

// The models of one number that a mask finds, in path order.
std::vector<SearchFileInfo> FindModels(const std::string& directory, const std::string& mask)
{
    SearchFileInfoSet found;
    FindFiles(found, directory, mask, 0);
    return std::vector<SearchFileInfo>(found.begin(), found.end());
}

// Renames done so far, undone in reverse order when a later one fails.
class RenameJournal {
public:
    explicit RenameJournal(std::string directory) : directory_(std::move(directory)) {}

    void Rename(const std::string& from, const std::string& to)
    {
        const std::string source = zelutil::JoinPath(directory_, from);
        const std::string target = zelutil::JoinPath(directory_, to);
        try {
            platform::MoveFileNoReplace(source, target);
        } catch (const vcl::EOSError&) {
            Undo();
            throw;
        }
        done_.emplace_back(source, target);
    }

    void Undo()
    {
        for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
            try {
                platform::MoveFileNoReplace(it->second, it->first);
            } catch (const vcl::EOSError&) {
                // The rest are still put back; the caller reports the first failure.
            }
        }
        done_.clear();
    }

private:
    std::string directory_;
    std::vector<std::pair<std::string, std::string>> done_;
};

// Renames a model to newName and its companion to newName with ".INI".
void RenameModel(RenameJournal& journal, const std::string& directory, const std::string& oldName,
                 const std::string& newName)
{
    const std::string companion = FindModelCompanion(directory, oldName);
    journal.Rename(oldName, newName);
    if (!companion.empty())
        journal.Rename(companion, ChangeFileExtension(newName, ".INI"));
}

// A model's texture image goes with it: when the model changes its code, so
// does the image, and every model of the series that named the image names
// it under its new name. On a failure the rewritten names are put back and
// the renames undone.
void FollowRenamedTextures(RenameJournal& journal, const std::string& directory, const std::string& stamp,
                           const std::map<std::string, std::string>& renamed)
{
    if (renamed.empty())
        return;
    std::map<std::string, std::string> back;
    for (const auto& [oldName, newName] : renamed)
        back.emplace(newName, oldName);
    std::vector<std::string> rewritten;
    for (const char* code : {"Upper", "Lower"}) {
        for (const SearchFileInfo& model : FindModels(directory, code + stamp + "-*.ply")) {
            const std::string texture = zelutil::ExtractFileName(GetModelTextureFileName(model.Path.c_str()));
            bool namesRenamed = false;
            for (const auto& entry : renamed)
                namesRenamed = namesRenamed || platform::SameText(texture, entry.first);
            if (!namesRenamed)
                continue;
            if (RetargetPlyTextureReference(model.Path, renamed)) {
                rewritten.push_back(model.Path);
                continue;
            }
            for (const std::string& path : rewritten)
                RetargetPlyTextureReference(path, back);
            journal.Undo();
            throw vcl::EFCreateError("Cannot create file \"" + model.Path + "\".");
        }
    }
}

void RotateModelFile(const std::string& path)
{
    auto reader = vtkSmartPointer<vtkPLYReaderD>::New();
    auto readErrors = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    readErrors->Observe(reader);
    reader->SetFileName(path.c_str());
    reader->Update();
    if (readErrors->GetError())
        throw vcl::EFOpenError("Cannot read the model \"" + path + "\". " + readErrors->GetErrorMessage());
    const std::string textureName = reader->GetTextureFileName() ? reader->GetTextureFileName() : "";

    auto turn = vtkSmartPointer<vtkTransform>::New();
    turn->Identity();
    turn->RotateWXYZ(180, 0, 0, 1);
    auto transform = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    transform->SetInputConnection(reader->GetOutputPort());
    transform->SetTransform(turn);
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(transform->GetOutputPort());
    triangles->Update();

    const std::string staged =
        zelutil::JoinPath(platform::FolderOf(path), ".rotate-" + platform::NewGuidString() + ".ply");
    auto writer = vtkSmartPointer<vtkPLYWriterD>::New();
    auto writeErrors = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    writeErrors->Observe(writer);
    writer->SetFileName(staged.c_str());
    writer->SetInputData(triangles->GetOutput());
    writer->SetDataByteOrder(0);
    if (!textureName.empty())
        writer->SetTextureFileName(textureName.c_str());
    writer->Write();
    const bool written = !writeErrors->GetError() && writer->GetErrorCode() == 0 && platform::IsRegularFile(staged);
    if (!written || std::rename(staged.c_str(), path.c_str()) != 0) {
        const std::string reason = written ? std::strerror(errno) : writeErrors->GetErrorMessage();
        std::remove(staged.c_str());
        throw vcl::EFCreateError("Cannot create file \"" + path + "\". " + reason);
    }
}

} // namespace

std::string FindModelCompanion(const std::string& directory, const std::string& modelName)
{
    if (modelName.empty())
        return std::string();
    SearchFileInfoSet found;
    FindFiles(found, directory, ChangeFileExtension(modelName, ".ini"), 0);
    for (const SearchFileInfo& file : found) {
        if (platform::IsRegularFile(file.Path))
            return file.Name;
    }
    return std::string();
}

void PruneStampedModels(const std::string& directory, const std::string& name)
{
    if (name.size() < 17)
        return;
    const std::string prefix = name.substr(0, 17);
    for (int n = 0; n < ModelNumberCount; ++n) {
        std::vector<SearchFileInfo> hits = FindModels(directory, prefix + "-" + FormatModelNumber(n) + "*.ply");
        // The plain model sorts first and stays; of the stamped ones the last (newest) stays.
        while (hits.size() >= 2) {
            const SearchFileInfo first = hits.front();
            hits.erase(hits.begin());
            if (first.Name.size() > 20 && first.Name[20] != '.') {
                const std::string companion = FindModelCompanion(directory, first.Name);
                std::remove(first.Path.c_str());
                if (!companion.empty())
                    std::remove(zelutil::JoinPath(directory, companion).c_str());
            }
        }
    }
}

void SwapModelFiles(const std::string& directory, const std::string& name)
{
    if (name.size() < 17)
        return;
    const std::string stamp = name.substr(5, 12);
    RenameJournal journal(directory);
    std::map<std::string, std::string> textures;
    for (int n = 0; n < ModelNumberCount; ++n) {
        const std::string number = FormatModelNumber(n);
        const std::vector<SearchFileInfo> upper = FindModels(directory, "Upper" + stamp + "-" + number + "*.ply");
        const std::vector<SearchFileInfo> lower = FindModels(directory, "Lower" + stamp + "-" + number + "*.ply");
        const std::vector<SearchFileInfo> upperImages =
            FindModels(directory, "Upper" + stamp + "-" + number + "*.jpg");
        const std::vector<SearchFileInfo> lowerImages =
            FindModels(directory, "Lower" + stamp + "-" + number + "*.jpg");
        for (const SearchFileInfo& file : lower)
            RenameModel(journal, directory, file.Name, "AAAAA" + file.Name.substr(5));
        for (const SearchFileInfo& file : lowerImages)
            journal.Rename(file.Name, "AAAAA" + file.Name.substr(5));
        for (const SearchFileInfo& file : upper)
            RenameModel(journal, directory, file.Name, "Lower" + file.Name.substr(5));
        for (const SearchFileInfo& file : upperImages) {
            journal.Rename(file.Name, "Lower" + file.Name.substr(5));
            textures.emplace(file.Name, "Lower" + file.Name.substr(5));
        }
        for (const SearchFileInfo& file : lower)
            RenameModel(journal, directory, "AAAAA" + file.Name.substr(5), "Upper" + file.Name.substr(5));
        for (const SearchFileInfo& file : lowerImages) {
            journal.Rename("AAAAA" + file.Name.substr(5), "Upper" + file.Name.substr(5));
            textures.emplace(file.Name, "Upper" + file.Name.substr(5));
        }
    }
    FollowRenamedTextures(journal, directory, stamp, textures);
}

void RotateModelFiles(const std::string& directory, const std::string& name)
{
    if (name.size() < 17)
        return;
    const std::string key = name.substr(3, 14);
    for (int n = 0; n < ModelNumberCount; ++n) {
        for (const SearchFileInfo& file : FindModels(directory, "???" + key + "-" + FormatModelNumber(n) + "*.ply"))
            RotateModelFile(file.Path);
    }
}
