/*
 * Turns the rows of the role dialog into the meshes to save: BuildRoleMeshes splits the rows by
 * role, and JoinRows appends each role's meshes into one. When a role has several rows and every
 * one has an image, a temporary per-point label array tells BuildTextureAtlas which image each
 * point's coordinates refer to. That array is removed again from the joined mesh.
 */
#include "RoleAssignment.h"

#include <vtkAppendPolyData.h>
#include <vtkImageData.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include "common/TextureAtlas.h"

namespace {

const char* const TextureLabelArray = "TextureLabel";


NewMeshInfo JoinRows(const std::vector<const RoleListEntry*>& rows, int mode)
{
    NewMeshInfo info;
    info.Mode = mode;
    // rows is never empty here, since BuildRoleMeshes calls this only for a role with at least one
    // row.
    info.Segments = rows.back()->Segments;

    bool allTextured = true;
    std::vector<vtkSmartPointer<vtkImageData>> images;
    for (const RoleListEntry* row : rows) {
        allTextured = allTextured && row->Texture;
        images.push_back(row->Texture);
    }
    // A single row needs no atlas, and one untextured row among several turns packing off, so that
    // role ends with no texture.
    const bool packTextures = allTextured && rows.size() > 1;

    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (!packTextures) {
            append->AddInputData(rows[k]->Mesh);
            continue;
        }
        // Each row's points name its image, so that the atlas can remap them.
        auto labelled = vtkSmartPointer<vtkPolyData>::New();
        // The shallow copy shares the row's arrays but gets its own point data list, so the label
        // array added below never reaches the row's mesh.
        labelled->ShallowCopy(rows[k]->Mesh);
        auto labels = vtkSmartPointer<vtkIntArray>::New();
        labels->SetName(TextureLabelArray);
        labels->SetNumberOfTuples(labelled->GetNumberOfPoints());
        labels->FillValue(static_cast<int>(k));
        labelled->GetPointData()->RemoveArray(TextureLabelArray);
        labelled->GetPointData()->AddArray(labels);
        append->AddInputData(labelled);
    }
    append->Update();
    auto joined = vtkSmartPointer<vtkPolyData>::New();
    joined->ShallowCopy(append->GetOutput());
    info.Mesh = joined;

    if (rows.size() == 1) {
        info.Texture = rows.front()->Texture;
    } else if (packTextures) {
        // The joined arrays are the filter's own, so remapping them leaves the rows alone.
        vtkSmartPointer<vtkImageData> atlas;
        if (BuildTextureAtlas(joined, images, &atlas))
            info.Texture = atlas;
        // Removed whether or not the atlas was built, so the saved mesh never carries the labels.
        joined->GetPointData()->RemoveArray(TextureLabelArray);
    }
    return info;
}

} // namespace

std::string RoleRowText(const RoleListEntry& row)
{
    const char* roleName = row.Role == ImportObjectLower   ? ModelTypeNames[Lower]
                           : row.Role == ImportObjectUpper ? ModelTypeNames[Upper]
                                                           : "";
    return std::string(roleName) + ": " + row.Name;
}

NewMeshMap BuildRoleMeshes(const std::vector<RoleListEntry>& rows)
{
    std::vector<const RoleListEntry*> lower;
    std::vector<const RoleListEntry*> upper;
    for (const RoleListEntry& row : rows) {
        if (row.Role == ImportObjectLower)
            lower.push_back(&row);
        else if (row.Role == ImportObjectUpper)
            upper.push_back(&row);
    }
    NewMeshMap meshes;
    if (!lower.empty())
        meshes[Lower] = JoinRows(lower, 4);
    if (!upper.empty())
        meshes[Upper] = JoinRows(upper, 3);
    return meshes;
}
