// Tooth labelling on real split upper and lower arches (read in place;
// skipped when absent). Each file holds the teeth of one arch, #1 to #n-1 in
// arch order, and last the gum piece, whose centre lies inside the arch.
//
// The files stand with z up (the gum above the upper crowns and below the
// lower ones) and the incisors towards +y, so the patient's right is +x: on
// the upper arches #1 is the back tooth on the right, on the lower arches on
// the left. Whichever tooth the user labels, with the type of its place, every
// other tooth gets the type of its own place along the arch, the gum none,
// and the same every time, whatever plane axes VTK's generator gives the fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <vtkMath.h>

#include "ImportObjectList.h"
#include "ImportTestSupport.h"
#include "ModelFileRows.h"
#include "general/tests/TestEnvironment.h"
#include "platform/tests/RealTestData.h"

using namespace importtest;

namespace {

constexpr int None = NoSegment;

const char* const RealArches[] = {"case45_upper.stl", "case59_upper.stl", "case60_lower.stl", "case78_lower.stl"};

// The rows of a real arch, or none when the file is absent.
std::vector<ImportListEntry> RealArchRows(const std::string& file)
{
    const std::string path = std::string(VLD_TESTDATA_REAL) + "/sjtu-dental/" + file;
    if (!std::filesystem::exists(path))
        return {};
    return ReadModelFileRows({path}, nullptr);
}

std::vector<int> Types(const ImportObjectList& list)
{
    std::vector<int> types;
    for (const ImportListEntry& e : list.Entries)
        types.push_back(e.SegmentType);
    return types;
}

std::vector<int> LabelOne(const std::vector<ImportListEntry>& rows, int row, int type, int seed)
{
    ImportObjectList list;
    list.AddNewRows(rows);
    vtkMath::RandomSeed(seed);
    list.ChooseSegment(row, FirstToothItem + type);
    return Types(list);
}

} // namespace

TEST(ArchLabellingRealTest, EveryToothTakesItsPlaceAlongTheArchWhateverThePlaneAxes)
{
    EnsureApp();
    testenv::PresenterScope boxes;
    struct Case {
        const char* file;
        // #1 is a back molar; then the two central incisors.
        std::vector<int> anchors;
        std::vector<int> types;
    };
    const std::vector<Case> cases = {
        // 13 teeth, #6 and #7 the central incisors (x = 4.4 and -3.7).
        {"case45_upper.stl", {1, 6, 7}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, None}},
        // 11 teeth (#10 two premolars in one piece), centrals #6 and #7.
        {"case59_upper.stl", {1, 6, 7}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, None}},
        // 12 teeth from the left, centrals #6 (x = -2.9) and #7 (2.8).
        {"case60_lower.stl", {1, 6, 7}, {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, None}},
        {"case78_lower.stl", {1, 6, 7}, {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, None}},
    };
    for (const Case& c : cases) {
        const std::vector<ImportListEntry> rows = RealArchRows(c.file);
        if (rows.empty())
            GTEST_SKIP() << realdata::Absent(realdata::Path(std::string("sjtu-dental/") + c.file));
        ASSERT_EQ(rows.size(), c.types.size()) << c.file;
        for (int anchor : c.anchors)
            for (int seed = 1; seed <= 40; ++seed) {
                SCOPED_TRACE(std::string(c.file) + " #" + std::to_string(anchor) + " seed " + std::to_string(seed));
                ASSERT_EQ(LabelOne(rows, anchor - 1, c.types[anchor - 1], seed), c.types);
            }
    }
}

