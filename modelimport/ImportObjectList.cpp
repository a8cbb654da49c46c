#include "ImportObjectList.h"

#include <algorithm>
#include <set>

#include <vtkAppendPolyData.h>
#include <vtkImageData.h>
#include <vtkPolyData.h>

#include "ReadingProgress.h"
#include "common/vtkCleanPolyDataD.h"
#include "general/ProgressCallback.h"

const char* const ClearSegmentText = "<Clear>";
const char* const SkipSegmentText = "<Skip>";

namespace {

void CheckFirstRows(std::vector<ImportListEntry>& rows, std::size_t first, std::size_t count)
{
    for (std::size_t i = first; i < rows.size() && i < first + count; ++i)
        rows[i].Checked = true;
}

} // namespace

void ImportObjectList::AddNewRows(std::vector<ImportListEntry> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const ImportListEntry& a, const ImportListEntry& b) {
        if (a.FileName != b.FileName)
            return a.FileName < b.FileName;
        return a.ObjectIndex < b.ObjectIndex;
    });
    const bool anyChecked = AnyChecked();
    const std::size_t first = Entries.size();
    for (ImportListEntry& row : rows)
        Entries.push_back(std::move(row));
    if (!anyChecked)
        CheckFirstRows(Entries, first, 3);
}

std::string ImportObjectList::SegmentText(int row) const
{
    const ImportListEntry& entry = Entries.at(row);
    if (entry.Skip)
        return SkipSegmentText;
    if (entry.GroupKey && entry.SegmentType < NoSegment)
        return ToothNames[entry.SegmentType];
    return std::string();
}

int ImportObjectList::SegmentItemIndex(int row) const
{
    if (row < 0 || row >= static_cast<int>(Entries.size()))
        return -1;
    const ImportListEntry& entry = Entries[row];
    if (!entry.GroupKey)
        return -1;
    if (entry.Skip)
        return SkipSegmentItem;
    if (entry.SegmentType < NoSegment)
        return entry.SegmentType + FirstToothItem;
    return -1;
}

void ImportObjectList::SetChecked(int row, bool checked)
{
    if (row < 0 || row >= static_cast<int>(Entries.size()))
        return;
    ImportListEntry& entry = Entries[row];
    // Only a tick the person changed unticks a row by hand: a press that
    // only selects the row passes its tick on as it is and unticks nothing.
    const bool changed = entry.Checked != checked;
    const auto take = [checked, changed](ImportListEntry& e) {
        e.Checked = checked;
        if (checked)
            e.UntickedByHand = false;
        else if (changed)
            e.UntickedByHand = true;
    };
    if (entry.GroupKey && !entry.Skip) {
        const vtkSmartPointer<vtkPolyData> key = entry.GroupKey;
        for (ImportListEntry& other : Entries)
            if (other.GroupKey == key && !other.Skip)
                take(other);
    } else {
        take(entry);
    }
}

void ImportObjectList::ChooseSegment(int row, int item)
{
    if (row < 0 || row >= static_cast<int>(Entries.size()) || item < 0 || item > FirstToothItem + NoSegment - 1)
        return;
    ImportListEntry& entry = Entries[row];
    const vtkSmartPointer<vtkPolyData> key = entry.GroupKey;

    if (item == ClearSegmentItem) {
        entry.SegmentType = NoSegment;
        if (key)
            for (ImportListEntry& other : Entries)
                if (other.GroupKey == key)
                    other.GroupKey = nullptr;
    } else if (item == SkipSegmentItem) {
        entry.Skip = true;
        entry.Checked = false;
        entry.UntickedByHand = true;
        // The type it had is no longer shown, and steers nothing.
        entry.SegmentType = NoSegment;
        entry.AutoAssigned = false;
        if (key && entry.Mesh == key) {
            // The group's key row left it: the first unskipped row takes over.
            vtkSmartPointer<vtkPolyData> newKey;
            for (const ImportListEntry& other : Entries)
                if (other.GroupKey == key && !other.Skip) {
                    newKey = other.Mesh;
                    break;
                }
            for (ImportListEntry& other : Entries)
                if (other.GroupKey == key)
                    other.GroupKey = newKey;
        }
    } else {
        SetTypeByHand(row, static_cast<ModelSegmentType>(item - FirstToothItem));
    }
    NumberGroups();
}

