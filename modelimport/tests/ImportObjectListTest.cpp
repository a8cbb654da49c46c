#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <vtkAppendPolyData.h>
#include <vtkCleanPolyData.h>
#include <vtkCubeSource.h>
#include <vtkMath.h>

#include "ImportObjectList.h"
#include "ImportTestSupport.h"
#include "general/Exceptions.h"
#include "general/ProgressCallback.h"

using namespace importtest;

namespace {

// A small object whose bounding box is centred on (x, y, z).
vtkSmartPointer<vtkPolyData> Blob(double x, double y, double z = 0)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(x - 0.2, y - 0.2, z - 0.1);
    points->InsertNextPoint(x + 0.2, y - 0.2, z);
    points->InsertNextPoint(x + 0.2, y + 0.2, z + 0.1);
    points->InsertNextPoint(x - 0.2, y + 0.2, z);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType a[3] = {0, 1, 2}, b[3] = {0, 2, 3};
    polys->InsertNextCell(3, a);
    polys->InsertNextCell(3, b);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

ImportListEntry Row(const std::string& file, int index, vtkSmartPointer<vtkPolyData> mesh)
{
    ImportListEntry row;
    row.FileName = file;
    row.ObjectIndex = index;
    row.Name = file + " #" + std::to_string(index + 1);
    row.Mesh = mesh;
    return row;
}

// Point i of a circular arch in arch order. Neighbours are alternately 2.4
// and 2.47 apart: no two are equally far from a point, and the steps vary too
// little for the step-length test to refuse one.
void ArchPoint(int i, double& x, double& y)
{
    double angle = 0.6;
    for (int k = 0; k < i; ++k)
        angle += 0.12 * (k % 2 ? 1.03 : 1.0);
    x = 20 * std::cos(angle);
    y = 20 * std::sin(angle);
}

// Objects of one file on the points of the arch.
std::vector<ImportListEntry> ArchRows(int count, const std::string& file = "arch.stl")
{
    std::vector<ImportListEntry> rows;
    for (int i = 0; i < count; ++i) {
        double x, y;
        ArchPoint(i, x, y);
        rows.push_back(Row(file, i, Blob(x, y)));
    }
    return rows;
}

// A unit cube centred on (x, y, 0), as a split scan's tooth object would be.
vtkSmartPointer<vtkPolyData> Cube(double x, double y)
{
    auto cube = vtkSmartPointer<vtkCubeSource>::New();
    cube->SetCenter(x, y, 0);
    cube->Update();
    return cube->GetOutput();
}

std::vector<int> TypesOf(const std::vector<ImportListEntry>& entries)
{
    std::vector<int> types;
    for (const ImportListEntry& e : entries)
        types.push_back(e.SegmentType);
    return types;
}

std::vector<int> Types(const ImportObjectList& list)
{
    return TypesOf(list.Entries);
}

std::vector<int> Reversed(std::vector<int> v)
{
    return std::vector<int>(v.rbegin(), v.rend());
}

constexpr int None = NoSegment;

} // namespace

TEST(ImportObjectListTest, NewRowsAreSortedAndTheFirstThreeCheckedWhenNoneIs)
{
    ImportObjectList list;
    list.AddNewRows({Row("b.stl", 1, Blob(0, 0)), Row("b.stl", 0, Blob(1, 0)), Row("a.stl", 0, Blob(2, 0)),
                     Row("B.stl", 0, Blob(3, 0))});
    std::vector<std::string> order;
    std::vector<bool> checked;
    for (const ImportListEntry& e : list.Entries) {
        order.push_back(e.FileName + ":" + std::to_string(e.ObjectIndex));
        checked.push_back(e.Checked);
    }
    EXPECT_EQ(order, (std::vector<std::string> {"B.stl:0", "a.stl:0", "b.stl:0", "b.stl:1"}));
    EXPECT_EQ(checked, (std::vector<bool> {true, true, true, false}));

    // Some row checked: new rows come unchecked.
    list.AddNewRows({Row("c.stl", 0, Blob(0, 0))});
    EXPECT_FALSE(list.Entries.back().Checked);
    // None checked: the first three of the new ones.
    for (ImportListEntry& e : list.Entries)
        e.Checked = false;
    list.AddNewRows({Row("d.stl", 0, Blob(0, 0)), Row("d.stl", 1, Blob(0, 0))});
    EXPECT_TRUE(list.Entries[5].Checked);
    EXPECT_TRUE(list.Entries[6].Checked);
    EXPECT_FALSE(list.Entries[0].Checked);
}

