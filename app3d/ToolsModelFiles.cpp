#include "ToolsModelFiles.h"

#include <map>
#include <set>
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
#include "patientstore/PatientFolderJournal.h"
#include "patientstore/PlyTextureReference.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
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

// The stamped versions that pruning drops for the models whose names begin
// like name: for each number all but the plain model and the newest stamped
// one, with their companions.
std::set<std::string> StampedModelsToPrune(const std::string& directory, const std::string& name)
{
    std::set<std::string> gone;
    if (name.size() < 17)
        return gone;
    const std::string prefix = name.substr(0, 17);
    for (int n = 0; n < ModelNumberCount; ++n) {
        std::vector<SearchFileInfo> hits = FindModels(directory, prefix + "-" + FormatModelNumber(n) + "*.ply");
        // The plain model sorts first and stays; of the stamped ones the last (newest) stays.
        while (hits.size() >= 2) {
            const SearchFileInfo first = hits.front();
            hits.erase(hits.begin());
            if (first.Name.size() > 20 && first.Name[20] != '.') {
                gone.insert(first.Name);
                const std::string companion = FindModelCompanion(directory, first.Name);
                if (!companion.empty())
                    gone.insert(companion);
            }
        }
    }
    return gone;
}

// Old name -> new name of every model, settings companion and texture image
// of the series that name belongs to, with "Upper" and "Lower" exchanged.
// A companion keeps its own spelling of ".ini".
std::map<std::string, std::string> SwapRenames(const std::string& directory, const std::string& name,
                                               const std::set<std::string>& gone)
{
    std::map<std::string, std::string> renames;
    if (name.size() < 17)
        return renames;
    const std::string stamp = name.substr(5, 12);
    for (int n = 0; n < ModelNumberCount; ++n) {
        const std::string number = FormatModelNumber(n);
        for (const auto& [from, to] : {std::make_pair("Upper", "Lower"), std::make_pair("Lower", "Upper")}) {
            for (const SearchFileInfo& file : FindModels(directory, from + stamp + "-" + number + "*.ply")) {
                if (gone.count(file.Name))
                    continue;
                const std::string newName = to + file.Name.substr(5);
                renames.emplace(file.Name, newName);
                const std::string companion = FindModelCompanion(directory, file.Name);
                if (!companion.empty())
                    renames.emplace(companion, ChangeFileExtension(newName, companion.substr(companion.rfind('.'))));
            }
            for (const SearchFileInfo& file : FindModels(directory, from + stamp + "-" + number + "*.jpg"))
                renames.emplace(file.Name, to + file.Name.substr(5));
        }
    }
    return renames;
}

std::string TextureNameOf(const std::string& path)
{
    return zelutil::ExtractFileName(GetModelTextureFileName(path.c_str()));
}

bool IsJpegName(const std::string& name)
{
    return name.size() > 4 && platform::SameText(name.substr(name.size() - 4), ".jpg");
}

// Writes the model at path turned half a turn about the z axis to target,
// naming texture (its own texture name when empty).
void WriteRotatedModel(const std::string& path, const std::string& target, const std::string& finalPath,
                       const std::string& texture)
{
    auto reader = vtkSmartPointer<vtkPLYReaderD>::New();
    auto readErrors = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    readErrors->Observe(reader);
    reader->SetFileName(path.c_str());
    reader->Update();
    if (readErrors->GetError())
        throw vcl::EFOpenError("Cannot read the model \"" + path + "\". " + readErrors->GetErrorMessage());
    const std::string textureName =
        !texture.empty() ? texture : reader->GetTextureFileName() ? reader->GetTextureFileName() : "";

    auto turn = vtkSmartPointer<vtkTransform>::New();
    turn->Identity();
    turn->RotateWXYZ(180, 0, 0, 1);
    auto transform = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    transform->SetInputConnection(reader->GetOutputPort());
    transform->SetTransform(turn);
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(transform->GetOutputPort());
    triangles->Update();

    auto writer = vtkSmartPointer<vtkPLYWriterD>::New();
    auto writeErrors = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    writeErrors->Observe(writer);
    writer->SetFileName(target.c_str());
    writer->SetInputData(triangles->GetOutput());
    writer->SetDataByteOrder(0);
    if (!textureName.empty())
        writer->SetTextureFileName(textureName.c_str());
    writer->Write();
    if (writeErrors->GetError() || writer->GetErrorCode() != 0 || !platform::IsRegularFile(target))
        throw vcl::EFCreateError("Cannot create file \"" + finalPath + "\". " + writeErrors->GetErrorMessage());
}

