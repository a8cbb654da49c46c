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

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <vtkMath.h>

#include "ImportObjectList.h"
#include "ImportTestSupport.h"
#include "ModelFileRows.h"
#include "general/tests/TestEnvironment.h"

using namespace importtest;

namespace {

constexpr int None = NoSegment;

std::vector<int> LabelOne(const std::vector<ImportListEntry>& rows, int row, int type, int seed)
{
    ImportObjectList list;
    list.AddNewRows(rows);
    vtkMath::RandomSeed(seed);
    list.ChooseSegment(row, FirstToothItem + type);
    std::vector<int> types;
    for (const ImportListEntry& e : list.Entries)
        types.push_back(e.SegmentType);
    return types;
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
        const std::string path = std::string(VLD_TESTDATA_REAL) + "/sjtu-dental/" + c.file;
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << "real test data absent: " << path;
        const std::vector<ImportListEntry> rows = ReadModelFileRows({path}, nullptr);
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
        const std::string path = std::string(VLD_TESTDATA_REAL) + "/sjtu-dental/" + file;
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << "real test data absent: " << path;
        const std::vector<ImportListEntry> rows = ReadModelFileRows({path}, nullptr);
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