void ImportObjectList::SetTypeByHand(int row, ModelSegmentType type)
{
    ImportListEntry& entry = Entries[row];
    const bool wasSkipped = entry.Skip;
    entry.SegmentType = type;
    entry.AutoAssigned = false;
    entry.Skip = false;
    entry.LabelOrder = ++FLastLabel;
    // A skipped row's own tick was taken by the skip: back with a type, it is
    // ticked as the rest of its file (its group, or the file's other
    // unskipped rows when the file has no group).
    const ImportListEntry* tickFrom = nullptr;
    if (wasSkipped)
        for (const ImportListEntry& other : Entries)
            if (&other != &entry && other.FileName == entry.FileName && !other.Skip &&
                (!entry.GroupKey || other.GroupKey == entry.GroupKey) && (!tickFrom || other.Checked)) {
                tickFrom = &other;
                if (other.Checked)
                    break;
            }
    if (wasSkipped) {
        entry.Checked = tickFrom && tickFrom->Checked;
        entry.UntickedByHand = tickFrom && tickFrom->UntickedByHand;
    }
    if (!entry.GroupKey) {
        // The first tooth type groups every object of the row's file, with
        // the row's tick. A row it ticks is no longer one the person
        // unticked; a row it leaves unticked stays as the person left it
        // (choosing a type unticks nothing by hand).
        const vtkSmartPointer<vtkPolyData> newKey = entry.Mesh;
        const bool checked = entry.Checked;
        const std::string file = entry.FileName;
        for (ImportListEntry& other : Entries)
            if (other.FileName == file) {
                other.GroupKey = newKey;
                other.Checked = checked && !other.Skip;
                if (other.Checked)
                    other.UntickedByHand = false;
            }
    }
    // A tooth is one piece of its file: the type leaves whichever other
    // tooth had it, by hand or by the numbering. The gum plate stands
    // apart: a type on it takes nothing from a tooth, and a tooth given the
    // type the plate shows leaves the plate as it is.
    if (type <= LastToothSegment && !IsOffArch(row))
        for (int i = 0; i < static_cast<int>(Entries.size()); ++i) {
            ImportListEntry& other = Entries[i];
            if (i != row && other.FileName == entry.FileName && other.SegmentType == type && !IsOffArch(i)) {
                other.SegmentType = NoSegment;
                other.AutoAssigned = false;
            }
        }
}

bool ImportObjectList::IsOffArch(int row)
{
    const ImportListEntry& entry = Entries.at(row);
    if (!entry.GroupKey)
        return false;
    const SegmentGroup& group = GroupFor(entry.GroupKey);
    const auto found = std::find(group.Members.begin(), group.Members.end(), row);
    const std::size_t member = static_cast<std::size_t>(found - group.Members.begin());
    return found != group.Members.end() && member < group.OnArch.size() && !group.OnArch[member];
}

void ImportObjectList::NumberGroups()
{
    std::vector<vtkPolyData*> keys;
    for (const ImportListEntry& entry : Entries)
        if (entry.GroupKey && std::find(keys.begin(), keys.end(), entry.GroupKey.Get()) == keys.end())
            keys.push_back(entry.GroupKey.Get());
    for (vtkPolyData* key : keys) {
        const bool anyHandSet = std::any_of(Entries.begin(), Entries.end(), [key](const ImportListEntry& e) {
            return e.GroupKey == key && IsHandSetTooth(e);
        });
        if (anyHandSet) {
            GroupFor(key).Number();
            continue;
        }
        // Nothing to count from (soft tissue alone numbers nothing): no arch
        // is fitted, and no automatic type stays.
        std::set<std::string> files;
        for (const ImportListEntry& e : Entries)
            if (e.GroupKey == key)
                files.insert(e.FileName);
        for (ImportListEntry& e : Entries)
            if (e.AutoAssigned && files.count(e.FileName)) {
                e.SegmentType = NoSegment;
                e.AutoAssigned = false;
            }
    }
}

SegmentGroup& ImportObjectList::GroupFor(vtkPolyData* key)
{
    std::vector<int> members;
    for (int i = 0; i < static_cast<int>(Entries.size()); ++i)
        if (Entries[i].GroupKey == key)
            members.push_back(i);
    const auto found = Groups.find(key);
    if (found != Groups.end() && found->second.Members == members)
        return found->second;
    if (found != Groups.end())
        Groups.erase(found);
    // The same rows under the key they had before (its row was skipped):
    // the arch fitted to them serves on.
    for (auto other = Groups.begin(); other != Groups.end(); ++other)
        if (other->second.Members == members) {
            SegmentGroup moved = other->second;
            Groups.erase(other);
            moved.GroupKey = Entries[members.front()].GroupKey;
            return Groups.emplace(key, std::move(moved)).first->second;
        }
    return Groups.emplace(key, SegmentGroup(&Entries, Entries[members.front()].GroupKey, -1)).first->second;
}

bool ImportObjectList::AnyChecked() const
{
    return std::any_of(Entries.begin(), Entries.end(), [](const ImportListEntry& e) { return e.Checked; });
}

bool ImportObjectList::AnyToImport() const
{
    return std::any_of(Entries.begin(), Entries.end(), [](const ImportListEntry& e) { return e.Checked && !e.Skip; });
}

std::vector<ImportListEntry> ImportObjectList::GetEntriesToImport() const
{
    std::vector<ImportListEntry> rows;
    for (const ImportListEntry& entry : Entries)
        if (entry.Checked && !entry.Skip)
            rows.push_back(entry);
    return rows;
}

std::vector<ImportListEntry> ImportObjectList::GetCheckedEntries() const
{
    std::vector<ImportListEntry> checked;
    for (const ImportListEntry& entry : Entries)
        if (entry.Checked)
            checked.push_back(entry);
    return checked;
}