TEST(ImportObjectListTest, SegmentColumnGroupsSkipsAndClears)
{
    ImportObjectList list;
    list.AddNewRows({Row("jaw.stl", 0, Blob(0, 0)), Row("jaw.stl", 1, Blob(5, 0)), Row("jaw.stl", 2, Blob(10, 0)),
                     Row("other.stl", 0, Blob(0, 9))});
    list.Entries[2].Checked = false;
    EXPECT_EQ(list.SegmentText(0), "");
    EXPECT_EQ(list.SegmentItemIndex(0), -1);

    // Soft tissue on row 1 groups every object of its file (not other files),
    // taking row 1's check mark, and runs no labelling.
    list.ChooseSegment(1, FirstToothItem + DentalSoftTissue);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.Entries[i].GroupKey, list.Entries[1].Mesh) << i;
        EXPECT_TRUE(list.Entries[i].Checked) << i;
    }
    EXPECT_FALSE(list.Entries[3].GroupKey);
    EXPECT_TRUE(list.Groups.empty());
    EXPECT_EQ(list.SegmentText(1), "Dental Soft Tissue");
    EXPECT_EQ(list.SegmentText(0), "");
    EXPECT_EQ(list.SegmentItemIndex(1), FirstToothItem + DentalSoftTissue);

    // A check box press on a grouped row takes the group along; on an
    // ungrouped row only that row.
    list.SetChecked(0, false);
    EXPECT_FALSE(list.Entries[2].Checked);
    list.SetChecked(3, false);
    list.SetChecked(2, true);
    EXPECT_TRUE(list.Entries[0].Checked);
    EXPECT_FALSE(list.Entries[3].Checked);

    // Skipping the key row moves the key to the first unskipped row.
    list.ChooseSegment(1, SkipSegmentItem);
    EXPECT_TRUE(list.Entries[1].Skip);
    EXPECT_FALSE(list.Entries[1].Checked);
    EXPECT_EQ(list.SegmentText(1), "<Skip>");
    EXPECT_EQ(list.SegmentItemIndex(1), SkipSegmentItem);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.Entries[i].GroupKey, list.Entries[0].Mesh) << i;
    // A skipped row stays out of the group's check presses.
    list.SetChecked(0, false);
    list.SetChecked(0, true);
    EXPECT_FALSE(list.Entries[1].Checked);
    // Skipping every row leaves them without a key.
    list.ChooseSegment(0, SkipSegmentItem);
    list.ChooseSegment(2, SkipSegmentItem);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(list.Entries[i].GroupKey) << i;

    // A tooth type regroups the file; "<Clear>" dissolves the group and keeps the other types.
    list.ChooseSegment(2, FirstToothItem + 3);
    EXPECT_FALSE(list.Entries[2].Skip);
    EXPECT_EQ(list.Entries[0].GroupKey, list.Entries[2].Mesh);
    EXPECT_EQ(list.SegmentText(2), ToothNames[3]);
    list.ChooseSegment(0, ClearSegmentItem);
    EXPECT_EQ(list.Entries[0].SegmentType, NoSegment);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(list.Entries[i].GroupKey) << i;
    EXPECT_EQ(list.Entries[2].SegmentType, 3);
    EXPECT_EQ(list.SegmentText(2), ""); // an ungrouped row shows no tooth name
}

