#pragma once
// Numbering the objects of one group (the rows sharing a group key) along the
// dental arch: a conic section is fitted through the objects' centres, a walk
// from the labelled object to its nearest neighbours sorts them into two
// chains (against and along the arch), and each chain takes the tooth types
// that follow the labelled one on its side.
#include <vector>

#include <vtkSmartPointer.h>

#include "ImportListEntry.h"
#include <vtkPoints.h>
#include <vtkTransform.h>

#include "common/ConicSectionXYZ.h"


class SegmentGroup {
public:
    // Fits the arch through the rows that carry groupKey (they become the
    // members) and walks from labelledRow.
    SegmentGroup(std::vector<ImportListEntry>* rows, vtkSmartPointer<vtkPolyData> groupKey, int labelledRow);

    // The row got a new tooth type: a row other than the anchor becomes the
    // anchor of a new walk; the anchor itself renumbers the automatic types.
    void Relabel(int row);

    void FitArch();
    // Walks from row when both chains are empty; otherwise does nothing.
    void BuildNeighbors(int row);
    void AssignToothTypes();

    // True when some member's row position is firstRow or later, so that
    // removing firstRow would leave the group with stale positions.
    bool TouchesRowsFrom(int firstRow) const;

    int LabelledMember = -1;
    vtkSmartPointer<vtkPolyData> GroupKey;
    std::vector<ImportListEntry>* Rows = nullptr;
    std::vector<int> Members;
    std::vector<int> ChainA; // found stepping against the arch tangent
    std::vector<int> ChainB; // found stepping along it
    vtkSmartPointer<vtkPoints> Centres;
    ConicSectionXYZ Arch;
};
