/*
 * Tests vtkPolyDataFilterSet, which runs its added filters as a chain on its input and passes the
 * input through when it holds none. Each test filter is an affine map on x alone, so the largest x
 * of the output, read after an update, shows which filters ran and in what order. The square input
 * spans x in [1, 2], so its maximum of 2 is the value traced through each chain. The tests also
 * check how removal rewires the chain, that refused additions and out-of-range removals leave the
 * count and modification time unchanged, and the printed listing.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include "MeshFixtures.h"
#include "vtkPolyDataFilterSet.h"

namespace {
// A filter that applies one affine step, so that the order of a chain shows in the result.
vtkSmartPointer<vtkTransformPolyDataFilter> Step(double scale, double shift)
{
    vtkNew<vtkTransform> transform;
    // vtkTransform concatenates in pre-multiply mode by default, so a point is scaled first and
    // shifted after: x -> scale * x + shift.
    transform->Translate(shift, 0, 0);
    transform->Scale(scale, 1, 1);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetTransform(transform);
    return filter;
}

vtkSmartPointer<vtkPolyData> Input()
{
    auto mesh = MakeSquare(1); // x in [1, 2]
    vtkNew<vtkFloatArray> pointValues;
    pointValues->SetName("p");
    for (int i = 0; i < 4; ++i) {
        pointValues->InsertNextValue(static_cast<float>(i));
    }
    mesh->GetPointData()->AddArray(pointValues);
    vtkNew<vtkFloatArray> cellValues;
    cellValues->SetName("c");
    cellValues->InsertNextValue(7);
    cellValues->InsertNextValue(8);
    mesh->GetCellData()->AddArray(cellValues);
    return mesh;
}

double MaxX(vtkPolyDataAlgorithm* algorithm)
{
    algorithm->Update();
    return algorithm->GetOutput()->GetBounds()[1];
}
}

TEST(PolyDataFilterSetTest, EmptySetAndPassThroughFilterCopyTheirInput)
{
    auto input = Input();
    vtkNew<vtkPolyDataFilterSet> set;
    vtkNew<vtkPolyDataPassThroughFilter> pass;
    // Both go through the same checks, holding the empty set to the pass-through filter's
    // behaviour: point and cell arrays are kept, with cell values in their order.
    for (vtkPolyDataAlgorithm* filter : { static_cast<vtkPolyDataAlgorithm*>(set), static_cast<vtkPolyDataAlgorithm*>(pass) }) {
        filter->SetInputData(input);
        filter->Update();
        vtkPolyData* out = filter->GetOutput();
        EXPECT_EQ(out->GetNumberOfPoints(), 4);
        EXPECT_EQ(out->GetNumberOfPolys(), 2);
        ASSERT_NE(out->GetPointData()->GetArray("p"), nullptr);
        ASSERT_NE(out->GetCellData()->GetArray("c"), nullptr);
        EXPECT_EQ(out->GetCellData()->GetArray("c")->GetTuple1(1), 8);
    }
}

TEST(PolyDataFilterSetTest, ChainOrderRemovalAndReconnection)
{
    auto input = Input();
    vtkNew<vtkPolyDataFilterSet> set;
    set->SetInputData(input);
    auto a = Step(2, 0);  // x -> 2x
    auto b = Step(1, 10); // x -> x + 10
    auto c = Step(3, 0);  // x -> 3x
    EXPECT_EQ(set->AddFilter(a), 1);
    EXPECT_EQ(set->AddFilter(b), 1);
    // Traced: max x 2, then a gives 4, then b gives 14.
    EXPECT_DOUBLE_EQ(MaxX(set), 2 * 2 + 10);
    EXPECT_EQ(b->GetInputConnection(0, 0), a->GetOutputPort());

    set->AddFilter(c);
    // c triples the previous result: 3 * 14 = 42.
    EXPECT_DOUBLE_EQ(MaxX(set), 3 * (2 * 2 + 10));
    EXPECT_EQ(set->GetNumberOfFilters(), 3u);
    EXPECT_EQ(set->IsFilterPresent(a), 1); // 1-based: the first filter is "present"
    EXPECT_EQ(set->IsFilterPresent(c), 3);

    // Removing the middle one connects C to A.
    set->RemoveFilterAt(1);
    EXPECT_EQ(c->GetInputConnection(0, 0), a->GetOutputPort());
    EXPECT_EQ(set->IsFilterPresent(b), 0);
    // Without b: 2 -> 4 -> 12.
    EXPECT_DOUBLE_EQ(MaxX(set), 3 * 2 * 2);

    // Removing the first leaves C to be fed from the set's input at the next run.
    EXPECT_EQ(set->RemoveFilter(a), 1);
    EXPECT_EQ(set->RemoveFilter(a), 0);
    // Only c is left: 2 -> 6.
    EXPECT_DOUBLE_EQ(MaxX(set), 3 * 2);

    // The last one goes; the set passes through again, with fresh bounds.
    set->RemoveFilterAt(0);
    EXPECT_EQ(set->GetNumberOfFilters(), 0u);
    // With no filters the input's own maximum of 2 comes back, not the 6 of the last run.
    EXPECT_DOUBLE_EQ(MaxX(set), 2);
}

TEST(PolyDataFilterSetTest, OutOfRangeRemovalChangesNothing)
{
    vtkNew<vtkPolyDataFilterSet> set;
    auto a = Step(2, 0);
    set->AddFilter(a);
    const vtkMTimeType before = set->GetMTime();
    // -1 is below the range, 1 equals the count and 5 is beyond it, so none of them names a
    // filter.
    for (int index : { -1, 1, 5 }) {
        set->RemoveFilterAt(index);
    }
    EXPECT_EQ(set->GetMTime(), before);
    EXPECT_EQ(set->GetNumberOfFilters(), 1u);
}

TEST(PolyDataFilterSetTest, RefusesAFilterAlreadyInTheChain)
{
    auto input = Input();
    vtkNew<vtkPolyDataFilterSet> set;
    set->SetInputData(input);
    auto a = Step(2, 0);
    auto b = Step(1, 10);
    set->AddFilter(a);
    set->AddFilter(b);
    const vtkMTimeType before = set->GetMTime();
    // Each refusal emits a warning. The display flag is shared by all VTK objects, so it is
    // switched back on right after.
    set->GlobalWarningDisplayOff();
    EXPECT_EQ(set->AddFilter(a), 0); // would feed A from B's output: a cycle
    EXPECT_EQ(set->AddFilter(b), 0);
    EXPECT_EQ(set->AddFilter(nullptr), 0);
    EXPECT_EQ(set->AddFilter(set), 0);
    set->GlobalWarningDisplayOn();
    EXPECT_EQ(set->GetMTime(), before);
    EXPECT_EQ(set->GetNumberOfFilters(), 2u);
    // The refused re-add of a did not connect it to b's output; as first filter it still has no
    // input connection.
    EXPECT_EQ(a->GetNumberOfInputConnections(0), 0);
    EXPECT_DOUBLE_EQ(MaxX(set), 2 * 2 + 10);
}

TEST(PolyDataFilterSetTest, PrintSelfListsTheFilters)
{
    vtkNew<vtkPolyDataFilterSet> set;
    auto a = Step(2, 0);
    set->AddFilter(a);
    std::ostringstream text;
    set->Print(text);
    // Print gives the count and numbers each filter from 1.
    EXPECT_NE(text.str().find("Number Of Filters: 1"), std::string::npos);
    EXPECT_NE(text.str().find("Filter #1: "), std::string::npos);
}