// The user's word on which side a tooth stands wins where the walk shows it:
// a back molar labelled as one of the other side numbers the arch the other
// way round, in arch order, the gum still without a type.
TEST(ArchLabellingRealTest, AMolarLabelledForTheOtherSideNumbersTheArchFromThere)
{
    EnsureApp();
    testenv::PresenterScope boxes;
    for (const char* file : {"case45_upper.stl", "case60_lower.stl"}) {
        SCOPED_TRACE(file);
        const std::vector<ImportListEntry> rows = RealArchRows(file);
        if (rows.empty())
            GTEST_SKIP() << realdata::Absent(realdata::Path(std::string("sjtu-dental/") + file));
        const bool upper = std::string(file).find("upper") != std::string::npos;
        // #1 as "Right 2nd Molar" on the lower arch, "Left 2nd Molar" on the upper.
        const int type = upper ? 14 : 1;
        for (int seed : {1, 2, 3, 7, 12, 14}) {
            const std::vector<int> types = LabelOne(rows, 0, type, seed);
            for (std::size_t i = 0; i + 1 < rows.size(); ++i)
                EXPECT_EQ(types[i], upper ? type - static_cast<int>(i) : type + static_cast<int>(i)) << i;
            EXPECT_EQ(types.back(), None);
        }
    }
}

namespace {

constexpr int Clear = -1; // "<Clear>" in place of a type
constexpr int Skip = -2;  // "<Skip>" in place of a type

struct Setting {
    int object; // #n as the list names it, from 1
    int type;   // or Clear
};

std::string Describe(const std::vector<Setting>& settings)
{
    std::string text;
    for (const Setting& s : settings)
        text += "#" + std::to_string(s.object) + "=" +
                (s.type == Clear ? "<Clear>" : s.type == Skip ? "<Skip>" : std::to_string(s.type)) + " ";
    return text;
}

void Choose(ImportObjectList& list, const Setting& s)
{
    list.ChooseSegment(s.object - 1, s.type == Clear  ? ClearSegmentItem
                                     : s.type == Skip ? SkipSegmentItem
                                                      : FirstToothItem + s.type);
}

// Rows first to first + teeth - 1 hold the teeth of one file in arch order.
// No numbering puts a type below the labelled tooth's and one above it on the
// same side of that tooth: wherever the numbering gave a type, all types on
// that side lie on one side of the labelled type. Says where it does not hold.
std::string SideRunningBothWays(const ImportObjectList& list, int first, int teeth)
{
    const auto group = list.Groups.find(list.Entries[first].GroupKey.Get());
    if (group == list.Groups.end() || group->second.LabelledMember < 0)
        return {};
    const int anchor = group->second.Members[group->second.LabelledMember];
    const ImportListEntry& labelled = list.Entries[anchor];
    if (anchor < first || anchor >= first + teeth || labelled.AutoAssigned ||
        labelled.SegmentType > LastToothSegment || labelled.GroupKey != list.Entries[first].GroupKey)
        return {};
    const int p = labelled.SegmentType;
    for (const auto& [from, to] : {std::pair {first, anchor}, std::pair {anchor + 1, first + teeth}}) {
        bool below = false, above = false, numbered = false;
        for (int r = from; r < to; ++r) {
            const ImportListEntry& e = list.Entries[r];
            if (e.SegmentType > LastToothSegment)
                continue;
            below = below || e.SegmentType < p;
            above = above || e.SegmentType > p;
            numbered = numbered || e.AutoAssigned;
        }
        if (numbered && below && above)
            return "rows " + std::to_string(from) + " to " + std::to_string(to - 1) + " beside the labelled row " +
                   std::to_string(anchor) + " (" + std::to_string(p) + ") hold types of both sides";
    }
    return {};
}

// Settings one after another on a real arch and the types the rows then hold.
struct SettingsCase {
    const char* file;
    std::vector<Setting> settings;
    std::vector<int> types;
};

// Each case from a fresh list, over three sets of plane axes: the rows hold
// the case's types, every type last set by hand shows as set, and no side of
// the labelled tooth is numbered with types of both sides.
void ExpectSettingsGive(const std::vector<SettingsCase>& cases)
{
    std::map<std::string, std::vector<ImportListEntry>> files;
    for (const SettingsCase& c : cases) {
        if (!files.count(c.file))
            files[c.file] = RealArchRows(c.file);
        const std::vector<ImportListEntry>& rows = files[c.file];
        if (rows.empty())
            GTEST_SKIP() << realdata::Absent(realdata::Path(std::string("sjtu-dental/") + c.file));
        ASSERT_EQ(rows.size(), c.types.size()) << c.file;
        for (int seed : {1, 5, 9}) {
            SCOPED_TRACE(std::string(c.file) + " " + Describe(c.settings) + "seed " + std::to_string(seed));
            ImportObjectList list;
            list.AddNewRows(rows);
            vtkMath::RandomSeed(seed);
            std::map<int, int> byHand; // row -> type
            for (const Setting& s : c.settings) {
                Choose(list, s);
                // A type chosen again leaves the tooth that had it.
                for (auto it = byHand.begin(); it != byHand.end();)
                    it = it->second == s.type ? byHand.erase(it) : std::next(it);
                byHand.erase(s.object - 1);
                if (s.type != Clear && s.type != Skip)
                    byHand[s.object - 1] = s.type;
            }
            EXPECT_EQ(Types(list), c.types);
            for (const auto& [row, type] : byHand) {
                EXPECT_EQ(list.SegmentText(row), ToothNames[type]) << "#" << row + 1;
                EXPECT_FALSE(list.Entries[row].AutoAssigned) << "#" << row + 1;
            }
            EXPECT_EQ(SideRunningBothWays(list, 0, static_cast<int>(rows.size()) - 1), "");
        }
    }
}

} // namespace