namespace {

// The meshes of the checked, unskipped rows of a group, in list order.
std::vector<vtkPolyData*> CheckedGroupMeshes(const std::vector<ImportListEntry>& entries, vtkPolyData* key)
{
    std::vector<vtkPolyData*> meshes;
    for (const ImportListEntry& member : entries)
        if (member.GroupKey == key && member.Checked && !member.Skip)
            meshes.push_back(member.Mesh);
    return meshes;
}

// The group's meshes appended and cleaned. The objects of one file come
// cleaned and apart from the reading, so the clean mostly finds nothing to
// merge: the clean that hands such a mesh on as it is saves the seconds a
// full merge takes on a large scan.
vtkSmartPointer<vtkPolyData> JoinGroup(const std::vector<vtkPolyData*>& meshes, zelutil::ProgressCallback* progress)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    for (vtkPolyData* mesh : meshes)
        append->AddInputData(mesh);
    UpdateWithProgress(append, RangedProgress(progress, 0.0, 0.5).get());
    auto clean = vtkSmartPointer<vtkCleanPolyDataD>::New();
    clean->SetInputConnection(append->GetOutputPort());
    UpdateWithProgress(clean, RangedProgress(progress, 0.5, 1.0).get());
    auto merged = vtkSmartPointer<vtkPolyData>::New();
    merged->ShallowCopy(clean->GetOutput());
    return merged;
}

} // namespace

bool ImportObjectList::HasGroupsToJoin() const
{
    return std::any_of(Entries.begin(), Entries.end(), [](const ImportListEntry& e) {
        return e.Checked && e.GroupKey && !e.Skip;
    });
}

ImportModels ImportObjectList::BuildImportModels(zelutil::ProgressCallback* progress) const
{
    // The groups to join, each once, in the order their first checked row comes.
    std::vector<vtkPolyData*> groups;
    for (const ImportListEntry& entry : Entries)
        if (entry.Checked && !entry.Skip && entry.GroupKey &&
            std::find(groups.begin(), groups.end(), entry.GroupKey.Get()) == groups.end())
            groups.push_back(entry.GroupKey.Get());

    ImportModels models;
    std::size_t joined = 0;
    std::vector<vtkPolyData*> metGroups;
    for (const ImportListEntry& entry : Entries) {
        // A "<Skip>" row is never imported, ticked or not.
        if (!entry.Checked || entry.Skip)
            continue;
        if (!entry.GroupKey) {
            models.Models.emplace_back(entry.Name, entry.Mesh);
            models.Textures.push_back(entry.Texture);
            models.Segments.emplace_back();
            continue;
        }
        if (std::find(metGroups.begin(), metGroups.end(), entry.GroupKey.Get()) != metGroups.end())
            continue;
        metGroups.push_back(entry.GroupKey.Get());
        const std::vector<vtkPolyData*> meshes = CheckedGroupMeshes(Entries, entry.GroupKey);
        const std::size_t step = joined++;
        // A group whose checked rows are all skipped has nothing to import.
        if (meshes.empty())
            continue;
        zelutil::RangedProgressCallback share(progress, static_cast<double>(step) / groups.size(),
                                              static_cast<double>(step + 1) / groups.size(), true);
        models.Models.emplace_back(entry.Name, JoinGroup(meshes, &share));
        models.Textures.emplace_back();
        models.Segments.emplace_back();
    }
    return models;
}

void ImportObjectList::RemoveImported(const std::vector<ImportListEntry>& imported)
{
    int firstRemoved = static_cast<int>(Entries.size());
    for (const ImportListEntry& gone : imported) {
        const auto found = std::find_if(Entries.begin(), Entries.end(), [&gone](const ImportListEntry& e) {
            return e.FileName == gone.FileName && e.ObjectIndex == gone.ObjectIndex;
        });
        if (found == Entries.end())
            continue;
        firstRemoved = std::min(firstRemoved, static_cast<int>(found - Entries.begin()));
        Entries.erase(found);
    }
    // A group holds row positions: one whose rows moved or went is dropped.
    for (auto group = Groups.begin(); group != Groups.end();)
        group = group->second.TouchesRowsFrom(firstRemoved) ? Groups.erase(group) : std::next(group);
    // A "<Skip>" row is never imported: ticked, it would stand in the way
    // of the next rows offered and keep "Import to series..." grey.
    for (ImportListEntry& entry : Entries)
        if (entry.Skip)
            entry.Checked = false;
    if (!AnyChecked()) {
        // The next rows to import are offered ticked, but never a row the
        // person unticked or skipped.
        int ticked = 0;
        for (ImportListEntry& entry : Entries) {
            if (ticked == 2)
                break;
            if (entry.Skip || entry.UntickedByHand)
                continue;
            entry.Checked = true;
            ++ticked;
        }
    }
    // The rows that stay are numbered from the types set by hand that stay.
    NumberGroups();
}