TEST(ImportObjectListTest, ImportModelsMergeEachGroupOnce)
{
    ImportObjectList list;
    list.AddNewRows({Row("arch.stl", 0, Blob(0, 0)), Row("arch.stl", 1, Blob(3, 0)), Row("arch.stl", 2, Blob(6, 0)),
                     Row("single.ply", 0, Blob(0, 9))});
    list.Entries[3].Texture = Image(4, 4, 9);
    list.Entries[3].Checked = true;
    list.ChooseSegment(0, FirstToothItem + DentalSoftTissue);
    list.ChooseSegment(1, SkipSegmentItem);
    list.SetChecked(0, true);

    const ImportModels models = list.BuildImportModels();
    ASSERT_EQ(models.Models.size(), 2u);
    EXPECT_EQ(models.Models[0].first, "arch.stl #1");
    EXPECT_EQ(models.Models[0].second->GetNumberOfCells(), 4); // rows 0 and 2; row 1 skipped
    EXPECT_FALSE(models.Textures[0]);
    EXPECT_EQ(models.Models[1].first, "single.ply #1");
    EXPECT_EQ(models.Models[1].second, list.Entries[3].Mesh);
    EXPECT_EQ(models.Textures[1], list.Entries[3].Texture);
    EXPECT_EQ(models.Segments.size(), 2u);

    // The imported rows go; a group whose rows moved is dropped, so that it
    // can never reach rows by old positions; then the first two are checked.
    ImportObjectList arches;
    std::vector<ImportListEntry> rows = ArchRows(8, "a.stl");
    for (ImportListEntry& r : ArchRows(8, "b.stl"))
        rows.push_back(r);
    arches.AddNewRows(rows);
    arches.ChooseSegment(0, FirstToothItem + 1);  // group of a.stl
    arches.ChooseSegment(8, FirstToothItem + 1);  // group of b.stl
    ASSERT_EQ(arches.Groups.size(), 2u);
    std::vector<ImportListEntry> imported(arches.Entries.begin() + 8, arches.Entries.end());
    arches.RemoveImported(imported);
    EXPECT_EQ(arches.Entries.size(), 8u);
    EXPECT_EQ(arches.Groups.size(), 1u); // a.stl's rows kept their positions
    for (ImportListEntry& e : arches.Entries)
        e.Checked = false;
    imported.assign(arches.Entries.begin(), arches.Entries.begin() + 2);
    arches.RemoveImported(imported);
    EXPECT_TRUE(arches.Groups.empty());
    EXPECT_TRUE(arches.Entries[0].Checked);
    EXPECT_TRUE(arches.Entries[1].Checked);
    EXPECT_FALSE(arches.Entries[2].Checked);
    // The rows keep their key and are labelled afresh from their new positions.
    arches.ChooseSegment(0, FirstToothItem + 2);
    EXPECT_EQ(Types(arches), (std::vector<int> {2, 3, 4, 5, 6, 7}));
}