// The upper and lower models of the series of name (plain and stamped, every
// number) that the rotation turns.
std::vector<std::string> ModelsToRotate(const std::string& directory, const std::string& name,
                                        const std::set<std::string>& gone)
{
    std::vector<std::string> models;
    if (name.size() < 17)
        return models;
    const std::string key = name.substr(3, 14);
    for (int n = 0; n < ModelNumberCount; ++n) {
        for (const SearchFileInfo& file : FindModels(directory, "???" + key + "-" + FormatModelNumber(n) + "*.ply"))
            if (!gone.count(file.Name))
                models.push_back(file.Name);
    }
    return models;
}

// Describes the whole Swap U/L command on one series to change: the pruned
// versions go, the renamed files move, the models that name a renamed image
// name it anew, and the turned models get their new content. Everything is
// read from the folder while change holds its lock, so another program's
// change of the series made meanwhile is neither undone nor half taken.
void DescribeSeriesChange(PatientFolderChange& change, const std::string& directory, const std::string& seriesName,
                          const std::vector<std::string>& pruned, bool swap, bool rotate)
{
    const auto path = [&](const std::string& name) { return zelutil::JoinPath(directory, name); };
    std::set<std::string> gone;
    for (const std::string& name : pruned) {
        const std::set<std::string> names = StampedModelsToPrune(directory, name);
        gone.insert(names.begin(), names.end());
    }
    const std::map<std::string, std::string> renames =
        swap ? SwapRenames(directory, seriesName, gone) : std::map<std::string, std::string>();
    std::map<std::string, std::string> textures;
    for (const auto& [from, to] : renames)
        if (IsJpegName(from))
            textures.emplace(from, to);
    std::set<std::string> turned;
    if (rotate) {
        for (const std::string& model : ModelsToRotate(directory, seriesName, gone))
            turned.insert(model);
    }

    for (const std::string& name : gone)
        change.Remove(path(name));
    std::set<std::string> written;
    // Every model of the series that names a renamed image, moved or not.
    if (seriesName.size() >= 17) {
        const std::string stamp = seriesName.substr(5, 12);
        for (const char* code : {"Upper", "Lower"}) {
            for (const SearchFileInfo& model : FindModels(directory, code + stamp + "-*.ply")) {
                if (gone.count(model.Name) || turned.count(model.Name))
                    continue;
                std::string bytes;
                if (textures.empty() || !platform::ReadWholeFile(model.Path, bytes) ||
                    !RetargetPlyTextureBytes(bytes, textures))
                    continue;
                const auto renamed = renames.find(model.Name);
                const std::string target = renamed != renames.end() ? renamed->second : model.Name;
                change.WriteFile(path(target), bytes);
                if (target != model.Name)
                    change.Remove(model.Path);
                written.insert(model.Name);
            }
        }
    }
    for (const std::string& model : turned) {
        const auto renamed = renames.find(model);
        const std::string target = renamed != renames.end() ? renamed->second : model;
        std::string texture = TextureNameOf(path(model));
        for (const auto& [from, to] : textures)
            if (platform::SameText(texture, from))
                texture = to;
        WriteRotatedModel(path(model), change.NewFile(path(target), ".ply"), path(model), texture);
        if (target != model)
            change.Remove(path(model));
        written.insert(model);
    }
    for (const auto& [from, to] : renames)
        if (!written.count(from))
            change.Rename(path(from), path(to));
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
    PatientFolderChange change(directory);
    change.Lock();
    DescribeSeriesChange(change, directory, name, {name}, false, false);
    change.Commit();
}

void SwapModelFiles(const std::string& directory, const std::string& name)
{
    PatientFolderChange change(directory);
    change.Lock();
    DescribeSeriesChange(change, directory, name, {}, true, false);
    change.Commit();
}

void RotateModelFiles(const std::string& directory, const std::string& name)
{
    PatientFolderChange change(directory);
    change.Lock();
    DescribeSeriesChange(change, directory, name, {}, false, true);
    change.Commit();
}

void SwapSeriesModels(const std::string& directory, const std::string& upperName, const std::string& lowerName,
                      bool rotate)
{
    std::vector<std::string> pruned;
    for (const std::string& name : {lowerName, upperName})
        if (!name.empty())
            pruned.push_back(name);
    if (pruned.empty())
        return;
    PatientFolderChange change(directory);
    change.Lock();
    DescribeSeriesChange(change, directory, !upperName.empty() ? upperName : lowerName, pruned, true, rotate);
    change.Commit();
}