// Types set by hand, one after another: each stays, the count along the arch
// goes on from it, and where two of them contradict the count (a tooth too
// few or too many between them, or the wrong way round) the teeth between
// them take no type. No type is ever shown twice.
TEST(ArchLabellingRealTest, SettingsOneAfterAnotherNeverGiveATypeTwice)
{
    EnsureApp();
    testenv::PresenterScope boxes;
    ExpectSettingsGive({
        // The issue: #6 the right central incisor, then #1 the right 2nd
        // molar, one place further back than the count from #6 says.
        {"case45_upper.stl", {{6, 7}, {1, 1}}, {1, None, None, None, None, 7, 8, 9, 10, 11, 12, 13, 14, None}},
        // The same two types where the count agrees: the whole arch as before.
        {"case45_upper.stl", {{6, 7}, {1, 2}}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, None}},
        // A tooth too many between the two on the left side.
        {"case45_upper.stl", {{6, 7}, {13, 13}}, {2, 3, 4, 5, 6, 7, None, None, None, None, None, None, 13, None}},
        // A left incisor set on the right of the first label: the two stand the
        // wrong way round, and #3's own side numbers from it.
        {"case45_upper.stl", {{6, 7}, {3, 9}}, {11, 10, 9, None, None, 7, 6, 5, 4, 3, 2, 1, 0, None}},
        // A type given again moves: #5 takes "Right Central Incisor" from #6,
        // and the arch is numbered from #5 alone.
        {"case45_upper.stl", {{6, 7}, {5, 7}}, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, None}},
        // A third label that agrees with the count mends the gap between the
        // first two: the one tooth between #1 and #3 is the 1st molar.
        {"case45_upper.stl", {{6, 7}, {1, 1}, {3, 3}}, {1, 2, 3, None, None, 7, 8, 9, 10, 11, 12, 13, 14, None}},
        // The lower arch, numbered from the patient's left: the issue's steps
        // mirrored.
        {"case60_lower.stl", {{6, 8}, {1, 14}}, {14, None, None, None, None, 8, 7, 6, 5, 4, 3, 2, None}},
        {"case60_lower.stl", {{6, 8}, {1, 13}}, {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, None}},
    });
}

