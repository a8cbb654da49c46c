// Tooth labelling on real split upper and lower arches (read in place;
// skipped when absent), with object #1, the back molar on the patient's
// right, labelled "Right 2nd Molar" as a person would.
//
// The labels are those of the arch walk as built, and on the upper arches
// some are wrong: the tangent the walk sides its steps by is the step along
// the fitted conic plus the step that brings the tooth's centre onto the
// fitted plane. The conic's coefficients are a unit vector (A and C about
// 0.002, F about -1 for an arch some 50 mm wide), so the step along it is
// 0.08 to 0.12 long, while the teeth's centres lie up to 2.4 mm off the
// plane: the side of a step follows how much higher or lower the next tooth
// stands more than the arch. Which of the two signs the fit takes (it depends
// on the random plane axes) decides whether that shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <vtkMath.h>
#include <vtkMatrix4x4.h>
#include <vtkTransform.h>

#include "ImportObjectList.h"
#include "ImportTestSupport.h"
#include "ModelFileRows.h"
#include "general/tests/TestEnvironment.h"

using namespace importtest;

namespace {

constexpr int None = NoSegment;
constexpr int RightSecondMolar = 1;

struct Labelled {
    std::vector<int> types;
    // The centre and the arch of the object labelled "Right 3rd Molar" (0).
    double thirdMolarInPlane = 0;
    double thirdMolarOffPlane = 0;
};

// Labels object #1 of the file after seeding VTK's generator, which the fit
// draws its plane axes from.
Labelled LabelFirstAsSecondMolar(const std::vector<ImportListEntry>& rows, int seed)
{
    ImportObjectList list;
    list.AddNewRows(rows);
    vtkMath::RandomSeed(seed);
    list.ChooseSegment(0, FirstToothItem + RightSecondMolar);
    Labelled out;
    for (const ImportListEntry& e : list.Entries)
        out.types.push_back(e.SegmentType);
    const SegmentGroup& group = list.Groups.begin()->second;
    for (std::size_t m = 0; m < group.Members.size(); ++m) {
        if (list.Entries[group.Members[m]].SegmentType != 0)
            continue;
        double centre[3], tangent[3];
        group.Centres->GetPoint(static_cast<vtkIdType>(m), centre);
        group.Arch.GetTangent(centre, tangent);
        double normal[3];
        for (int i = 0; i < 3; ++i)
            normal[i] = group.Arch.PlaneToWorld->GetMatrix()->GetElement(i, 2);
        out.thirdMolarOffPlane = std::fabs(vtkMath::Dot(tangent, normal));
        double inPlane[3];
        for (int i = 0; i < 3; ++i)
            inPlane[i] = tangent[i] - vtkMath::Dot(tangent, normal) * normal[i];
        out.thirdMolarInPlane = vtkMath::Norm(inPlane);
    }
    return out;
}

} // namespace

TEST(ArchLabellingRealTest, TheStepOntoTheArchPlaneSidesTheTeethOfRealUpperArches)
{
    EnsureApp();
    testenv::PresenterScope boxes;
    struct Case {
        const char* file;
        int seed;
        std::vector<int> types;
    };
    const std::vector<Case> cases = {
        // #5 (on the right, beside the central incisor) labelled "Right 3rd Molar";
        // the left canine #9 and the last molar #13 get no type.
        {"case45_upper.stl", 1, {1, 2, 3, 4, 0, 5, 6, 7, None, 8, 9, 10, None, None}},
        // The other sign of the fit: in arch order (#14, the gum, keeps none).
        {"case45_upper.stl", 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, None}},
        // #10 (the left premolars) labelled "Right 3rd Molar".
        {"case59_upper.stl", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, None}},
        {"case59_upper.stl", 14, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, None}},
        // The lower arches in arch order.
        {"case60_lower.stl", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, None}},
        {"case78_lower.stl", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, None}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " seed " + std::to_string(c.seed));
        const std::string path = std::string(VLD_TESTDATA_REAL) + "/sjtu-dental/" + c.file;
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << "real test data absent: " << path;
        const std::vector<ImportListEntry> rows = ReadModelFileRows({path}, nullptr);
        const Labelled labelled = LabelFirstAsSecondMolar(rows, c.seed);
        EXPECT_EQ(labelled.types, c.types);
        // Where a tooth in the middle of the arch became the third molar, the
        // tangent there points off the plane far more than along the arch.
        if (c.types != labelled.types || std::find(c.types.begin() + 1, c.types.end(), 0) == c.types.end())
            continue;
        EXPECT_GT(labelled.thirdMolarOffPlane, 5 * labelled.thirdMolarInPlane);
    }
}