// Two split files, a.stl (rows 0 to 5, the first three ticked as they came)
// and b.stl (rows 6 to 11): what the person does, then "Import to series..."
// with the rows ticked then; the ticks of the rows left. A press that leaves
// a row's tick as it was (a click on its name) unticks nothing, nor does a
// type chosen for the rows of a file that is not ticked; a "<Skip>" row left
// behind is unticked.
TEST(ImportObjectListTest, AfterAnImportTheFirstTwoRowsThePersonNeitherUntickedNorSkippedAreTicked)
{
    constexpr int Tooth2 = FirstToothItem + 2, Tooth7 = FirstToothItem + 7;
    const struct {
        const char* what;
        std::function<void(ImportObjectList&)> person;
        std::string ticksLeft;
    } cases[] = {
        {"b's first two rows pressed on their names",
         [](ImportObjectList& l) {
             l.SetChecked(6, false);
             l.SetChecked(7, false);
             l.ChooseSegment(0, Tooth2);
         },
         "xx...."},
        {"a row of b pressed on its name and given a type",
         [](ImportObjectList& l) {
             l.SetChecked(8, false);
             l.ChooseSegment(8, Tooth7);
             l.ChooseSegment(0, Tooth2);
         },
         "xx...."},
        {"b's first row ticked and unticked on its box, then a type on its third row",
         [](ImportObjectList& l) {
             l.SetChecked(6, true);
             l.SetChecked(6, false);
             l.ChooseSegment(8, Tooth7);
             l.ChooseSegment(0, Tooth2);
         },
         ".xx..."},
        {"b grouped, then ticked and unticked on a box of its group",
         [](ImportObjectList& l) {
             l.ChooseSegment(8, Tooth7);
             l.SetChecked(6, true);
             l.SetChecked(7, false);
             l.ChooseSegment(0, Tooth2);
         },
         "......"},
        {"a's last row skipped and then ticked on its box",
         [](ImportObjectList& l) {
             l.ChooseSegment(0, Tooth2);
             l.ChooseSegment(5, SkipSegmentItem);
             l.SetChecked(5, true);
         },
         ".xx...."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImportObjectList list;
        std::vector<ImportListEntry> rows = ArchRows(6, "a.stl");
        for (ImportListEntry& r : ArchRows(6, "b.stl"))
            rows.push_back(r);
        list.AddNewRows(rows);
        c.person(list);
        list.RemoveImported(list.GetEntriesToImport());
        std::string ticks;
        for (const ImportListEntry& e : list.Entries)
            ticks += e.Checked ? 'x' : '.';
        EXPECT_EQ(ticks, c.ticksLeft);
    }
}

TEST(SegmentGroupTest, AnchorsAtEitherEndNumberTheWholeArch)
{
    struct Case {
        int anchorRow;
        int type;
        std::vector<int> expected;
    };
    const std::vector<int> ascending = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (const Case& c : {Case {0, 0, ascending}, Case {15, 15, ascending}, Case {15, 0, Reversed(ascending)},
                          Case {2, 2, ascending}, Case {13, 2, Reversed(ascending)}}) {
        SCOPED_TRACE("anchor " + std::to_string(c.anchorRow) + " type " + std::to_string(c.type));
        ImportObjectList list;
        list.AddNewRows(ArchRows(16));
        list.ChooseSegment(c.anchorRow, FirstToothItem + c.type);
        EXPECT_EQ(Types(list), c.expected);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(list.Entries[i].AutoAssigned, i != c.anchorRow) << i;
    }
}

TEST(SegmentGroupTest, ThreeOnEachSideOfTypeTwo)
{
    // Anchor type 2 in the middle of seven: three on each side. One side
    // takes 1 and 0 (its third keeps no type), the other 3, 4 and 5.
    ImportObjectList list;
    list.AddNewRows(ArchRows(7));
    list.ChooseSegment(3, FirstToothItem + 2);
    const std::vector<int> types = Types(list);
    const std::vector<int> left = {types[2], types[1], types[0]};
    const std::vector<int> right = {types[4], types[5], types[6]};
    const std::vector<int> low = {1, 0, None}, high = {3, 4, 5};
    EXPECT_TRUE((left == low && right == high) || (left == high && right == low))
        << types[0] << types[1] << types[2] << " " << types[4] << types[5] << types[6];
}

TEST(SegmentGroupTest, FiveObjectsAreNumberedTheSameWhateverTheFit)
{
    // Five cubes on an arch, the middle one labelled 7. Five centres give no
    // conic, so no side is along the arch: every accepted step counts as
    // forward, and the walk goes on from the nearer neighbour only. Each fit
    // takes new random plane axes; none may change the labels.
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(run);
        std::vector<ImportListEntry> rows;
        for (int i = 0; i < 5; ++i) {
            double x, y;
            ArchPoint(i, x, y);
            rows.push_back(Row("five.stl", i, Cube(x, y)));
        }
        ImportObjectList list;
        list.AddNewRows(rows);
        list.ChooseSegment(2, FirstToothItem + 7);
        ASSERT_EQ(Types(list), (std::vector<int> {None, None, 7, 8, 9}));
    }
}