// Types set by hand say which side of a new label is which, where the model's
// axes could have it either way: a type below the label's lies on the side
// towards the patient's right. The issue's sequences, and "<Clear>" (the
// file's group dissolved) followed by a new label: the types set by hand that
// stay come back as they were, and the new numbering runs their way.
TEST(ArchLabellingRealTest, TypesSetByHandSayWhichSideIsWhich)
{
    EnsureApp();
    testenv::PresenterScope boxes;
    // The lower arches numbered the way their axes say, and the other way
    // round (as a person who takes #1 for a right-side tooth numbers them).
    const std::vector<int> lower = {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, None};
    const std::vector<int> mirrored = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, None};
    ExpectSettingsGive({
        // #2 "Right 1st Premolar", then #6 given the "Left Central Incisor" the
        // list shows for it.
        {"case78_lower.stl", {{2, 4}, {6, 8}}, mirrored},
        // #7 "Left Central Incisor", #12 "Left 2nd Molar" and #2 "Right 1st
        // Premolar" (each a tooth off the count of the first), then the
        // incisor moved to #6, which agrees with the other two.
        {"case60_lower.stl", {{7, 8}, {12, 14}, {2, 4}, {6, 8}}, mirrored},
        {"case60_lower.stl", {{2, 4}, {6, 8}}, mirrored},
        // "<Clear>" on a tooth, then a label elsewhere that agrees with the
        // types set by hand: the whole arch again, each by-hand type as set.
        {"case78_lower.stl", {{2, 4}, {10, 12}, {10, Clear}, {6, 8}}, mirrored},
        {"case78_lower.stl", {{6, 8}, {2, 12}, {10, 4}, {6, Clear}, {7, 7}}, lower},
        {"case45_upper.stl", {{6, 7}, {1, 2}, {6, Clear}, {8, 9}},
         {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, None}},
        // The new label contradicts the count of the one kept (a tooth
        // missing between them): the teeth between take no type, the other
        // side runs on from the new label, and #1 keeps its type.
        {"case45_upper.stl", {{6, 7}, {1, 2}, {6, Clear}, {7, 7}},
         {2, None, None, None, None, None, 7, 8, 9, 10, 11, 12, 13, None}},
    });
}

// A label that agrees with what the list shows changes nothing. On each real
// arch one tooth is labelled with any type, then every other tooth that shows
// a type is given that type, one by one (along the arch, back again, and in a
// mixed order): after each label every row shows what it showed before.
TEST(ArchLabellingRealTest, ALabelThatAgreesWithTheListChangesNothing)
{
    EnsureApp();
    testenv::PresenterScope boxes;
    for (const char* file : RealArches) {
        const std::vector<ImportListEntry> rows = RealArchRows(file);
        if (rows.empty())
            GTEST_SKIP() << realdata::Absent(realdata::Path(std::string("sjtu-dental/") + file));
        const int teeth = static_cast<int>(rows.size()) - 1; // the gum last
        std::vector<int> along(teeth);
        std::iota(along.begin(), along.end(), 0);
        const std::vector<int> back(along.rbegin(), along.rend());
        for (int first = 0; first < teeth; ++first)
            for (int type = FirstToothSegment; type <= LastToothSegment; ++type) {
                const int seed = first * 16 + type + 1;
                std::vector<int> mixed = along;
                std::shuffle(mixed.begin(), mixed.end(), std::mt19937(seed));
                for (const std::vector<int>& order : {along, back, mixed}) {
                    ImportObjectList list;
                    list.AddNewRows(rows);
                    vtkMath::RandomSeed(seed);
                    list.ChooseSegment(first, FirstToothItem + type);
                    const std::vector<int> shown = Types(list);
                    std::string steps = std::string(file) + " #" + std::to_string(first + 1) + "=" +
                                        std::to_string(type);
                    for (int row : order) {
                        if (row == first || shown[row] > LastToothSegment)
                            continue;
                        list.ChooseSegment(row, FirstToothItem + shown[row]);
                        steps += " #" + std::to_string(row + 1) + "=" + std::to_string(shown[row]);
                        ASSERT_EQ(Types(list), shown) << steps;
                    }
                }
            }
    }
}

