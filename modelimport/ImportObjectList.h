#pragma once
// The rows of the model import dialog and what the user does to them, kept
// apart from the window: adding objects, the check rules, the segment type
// column (grouping, skipping, arch labelling), the models handed to the role
// dialog and the removal of imported rows.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ImportListEntry.h"
#include "SegmentGroup.h"

class vtkImageData;
namespace zelutil {
class ProgressCallback;
}

// The models handed to the role dialog, three vectors in parallel.
struct ImportModels {
    std::vector<std::pair<std::string, vtkSmartPointer<vtkPolyData>>> Models;
    std::vector<vtkSmartPointer<vtkImageData>> Textures;
    std::vector<SegmentMeshMap> Segments;
};

// Combo box entries of the segment type column.
constexpr int ClearSegmentItem = 0; // "<Clear>"
constexpr int SkipSegmentItem = 1;  // "<Skip>"
constexpr int FirstToothItem = 2;   // tooth type t at index t + 2
extern const char* const ClearSegmentText;
extern const char* const SkipSegmentText;

class ImportObjectList {
public:
    ImportObjectList() = default;
    // Groups point into Entries: the list stays where it is.
    ImportObjectList(const ImportObjectList&) = delete;
    ImportObjectList& operator=(const ImportObjectList&) = delete;

    // Sorts the rows of one reading by file (byte order) and object index;
    // when no existing row is checked, checks the first three of them; then
    // appends them.
    void AddNewRows(std::vector<ImportListEntry> rows);

    // "<Skip>", the tooth name of a grouped row, or "".
    std::string SegmentText(int row) const;
    // The combo box selection for the selected row (-1 none).
    int SegmentItemIndex(int row) const;
    // A press on row with its check box showing checked: a grouped,
    // unskipped row takes its whole group (unskipped rows) along; any other
    // row changes alone. Only a press that changes the row's tick counts as
    // the person ticking or unticking it.
    void SetChecked(int row, bool checked);
    // A choice in the segment type column for row (item as above). A tooth
    // type chosen here leaves any other object of the row's file; no two
    // objects of one file carry the same tooth type.
    void ChooseSegment(int row, int item);

    bool AnyChecked() const;
    // True when some ticked row is not "<Skip>": there is something to import.
    bool AnyToImport() const;
    std::vector<ImportListEntry> GetCheckedEntries() const;
    // The ticked rows that are imported: every ticked row but "<Skip>" ones.
    std::vector<ImportListEntry> GetEntriesToImport() const;
    // The checked rows as models: each group once (its checked, unskipped
    // meshes appended and cleaned, named after its first checked row),
    // ungrouped rows with their textures. Segment maps stay empty. Joining
    // the groups reports to progress (when given) as cancellable fractions;
    // a cancel request throws zelutil::CanceledException.
    ImportModels BuildImportModels(zelutil::ProgressCallback* progress = nullptr) const;
    // True when BuildImportModels has groups to join (work worth a progress window).
    bool HasGroupsToJoin() const;
    // Removes the rows that were imported and unticks the "<Skip>" rows;
    // when none is checked then, ticks the first two rows that are neither
    // "<Skip>" nor unticked by the person. Groups that could reach rows by old positions are
    // discarded (their rows keep their keys and may be labelled afresh).
    void RemoveImported(const std::vector<ImportListEntry>& imported);

    std::vector<ImportListEntry> Entries;
    std::map<vtkPolyData*, SegmentGroup> Groups;

private:
    // A tooth type (or soft tissue) chosen for row: grouping its file, or
    // taking the row back into its group with the group's tick.
    void SetTypeByHand(int row, ModelSegmentType type);
    // The one place the automatic types come from: every group is numbered
    // from the types set by hand that show on its teeth now, whatever was
    // set, skipped or imported before.
    void NumberGroups();
    // The fitted arch of the rows that carry key: the one kept for them, or
    // a new one when its rows changed.
    SegmentGroup& GroupFor(vtkPolyData* key);
    // True when row is a grouped piece that lies off its file's arch (the
    // gum plate): a type given to it shows but takes part in no numbering
    // and takes no type away from a tooth.
    bool IsOffArch(int row);

    unsigned FLastLabel = 0;
};