TEST(SegmentGroupTest, SeventeenObjectsFromTheFirstWhateverTheSignOfTheFit)
{
    // Seventeen objects labelled 0 at the first: sixteen follow in one chain,
    // one more than the side can take. Whichever chain the walk fills (the
    // fit's sign decides), types 1 to 15 are given and the last object keeps
    // none.
    for (double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign);
        std::vector<ImportListEntry> rows = ArchRows(17);
        for (ImportListEntry& row : rows)
            row.GroupKey = rows[0].Mesh;
        rows[0].SegmentType = static_cast<ModelSegmentType>(0);
        SegmentGroup group(&rows, rows[0].GroupKey, 0);
        // Walk again with the fit's sign chosen.
        for (double* c : {&group.Arch.A, &group.Arch.B, &group.Arch.C, &group.Arch.D, &group.Arch.E, &group.Arch.F})
            *c *= sign;
        for (size_t i = 1; i < rows.size(); ++i) {
            rows[i].SegmentType = NoSegment;
            rows[i].AutoAssigned = false;
        }
        group.ChainA.clear();
        group.ChainB.clear();
        group.BuildNeighbors(0);
        EXPECT_EQ(group.ChainA.size() + group.ChainB.size(), 16u);
        EXPECT_EQ(TypesOf(rows), (std::vector<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, None}));
    }
}

TEST(SegmentGroupTest, ChainsTakeTheSideTheTypesSetByHandOrTheirSizesSay)
{
    // Chains given directly, members named by row: which side takes which
    // types once the walk is done. Types set by hand say it where they can:
    // a type below the anchor's lies towards the patient's right (the side
    // ChainA runs to unless the chains are exchanged). Otherwise a chain
    // over its side's capacity has the chains exchanged, unless that places
    // fewer.
    struct Case {
        int count, anchorRow, anchorType;
        std::vector<int> chainA, chainB, types;
        std::vector<std::pair<int, int>> byHand; // row, type
    };
    const std::vector<Case> cases = {
        // Five on each side of type 8, both within capacity either way: the
        // type set by hand on ChainB lies below 8, so ChainB is the right.
        {11, 5, 8, {6, 7, 8, 9, 10}, {4, 3, 2, 1, 0}, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {{1, 4}}},
        // The same with no type set by hand: ChainA is the right.
        {11, 5, 8, {6, 7, 8, 9, 10}, {4, 3, 2, 1, 0}, {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3}, {}},
        // A type set by hand wins over the chains' sizes: fifteen on the
        // right of type 4 do not fit, yet 2 stands among them.
        {18, 2, 4, {1, 0}, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
         {6, 5, 4, 3, 2, 1, 0, None, None, None, None, None, None, None, None, None, None, None}, {{4, 2}}},
        // Types below 8 set by hand on both sides: one side contradicts
        // itself whichever way, and the numbering gives it nothing; the
        // other runs on from its type set by hand.
        {11, 5, 8, {6, 7, 8, 9, 10}, {4, 3, 2, 1, 0}, {None, 4, None, None, None, 8, None, None, None, 2, 1},
         {{1, 4}, {9, 2}}},
        // Three on each side of type 2: exchanged (as many placed either way).
        {7, 3, 2, {2, 1, 0}, {4, 5, 6}, {5, 4, 3, 2, 1, 0, None}, {}},
        // Sixteen along from type 0: one more than the side takes, but the
        // other side takes none, so no exchange.
        {17, 0, 0, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, None}, {}},
        // The same sixteen found against the tangent: exchanged.
        {17, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, None}, {}},
        // Two and thirteen around type 2, within capacity: kept.
        {16, 2, 2, {1, 0}, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {}},
        // Thirteen against and two along type 2: exchanged.
        {16, 2, 2, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {1, 0},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count * 100 + c.anchorType);
        std::vector<ImportListEntry> rows = ArchRows(c.count);
        for (ImportListEntry& row : rows)
            row.GroupKey = rows[0].Mesh;
        rows[c.anchorRow].SegmentType = static_cast<ModelSegmentType>(c.anchorType);
        SegmentGroup group(&rows, rows[0].GroupKey, c.anchorRow);
        for (int i = 0; i < c.count; ++i) {
            if (i == c.anchorRow)
                continue;
            rows[i].SegmentType = NoSegment;
            rows[i].AutoAssigned = false;
        }
        for (const auto& [row, type] : c.byHand)
            rows[row].SegmentType = static_cast<ModelSegmentType>(type);
        group.ChainA = c.chainA;
        group.ChainB = c.chainB;
        group.AssignToothTypes();
        EXPECT_EQ(TypesOf(rows), c.types);
    }
}

