#pragma once
// The roles of the role dialog: which model becomes the upper and which the
// lower model, and the meshes that the save receives for them.
#include <string>
#include <vector>

#include <vtkActor.h>
#include <vtkImageData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "ImportListEntry.h"
#include "patientstore/SeriesSave.h"


enum ImportObjectType : int {
    ImportObjectNone = 0,  // not imported
    ImportObjectLower = 1, // lower model
    ImportObjectUpper = 2, // upper model
};

// One row of the role dialog: a merged tooth group or a single object.
struct RoleListEntry {
    std::string Name;
    ImportObjectType Role = ImportObjectNone;
    vtkSmartPointer<vtkPolyData> Mesh;
    vtkSmartPointer<vtkImageData> Texture; // may be null
    vtkSmartPointer<vtkActor> Actor;
    SegmentMeshMap Segments;
};

// "Upper Model: name", "Lower Model: name", or ": name" without a role.
std::string RoleRowText(const RoleListEntry& row);

// The meshes to save: Lower (mode 4) when some row is lower, Upper (mode 3)
// when some row is upper, each the rows of its role joined in row order; the
// last row of a role gives the segment map. The texture fits the joined
// coordinates: one textured row keeps its image, several textured rows are
// packed into one atlas with their coordinates remapped into it, and a role
// joining textured and untextured rows (or whose images cannot be packed)
// gets none.
NewMeshMap BuildRoleMeshes(const std::vector<RoleListEntry>& rows);