// Many random sequences of what a person may choose in the segment type
// column (tooth types, "Dental Soft Tissue", "<Clear>", "<Skip>") on an upper
// and a lower arch in one list: after every choice no two objects of one file
// share a tooth type, every type last set by hand (soft tissue too) and not
// skipped since is still there as set, and no other object claims a type set
// by hand. The same seeds give the same
// sequences every run.
TEST(ArchLabellingRealTest, NoSequenceOfSettingsGivesATypeTwiceOrLosesOneSetByHand)
{
    EnsureApp();
    testenv::PresenterScope boxes;
    std::vector<ImportListEntry> rows;
    std::vector<std::pair<int, int>> arches; // first row and number of teeth of each file
    for (const char* file : {"case45_upper.stl", "case78_lower.stl"}) {
        const std::vector<ImportListEntry> arch = RealArchRows(file);
        if (arch.empty())
            GTEST_SKIP() << realdata::Absent(realdata::Path(std::string("sjtu-dental/") + file));
        arches.emplace_back(static_cast<int>(rows.size()), static_cast<int>(arch.size()) - 1);
        rows.insert(rows.end(), arch.begin(), arch.end());
    }
    const int count = static_cast<int>(rows.size());
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        std::mt19937 random(seed);
        vtkMath::RandomSeed(static_cast<int>(seed));
        ImportObjectList list;
        list.AddNewRows(rows);
        std::map<int, int> byHand; // row -> the type last set on it by hand
        std::string steps;
        const int length = 1 + static_cast<int>(random() % 16);
        for (int step = 0; step < length; ++step) {
            const int row = static_cast<int>(random() % count);
            const unsigned kind = random() % 10;
            int item = FirstToothItem + static_cast<int>(random() % (LastToothSegment + 1));
            if (kind == 7)
                item = FirstToothItem + DentalSoftTissue;
            else if (kind == 8)
                item = ClearSegmentItem;
            else if (kind == 9)
                item = SkipSegmentItem;
            steps += std::to_string(row) + ":" + std::to_string(item) + " ";
            list.ChooseSegment(row, item);

            const std::string& file = list.Entries[row].FileName;
            // The gum plate (each file's last row) stands apart: a type on it
            // takes none from a tooth, and a tooth takes none from it.
            const auto isPlate = [&arches](int r) {
                return std::any_of(arches.begin(), arches.end(),
                                   [r](const std::pair<int, int>& a) { return r == a.first + a.second; });
            };
            if (item == ClearSegmentItem || item == SkipSegmentItem) {
                byHand.erase(row);
            } else if (item == FirstToothItem + DentalSoftTissue) {
                byHand[row] = DentalSoftTissue;
            } else if (item >= FirstToothItem) {
                const int type = item - FirstToothItem;
                if (!isPlate(row))
                    for (auto it = byHand.begin(); it != byHand.end();)
                        it = it->second == type && !isPlate(it->first) && list.Entries[it->first].FileName == file
                                 ? byHand.erase(it)
                                 : std::next(it);
                byHand[row] = type;
            }

            SCOPED_TRACE("seed " + std::to_string(seed) + " rows:items " + steps);
            std::map<std::pair<std::string, int>, int> holders;
            for (int i = 0; i < count; ++i) {
                const ImportListEntry& e = list.Entries[i];
                if (e.SegmentType != NoSegment && !e.AutoAssigned) {
                    ASSERT_TRUE(byHand.count(i)) << "row " << i << " claims type " << e.SegmentType << " by hand";
                }
                if (e.SegmentType <= LastToothSegment && !isPlate(i))
                    ++holders[{e.FileName, e.SegmentType}];
            }
            for (const auto& [fileAndType, holding] : holders)
                ASSERT_EQ(holding, 1) << fileAndType.first << " type " << fileAndType.second;
            for (const auto& [handRow, type] : byHand) {
                ASSERT_EQ(list.Entries[handRow].SegmentType, type) << "row " << handRow;
                ASSERT_FALSE(list.Entries[handRow].AutoAssigned) << "row " << handRow;
            }
            for (const auto& [first, teeth] : arches)
                ASSERT_EQ(SideRunningBothWays(list, first, teeth), "");
        }
    }
}