TEST(SegmentGroupTest, ASecondLabelAnchorsANewWalkAndTheFirstKeepsItsType)
{
    // Ten objects along one arch, labelled one after another (row, type); the
    // last label anchors the walk, earlier ones set by hand stay and take
    // their places in their chains. The count goes on from each of them; where
    // two contradict the count between them, the objects between take no type.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> labels;
        std::vector<int> types;
    };
    const std::vector<Case> cases = {
        {"one label", {{0, 0}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"a second label that agrees with the count", {{0, 0}, {7, 7}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        // Seven objects on one side of row 7, two on the other: the sides are
        // clear. Six objects between types 0 and 13 cannot take the twelve
        // types between: they take none.
        {"a second label twelve types on", {{0, 0}, {7, 13}}, {0, None, None, None, None, None, None, 13, 14, 15}},
        {"the anchor corrected", {{0, 0}, {7, 13}, {7, 12}}, {0, None, None, None, None, None, None, 12, 13, 14}},
        // Row 5 says 6 where the count from row 2 says 7: rows 3 and 4 take
        // none, and beyond row 2 the count goes on from its type, so that
        // type 4 is not given again.
        {"the count beyond a label goes on from its type", {{2, 4}, {5, 6}}, {2, 3, 4, None, None, 6, 7, 8, 9, 10}},
        // A type already given moves to the object that is given it now.
        {"a type given again", {{2, 4}, {3, 4}}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportObjectList list;
        list.AddNewRows(ArchRows(10));
        for (const auto& [row, type] : c.labels)
            list.ChooseSegment(row, FirstToothItem + type);
        EXPECT_EQ(Types(list), c.types);
        for (const auto& [row, type] : c.labels)
            if (list.Entries[row].SegmentType == type) {
                EXPECT_FALSE(list.Entries[row].AutoAssigned) << row;
            }
    }
}

TEST(SegmentGroupTest, EqualDistancesOutliersAndLoneObjectsKeepTheirTypes)
{
    // Two objects at exactly the same distance from the anchor: the earlier
    // one leaves the walk and keeps its type.
    {
        ImportObjectList list;
        list.AddNewRows({Row("f.stl", 0, Blob(0, 0)), Row("f.stl", 1, Blob(-1, 0.5)), Row("f.stl", 2, Blob(1, 0.5)),
                         Row("f.stl", 3, Blob(2.2, 1.5)), Row("f.stl", 4, Blob(3.3, 3)),
                         Row("f.stl", 5, Blob(4.2, 4.8)), Row("f.stl", 6, Blob(5, 6.9))});
        list.ChooseSegment(0, FirstToothItem + 7);
        const std::vector<int> types = Types(list);
        EXPECT_EQ(types[1], None);
        const std::vector<int> chain = {types[2], types[3], types[4], types[5], types[6]};
        EXPECT_TRUE(chain == (std::vector<int> {8, 9, 10, 11, 12}) || chain == (std::vector<int> {6, 5, 4, 3, 2}))
            << chain[0] << " " << chain[1];
    }
    // An object far off the arch is rejected by the step-length test.
    {
        std::vector<ImportListEntry> rows = ArchRows(8);
        rows.push_back(Row("arch.stl", 8, Blob(0, -40)));
        ImportObjectList list;
        list.AddNewRows(rows);
        list.ChooseSegment(0, FirstToothItem + 0);
        EXPECT_EQ(Types(list), (std::vector<int> {0, 1, 2, 3, 4, 5, 6, 7, None}));
    }
    // A group of one: only the labelled row has a type.
    {
        ImportObjectList list;
        list.AddNewRows({Row("one.stl", 0, Blob(0, 0)), Row("two.stl", 0, Blob(1, 0))});
        list.ChooseSegment(0, FirstToothItem + 4);
        EXPECT_EQ(Types(list), (std::vector<int> {4, None}));
        ASSERT_EQ(list.Groups.size(), 1u);
        EXPECT_TRUE(list.Groups.begin()->second.ChainA.empty());
        EXPECT_TRUE(list.Groups.begin()->second.ChainB.empty());
    }
}

namespace {

// Fourteen teeth on a U-shaped arch, from the patient's right back tooth to
// the left one, standing alternately 1.5 higher and lower than the arch, and
// last a gum piece whose centre lies inside the arch. lateral (towards the
// patient's right), front and up are the model's axes for them.
std::vector<ImportListEntry> UArchRows(const double lateral[3], const double front[3], const double up[3])
{
    std::vector<ImportListEntry> rows;
    auto place = [&](double l, double f, double u) {
        double p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = l * lateral[i] + f * front[i] + u * up[i];
        return Blob(p[0], p[1], p[2]);
    };
    for (int i = 0; i < 14; ++i) {
        const double angle = 1.4 - i * 2.8 / 13;
        rows.push_back(Row("u.stl", i, place(22 * std::sin(angle), 30 * std::cos(angle), i % 2 ? 1.5 : -1.5)));
    }
    rows.push_back(Row("u.stl", 14, place(0, 8, 3)));
    return rows;
}

} // namespace

TEST(SegmentGroupTest, TeethTakeTheirPlaceAlongTheArchWhateverTheirHeightsAndThePlaneAxes)
{
    // Two ways a model may stand: z up with the incisors towards +y (the
    // patient's right is +x), and y up with the incisors towards +z (the
    // patient's right is -x). Anchors: the right back tooth, both central
    // incisors, the left back tooth; each labelled with the type of its place.
    const double x[3] = {1, 0, 0}, minusX[3] = {-1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    struct Frame {
        const double *lateral, *front, *up;
    };
    const std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, None};
    for (const Frame& frame : {Frame {x, y, z}, Frame {minusX, z, y}})
        for (int anchor : {0, 6, 7, 13})
            for (int seed = 1; seed <= 20; ++seed) {
                SCOPED_TRACE("up " + std::to_string(frame.up[1]) + " anchor " + std::to_string(anchor) + " seed " +
                             std::to_string(seed));
                ImportObjectList list;
                list.AddNewRows(UArchRows(frame.lateral, frame.front, frame.up));
                vtkMath::RandomSeed(seed);
                list.ChooseSegment(anchor, FirstToothItem + expected[anchor]);
                ASSERT_EQ(Types(list), expected);
            }
}

TEST(SegmentGroupTest, APieceOffTheArchTakesNoTypeAndStartsNoWalk)
{
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    ImportObjectList list;
    list.AddNewRows(UArchRows(x, y, z));
    ASSERT_EQ(list.Entries.size(), 15u);
    list.ChooseSegment(14, FirstToothItem + 7);
    std::vector<int> types(15, None);
    types[14] = 7;
    EXPECT_EQ(Types(list), types);
    const SegmentGroup& group = list.Groups.begin()->second;
    EXPECT_FALSE(group.OnArch[14]);
    EXPECT_EQ(std::count(group.OnArch.begin(), group.OnArch.end(), true), 14);
    EXPECT_TRUE(group.ChainA.empty() && group.ChainB.empty());
}

TEST(SegmentGroupTest, ACorrectedTypeOnTheAnchorNumbersFromTheArchAgain)
{
    // A slip first ("Right 3rd Molar" on a central incisor, "Left 3rd Molar"
    // on the right back tooth), then the right type: the same numbering as
    // the right type alone, and no automatic type of the slip is left.
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    const std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, None};
    struct Case {
        int row, slip;
    };
    for (const Case& c : {Case {6, 0}, Case {6, 15}, Case {0, 15}, Case {0, 0}}) {
        SCOPED_TRACE(c.row * 100 + c.slip);
        ImportObjectList list;
        list.AddNewRows(UArchRows(x, y, z));
        list.ChooseSegment(c.row, FirstToothItem + c.slip);
        list.ChooseSegment(c.row, FirstToothItem + expected[c.row]);
        EXPECT_EQ(Types(list), expected);
    }
}

namespace {

// Records the reports of a join and answers "cancel" from the given one on.
class JoinProgress : public zelutil::ProgressCallback {
public:
    explicit JoinProgress(int cancelFrom = -1) : cancelFrom_(cancelFrom) {}
    bool Report(double f, bool cancelable) override
    {
        fractions.push_back(f);
        anyCancelable = anyCancelable || cancelable;
        return cancelable && cancelFrom_ >= 0 && static_cast<int>(fractions.size()) > cancelFrom_;
    }
    bool Restart(double f, bool cancelable) override { return Report(f, cancelable); }

    std::vector<double> fractions;
    bool anyCancelable = false;

private:
    int cancelFrom_;
};

} // namespace

// The join that "Import to series..." makes: each group's meshes appended and
// cleaned, as VTK's clean filter cleans them (an already clean join is handed
// on as it is), its progress reported on the way, and a cancel stops it.
TEST(ImportObjectListTest, JoiningGroupsReportsProgressMergesAsTheCleanFilterAndStops)
{
    struct Case {
        const char* what;
        std::vector<vtkSmartPointer<vtkPolyData>> objects;
    };
    const Case cases[] = {
        {"objects apart", {Blob(0, 0), Blob(3, 0), Blob(6, 0)}},
        {"an object twice", {Blob(0, 0), Blob(0, 0), Blob(6, 0)}},
        {"objects sharing points", {Strip(10, 0), Strip(10, 5), Blob(20, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportObjectList list;
        std::vector<ImportListEntry> rows;
        for (std::size_t i = 0; i < c.objects.size(); ++i)
            rows.push_back(Row("arch.stl", static_cast<int>(i), c.objects[i]));
        rows.push_back(Row("single.ply", 0, Blob(0, 9)));
        list.AddNewRows(rows);
        list.ChooseSegment(0, FirstToothItem + DentalSoftTissue);
        list.SetChecked(0, true);
        ASSERT_TRUE(list.HasGroupsToJoin());

        JoinProgress progress;
        const ImportModels models = list.BuildImportModels(&progress);
        ASSERT_EQ(models.Models.size(), 1u); // the group; single.ply is not checked
        ASSERT_FALSE(progress.fractions.empty());
        EXPECT_TRUE(std::is_sorted(progress.fractions.begin(), progress.fractions.end()));
        EXPECT_NEAR(progress.fractions.back(), 1.0, 1e-9);
        EXPECT_TRUE(progress.anyCancelable);

        auto append = vtkSmartPointer<vtkAppendPolyData>::New();
        for (const auto& object : c.objects)
            append->AddInputData(object);
        auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
        clean->SetInputConnection(append->GetOutputPort());
        clean->Update();
        vtkPolyData* joined = models.Models[0].second;
        EXPECT_EQ(joined->GetNumberOfPoints(), clean->GetOutput()->GetNumberOfPoints());
        EXPECT_LE(joined->GetNumberOfPoints(), append->GetOutput()->GetNumberOfPoints());
        EXPECT_EQ(joined->GetNumberOfPolys(), clean->GetOutput()->GetNumberOfPolys());
        double ours[6], theirs[6];
        joined->GetBounds(ours);
        clean->GetOutput()->GetBounds(theirs);
        for (int k = 0; k < 6; ++k)
            EXPECT_DOUBLE_EQ(ours[k], theirs[k]);

        JoinProgress cancelling(0);
        EXPECT_THROW(list.BuildImportModels(&cancelling), zelutil::CanceledException);
    }

    // Rows without a group have nothing to join.
    ImportObjectList single;
    single.AddNewRows({Row("single.ply", 0, Blob(0, 9))});
    EXPECT_FALSE(single.HasGroupsToJoin());
    EXPECT_EQ(single.BuildImportModels().Models.size(), 1u);
}
