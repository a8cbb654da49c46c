#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkNew.h>
#include <vtkPlane.h>

#include "MeshFixtures.h"
#include "vtkClipFaceScan.h"
#include "vtkClipPolyDataD.h"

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
    const vtkIdType piecePoints = single->GetOutput()->GetNumberOfPoints();
    EXPECT_EQ(out->GetNumberOfPoints(), 2 * piecePoints);
    EXPECT_EQ(out->GetNumberOfCells(), 2 * single->GetOutput()->GetNumberOfCells());
    // One clip filter over both copies merges the coincident points.
    EXPECT_EQ(whole->GetOutput()->GetNumberOfPoints(), piecePoints);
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
    EXPECT_EQ(out->GetNumberOfPolys(), 2);
    EXPECT_DOUBLE_EQ(out->GetBounds()[0], 2);

    vtkNew<vtkPolyData> empty;
    scan->SetInputData(empty);
    scan->Update();
    EXPECT_EQ(scan->GetOutput()->GetNumberOfPoints(), 0);
}

TEST(ClipFaceScanTest, SettingTheSameFunctionAgainIsNoChange)
{
    auto plane = PlaneAtX(0);
    vtkNew<vtkClipFaceScan> scan;
    scan->SetClipFunction(plane);
    const vtkMTimeType before = scan->GetMTime();
    scan->SetClipFunction(plane);
    EXPECT_EQ(scan->GetMTime(), before);
    EXPECT_EQ(scan->GetClipFunction(), plane.GetPointer());
    scan->SetClipFunction(nullptr);
    EXPECT_GT(scan->GetMTime(), before);
}