// A type set by hand that the others were counted from leaves the numbering
// (its row becomes "Dental Soft Tissue" or is skipped): the others are counted
// again from the types set by hand that remain, or lose their automatic types
// when none remains. The soft tissue or skipped piece still takes its place
// along the arch; a skipped row's old type steers nothing.
TEST(ArchLabellingRealTest, ATypeThatLeavesTheNumberingSteersNothing)
{
    EnsureApp();
    testenv::PresenterScope boxes;
    constexpr int Soft = DentalSoftTissue;
    ExpectSettingsGive({
        // The issue: #6 "Right Central Incisor", #3 "Right 2nd Premolar" (one
        // off the count from #6), then #3 soft tissue: counted from #6 again.
        {"case45_upper.stl", {{6, 7}, {3, 5}, {3, Soft}}, {2, 3, Soft, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, None}},
        // ... and #6 given again the type it shows changes nothing.
        {"case45_upper.stl", {{6, 7}, {3, 5}, {3, Soft}, {6, 7}},
         {2, 3, Soft, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, None}},
        // The only type set by hand becomes soft tissue: nothing is left to
        // count from.
        {"case45_upper.stl", {{6, 7}, {6, Soft}},
         {None, None, None, None, None, Soft, None, None, None, None, None, None, None, None}},
        // Of two that agree, the anchor goes: the other one numbers the arch.
        {"case45_upper.stl", {{6, 7}, {1, 2}, {1, Soft}}, {Soft, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, None}},
        {"case45_upper.stl", {{6, 7}, {1, 2}, {6, Soft}}, {2, 3, 4, 5, 6, Soft, 8, 9, 10, 11, 12, 13, 14, None}},
        // A third label that mended a gap goes: the gap is back.
        {"case45_upper.stl", {{6, 7}, {1, 1}, {3, 3}, {3, Soft}},
         {1, None, Soft, None, None, 7, 8, 9, 10, 11, 12, 13, 14, None}},
        // The issue: #5 "Right Lateral Incisor", #5 "<Skip>", #6 "Left Central
        // Incisor": #5 still stands between #4 and #6, and shows "<Skip>".
        {"case45_upper.stl", {{5, 6}, {5, Skip}, {6, 8}}, {3, 4, 5, 6, None, 8, 9, 10, 11, 12, 13, 14, 15, None}},
        // Skipping the only label: no automatic type is left.
        {"case45_upper.stl", {{5, 6}, {5, Skip}},
         {None, None, None, None, None, None, None, None, None, None, None, None, None, None}},
        // Skipping a label beside the anchor: counted from the anchor alone.
        {"case45_upper.stl", {{6, 7}, {1, 1}, {6, Skip}, {1, 1}},
         {1, 2, 3, 4, 5, None, 7, 8, 9, 10, 11, 12, 13, None}},
        {"case45_upper.stl", {{6, 7}, {1, 1}, {1, Skip}}, {None, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, None}},
        // The lower arches, numbered from the patient's left.
        {"case78_lower.stl", {{6, 8}, {3, 9}, {3, Soft}}, {13, 12, Soft, 10, 9, 8, 7, 6, 5, 4, 3, 2, None}},
        {"case78_lower.stl", {{5, 9}, {5, Skip}, {6, 7}}, {12, 11, 10, 9, None, 7, 6, 5, 4, 3, 2, 1, None}},
        {"case59_upper.stl", {{6, 7}, {3, 5}, {3, Soft}}, {2, 3, Soft, 5, 6, 7, 8, 9, 10, 11, 12, None}},
        {"case59_upper.stl", {{5, 6}, {5, Skip}, {6, 8}}, {3, 4, 5, 6, None, 8, 9, 10, 11, 12, 13, None}},
    });
}
