/*
 * Compares vtkClipFaceScan with clip filters run on the same plane. The cases show that it cuts
 * each connected region apart, so coincident cut points of separate regions stay unmerged. They
 * also show that a single region gives what vtkClipPolyDataD gives, and that regions wholly on one
 * side are dropped or kept whole. SetClipFunction changes the modified time only for a different
 * function. A real dental scan gives the summed result of clipping each tooth alone.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <vtkAppendPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkSTLReader.h>
#include <vtkNew.h>
#include <vtkPlane.h>

#include "MeshFixtures.h"
#include "vtkClipFaceScan.h"
#include "vtkClipPolyDataD.h"
#include "platform/tests/RealTestData.h"

namespace {
vtkSmartPointer<vtkPolyData> Append(vtkPolyData* a, vtkPolyData* b)
{
    vtkNew<vtkAppendPolyData> append;
    append->AddInputData(a);
    append->AddInputData(b);
    append->Update();
    return append->GetOutput();
}

vtkSmartPointer<vtkPlane> PlaneAtX(double x)
{
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(x, 0, 0);
    // Points with x above the plane's value are kept, as the bounds checks below show.
    plane->SetNormal(1, 0, 0);
    return plane;
}
}

TEST(ClipFaceScanTest, RegionsCutAtTheSamePlaceStaySeparate)
{
    // Two copies of one square: separate regions whose cut points coincide.
    auto input = Append(MakeSquare(0), MakeSquare(0));
    auto plane = PlaneAtX(0.5);

    vtkNew<vtkClipPolyDataD> whole;
    whole->SetInputData(input);
    whole->SetClipFunction(plane);
    whole->Update();

    vtkNew<vtkClipFaceScan> scan;
    scan->SetInputData(input);
    scan->SetClipFunction(plane);
    scan->Update();

    vtkNew<vtkClipPolyDataD> single;
    single->SetInputData(MakeSquare(0));
    single->SetClipFunction(plane);
    single->Update();

    vtkPolyData* out = scan->GetOutput();
    const vtkIdType regionPoints = single->GetOutput()->GetNumberOfPoints();
    // Each copy is cut on its own, so the points and cells are exactly twice those of one clipped
    // square.
    EXPECT_EQ(out->GetNumberOfPoints(), 2 * regionPoints);
    EXPECT_EQ(out->GetNumberOfCells(), 2 * single->GetOutput()->GetNumberOfCells());
    // One clip filter over both copies merges the coincident points.
    EXPECT_EQ(whole->GetOutput()->GetNumberOfPoints(), regionPoints);
    // Only the part with x of at least 0.5 remains.
    EXPECT_DOUBLE_EQ(out->GetBounds()[0], 0.5);
}

TEST(ClipFaceScanTest, OneSurfaceCutsLikeTheClipFilter)
{
    auto input = MakeSquare(0);
    auto plane = PlaneAtX(0.3);
    vtkNew<vtkClipFaceScan> scan;
    scan->SetInputData(input);
    scan->SetClipFunction(plane);
    scan->Update();
    vtkNew<vtkClipPolyDataD> clip;
    clip->SetInputData(input);
    clip->SetClipFunction(plane);
    clip->Update();
    EXPECT_EQ(scan->GetOutput()->GetNumberOfPoints(), clip->GetOutput()->GetNumberOfPoints());
    EXPECT_EQ(scan->GetOutput()->GetNumberOfCells(), clip->GetOutput()->GetNumberOfCells());
}

TEST(ClipFaceScanTest, RegionsWhollyOnOneSide)
{
    // Left square x in [-3, -2] is removed; right square x in [2, 3] is kept uncut.
    auto input = Append(MakeSquare(-3), MakeSquare(2));
    vtkNew<vtkClipFaceScan> scan;
    scan->SetInputData(input);
    scan->SetClipFunction(PlaneAtX(0));
    scan->Update();
    vtkPolyData* out = scan->GetOutput();
    EXPECT_EQ(out->GetNumberOfPoints(), 4);
    // The right square comes through uncut, with its four points and two polygons.
    EXPECT_EQ(out->GetNumberOfPolys(), 2);
    EXPECT_DOUBLE_EQ(out->GetBounds()[0], 2);

    vtkNew<vtkPolyData> empty;
    scan->SetInputData(empty);
    scan->Update();
    // An empty input gives an empty output rather than failing.
    EXPECT_EQ(scan->GetOutput()->GetNumberOfPoints(), 0);
}

TEST(ClipFaceScanTest, SettingTheSameFunctionAgainIsNoChange)
{
    auto plane = PlaneAtX(0);
    vtkNew<vtkClipFaceScan> scan;
    scan->SetClipFunction(plane);
    const vtkMTimeType before = scan->GetMTime();
    scan->SetClipFunction(plane);
    // Setting the same function again leaves the modified time alone.
    EXPECT_EQ(scan->GetMTime(), before);
    EXPECT_EQ(scan->GetClipFunction(), plane.GetPointer());
    scan->SetClipFunction(nullptr);
    // nullptr differs from the stored plane, so it counts as a change and advances the modified
    // time.
    EXPECT_GT(scan->GetMTime(), before);
}

TEST(ClipFaceScanTest, DentalArchOfSeparateTeeth)
{
    const std::string path = std::string(VLD_TESTDATA_REAL) + "/sjtu-dental/case45_upper.stl";
    if (!std::ifstream(path)) {
        // The test is skipped, not failed, when the scan file is absent.
        GTEST_SKIP() << realdata::Absent(path);
    }
    vtkNew<vtkSTLReader> reader; // a known-good scan: merges equal points into teeth
    reader->SetFileName(path.c_str());
    reader->Update();
    vtkPolyData* arch = reader->GetOutput();
    ASSERT_GT(arch->GetNumberOfCells(), 0);
    double centre[3];
    arch->GetCenter(centre);
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(centre);
    plane->SetNormal(1, 0.2, 0);

    vtkNew<vtkClipFaceScan> scan;
    scan->SetInputData(arch);
    scan->SetClipFunction(plane);
    scan->Update();

    // Reference: every tooth clipped on its own by VTK's clip filter.
    vtkNew<vtkPolyDataConnectivityFilter> teeth;
    teeth->SetInputData(arch);
    // In this mode only the listed regions are output, so the loop below extracts each tooth in
    // turn.
    teeth->SetExtractionModeToSpecifiedRegions();
    teeth->Update();
    const int toothCount = teeth->GetNumberOfExtractedRegions();
    ASSERT_GE(toothCount, 10);
    vtkIdType points = 0;
    vtkIdType cells = 0;
    for (int i = 0; i < toothCount; ++i) {
        teeth->InitializeSpecifiedRegionList();
        teeth->AddSpecifiedRegion(i);
        teeth->Update();
        vtkNew<vtkPolyData> tooth;
        // A copy is needed because the next region's update overwrites the filter's output.
        tooth->DeepCopy(teeth->GetOutput());
        vtkNew<vtkClipPolyData> clip;
        clip->SetInputData(tooth);
        clip->SetClipFunction(plane);
        clip->Update();
        points += clip->GetOutput()->GetNumberOfPoints();
        cells += clip->GetOutput()->GetNumberOfCells();
    }
    // The scan must match the per-tooth sums of points and cells exactly.
    EXPECT_EQ(scan->GetOutput()->GetNumberOfPoints(), points);
    EXPECT_EQ(scan->GetOutput()->GetNumberOfCells(), cells);
    EXPECT_GT(cells, 0);
    // The plane cuts through the arch: some cells remain and some are removed.
    EXPECT_LT(cells, arch->GetNumberOfCells());
}
