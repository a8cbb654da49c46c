#pragma once
// Numbering the objects of one group (the rows sharing a group key) along the
// dental arch: a conic section is fitted through the objects' centres, a walk
// from the labelled object to its nearest neighbours sorts them into two
// chains (towards the patient's right and left along the arch, sided in the
// arch's plane), and each chain takes the tooth types that follow the
// labelled one on its side. Types set by hand stay, say which side is which
// and the count goes on from them; between two that contradict the count,
// pieces take no type, a side holding one on the wrong side of the labelled
// type takes none, and no type is given twice. A piece far off the arch (the
// gum) takes no part.
#include <set>
#include <vector>

#include <vtkSmartPointer.h>

#include "ImportListEntry.h"
#include <vtkPoints.h>
#include <vtkTransform.h>

#include "common/ConicSectionXYZ.h"


// A tooth type the user chose and that still shows (not skipped), as opposed
// to one the numbering gave.
bool IsHandSetTooth(const ImportListEntry& row);

class SegmentGroup {
public:
    // Fits the arch through the rows that carry groupKey (they become the
    // members) and walks from labelledRow.
    SegmentGroup(std::vector<ImportListEntry>* rows, vtkSmartPointer<vtkPolyData> groupKey, int labelledRow);

    // Numbers the group from the types set by hand that show on its teeth
    // (pieces on the arch, not skipped): the walk starts at the one set last
    // and the count goes on from the others. With none, no automatic type is
    // left. Rows, types and chains are all read afresh: nothing of an earlier
    // numbering steers this one.
    void Number();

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
    std::vector<int> ChainA; // found stepping towards the patient's right
    std::vector<int> ChainB; // found stepping towards the patient's left
    vtkSmartPointer<vtkPoints> Centres;
    ConicSectionXYZ Arch;
    // Per member: false for a piece whose centre lies far off the fitted arch.
    std::vector<bool> OnArch;
    // The largest distance between two members' centres (0 without a curve).
    double ArchSpan = 0;
    // +1 or -1: turns the arch's in-plane direction towards the patient's left,
    // whichever sign and axes the fit took.
    double ArchSense = 1.0;

    // The arch's in-plane direction at p, towards the patient's left, unit
    // length (zero without a curve).
    void GetArchDirection(const double p[3], double t[3]) const;

private:
    // True when ChainB, not ChainA, runs towards the patient's right for an
    // anchor of this type.
    bool ExchangeSides(int anchorType) const;
    // How many pieces of chain hold a type set by hand on the other side of
    // anchorType than the chain runs (step -1 towards lower types, +1 higher).
    int HandTypesAgainst(const std::vector<int>& chain, int anchorType, int step) const;
    // Gives the pieces of one side, outward from the anchor, the types that
    // follow anchorType by step (-1 or +1), around the types set by hand.
    void NumberSide(const std::vector<int>& chain, int anchorType, int step, const std::set<int>& handTypes);
    // Clears the automatic types of the group's files.
    void ClearAutomaticTypes();
    void FindOffArchPieces();
    void OrientArch();
};
