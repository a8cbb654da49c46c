#pragma once
// One object row of the model import dialog: an object of a scan file with
// its check mark, tooth segment type and group.
#include <map>
#include <string>

#include <vtkActor.h>
#include <vtkImageData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "patientstore/ModelNaming.h"


struct ImportListEntry {
    std::string Name;     // the "Object Name" column
    std::string FileName; // the file the object was read from, as given
    int ObjectIndex = 0;  // among the objects of its file, from 0
    vtkSmartPointer<vtkPolyData> Mesh;
    ModelSegmentType SegmentType = NoSegment;
    // The Mesh of the row that identifies the object's group; null = not
    // grouped. Grouped rows share the pointer; it is compared by identity.
    vtkSmartPointer<vtkPolyData> GroupKey;
    vtkSmartPointer<vtkImageData> Texture;
    vtkSmartPointer<vtkActor> Actor; // the object in the preview
    bool Checked = false;            // to be imported
    bool AutoAssigned = false;       // SegmentType came from the arch labelling
    bool Skip = false;               // "<Skip>": left out of its group's merged mesh
    // The person took its tick away with a click on its check box (or its
    // group's), or skipped it: the ticks offered after an import pass it
    // over. Selecting the row or choosing its type unticks nothing.
    bool UntickedByHand = false;
    // When the user last chose a type for it (larger is later): of the types
    // set by hand, the last one set starts the numbering.
    unsigned LabelOrder = 0;
};

// Per-tooth meshes of one model handed to the save.
using SegmentMeshMap = std::map<ModelSegmentType, vtkSmartPointer<vtkPolyData>>;
