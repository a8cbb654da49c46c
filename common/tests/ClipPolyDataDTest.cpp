/*
 * Exercises vtkClipPolyDataD in its whole-cell mode (NoCut) and its default cutting mode. Inputs
 * are small meshes built with MakeTriangles, or a sphere source. Clipping uses either the points'
 * active scalars or a vtkPlane. The tests check which triangles survive, that kept points are
 * exact copies and are merged, and which cell-data rows follow which cells on the kept and clipped
 * outputs. They also compare the default mode against vtkClipPolyData, and check the error
 * messages, empty input, re-execution only after a change, and cell order when verts, lines and
 * polys are mixed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellType.h>
#include <vtkClipPolyData.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkSphereSource.h>

#include "MeshFixtures.h"
#include "vtkClipPolyDataD.h"
#include "vtkErrorObserver.h"

namespace {
// A quiet NaN placed at a corner, so every comparison with the clip value is false; the cases
// below expect such a corner never to count as kept.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One triangle whose corners carry the given clip values as active scalars.
vtkSmartPointer<vtkPolyData> TriangleWithValues(double a, double b, double c)
{
    // Point i of the triangle gets value i of the array below, so a, b and c belong to corners 0,
    // 1 and 2.
    auto mesh = MakeTriangles({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }, { { 0, 1, 2 } });
    // The values pass through float, so the cases use small integers and NaN, which float holds
    // exactly.
    vtkNew<vtkFloatArray> values;
    values->InsertNextValue(static_cast<float>(a));
    values->InsertNextValue(static_cast<float>(b));
    values->InsertNextValue(static_cast<float>(c));
    // Set as the active scalars, which are what the filter clips on when it has no clip function.
    mesh->GetPointData()->SetScalars(values);
    return mesh;
}

// One case: the three corner values, the InsideOut and KeepPartial flags handed to the filter as
// ints, and whether the single triangle should come out.
struct WholeCellCase {
    double a, b, c;
    int insideOut;
    int keepPartial;
    bool kept;
};

// Value-parameterised fixture: the test body runs once for each WholeCellCase listed in the
// instantiation.
class WholeCellClip : public ::testing::TestWithParam<WholeCellCase> {};
}

TEST_P(WholeCellClip, KeepsOrDropsTheWholeTriangle)
{
    const WholeCellCase& k = GetParam();
    auto input = TriangleWithValues(k.a, k.b, k.c);
    vtkNew<vtkClipPolyDataD> clip;
    clip->SetInputData(input);
    // Whole-cell mode: a triangle is kept or dropped as it is and never cut, so no new points
    // appear.
    clip->NoCutOn();
    clip->SetInsideOut(k.insideOut);
    clip->SetKeepPartial(k.keepPartial);
    clip->Update();
    vtkPolyData* out = clip->GetOutput();
    // ASSERT rather than EXPECT, so the copy check below never reads a cell that is not there.
    ASSERT_EQ(out->GetNumberOfPolys(), k.kept ? 1 : 0);
    if (k.kept) {
        // An exact copy: same corners in the same order, values copied, not interpolated.
        ASSERT_EQ(out->GetNumberOfPoints(), 3);
        // Corners are reached through the output cell's ids, so the check does not depend on how
        // output points are numbered.
        vtkNew<vtkIdList> ids;
        out->GetCellPoints(0, ids);
        for (vtkIdType i = 0; i < 3; ++i) {
            double expected[3];
            double actual[3];
            input->GetPoint(i, expected);
            out->GetPoint(ids->GetId(i), actual);
            for (int d = 0; d < 3; ++d) {
                // Exact equality: a copied corner must be bit-identical, while an interpolated one
                // would move.
                EXPECT_EQ(actual[d], expected[d]);
            }
        }
    }
}

// Trace of the straddling cases: {1, -1, 2} with KeepPartial off has a corner on the removed side
// and is dropped; with KeepPartial on it is kept whole. {-1, -2, -3} has no kept corner at all, so
// KeepPartial cannot rescue it. {NaN, 1, 2} with KeepPartial is kept because two corners are kept.
INSTANTIATE_TEST_SUITE_P(ClipPolyDataDTest, WholeCellClip,
    ::testing::Values(
        // InsideOut off keeps values above Value; a corner at Value counts as removed.
        WholeCellCase { 1, 2, 3, 0, 0, true }, WholeCellCase { 0, 2, 3, 0, 0, false },
        WholeCellCase { -1, -2, -3, 0, 0, false },
        // InsideOut on keeps values at or below Value.
        WholeCellCase { 0, -1, -2, 1, 0, true }, WholeCellCase { 1, 2, 3, 1, 0, false },
        // Straddling: dropped without KeepPartial, kept whole with it, on either side.
        WholeCellCase { 1, -1, 2, 0, 0, false }, WholeCellCase { 1, -1, 2, 0, 1, true },
        WholeCellCase { 1, -1, 2, 1, 1, true }, WholeCellCase { -1, -2, -3, 0, 1, false },
        // A NaN corner is never kept.
        WholeCellCase { kNaN, 1, 2, 0, 0, false }, WholeCellCase { kNaN, -1, -2, 1, 0, false },
        WholeCellCase { kNaN, 1, 2, 0, 1, true }, WholeCellCase { kNaN, kNaN, kNaN, 1, 1, false }));

TEST(ClipPolyDataDTest, WholeCellModeWithPlaneMergesSharedPointsAndCopiesData)
{
    // Two squares side by side, x in [-1, 0] and [0, 1]; the plane keeps x > -0.5.
    auto input = MakeTriangles({ { -1, 0, 0 }, { 0, 0, 0 }, { 0, 1, 0 }, { -1, 1, 0 }, { 1, 0, 0 }, { 1, 1, 0 } },
        { { 0, 1, 2 }, { 0, 2, 3 }, { 1, 4, 5 }, { 1, 5, 2 } });
    // Tag 10·i marks input point i, so each output point can be traced back to its source after
    // renumbering.
    vtkNew<vtkFloatArray> pointTag;
    pointTag->SetName("tag");
    for (int i = 0; i < 6; ++i) {
        pointTag->InsertNextValue(static_cast<float>(10 * i));
    }
    // Added as a plain array, not as scalars, so clipping depends on the plane alone and the tag
    // is only carried along.
    input->GetPointData()->AddArray(pointTag);
    vtkNew<vtkPlane> plane;
    // The plane x = -0.5 with normal +x: the left square's corners at x = -1 lie on the removed
    // side when InsideOut is off.
    plane->SetOrigin(-0.5, 0, 0);
    plane->SetNormal(1, 0, 0);

    for (int insideOut : { 0, 1 }) {
        vtkNew<vtkClipPolyDataD> clip;
        clip->SetInputData(input);
        clip->SetClipFunction(plane);
        clip->NoCutOn();
        clip->SetInsideOut(insideOut);
        clip->Update();
        vtkPolyData* out = clip->GetOutput();
        // Labels any failure with the InsideOut value of this pass.
        SCOPED_TRACE(insideOut);
        if (insideOut == 0) {
            // Only the right square survives; its four points appear once each.
            EXPECT_EQ(out->GetNumberOfPolys(), 2);
            // Four and not six: the two kept triangles {1,4,5} and {1,5,2} share points 1 and 5,
            // which must be merged; points 0 and 3 are used by no kept cell.
            EXPECT_EQ(out->GetNumberOfPoints(), 4);
            auto* tags = vtkFloatArray::SafeDownCast(out->GetPointData()->GetArray("tag"));
            ASSERT_NE(tags, nullptr);
            for (vtkIdType i = 0; i < out->GetNumberOfPoints(); ++i) {
                double p[3];
                out->GetPoint(i, p);
                // Maps an output position back to its input index: (0,0)→1, (0,1)→2, (1,0)→4,
                // (1,1)→5, so the expected tags are 10, 20, 40 and 50.
                const int source = p[0] == 0 ? (p[1] == 0 ? 1 : 2) : (p[1] == 0 ? 4 : 5);
                EXPECT_EQ(tags->GetValue(i), 10.0f * source);
            }
        } else {
            // Every triangle of the left square has a corner at x = 0 > -0.5: none is wholly inside.
            EXPECT_EQ(out->GetNumberOfPolys(), 0);
        }
    }
}

TEST(ClipPolyDataDTest, ClippedOutputOfWholeCellModeAndItsCellData)
{
    // Triangle 0 above Value, triangle 1 below, triangle 2 straddling.
    auto input = MakeTriangles({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 5, 0, 0 }, { 6, 0, 0 }, { 5, 1, 0 },
                                   { 9, 0, 0 }, { 10, 0, 0 }, { 9, 1, 0 } },
        { { 0, 1, 2 }, { 3, 4, 5 }, { 6, 7, 8 } });
    // Values per point: triangle 0 gets 1, 2, 3 (all above 0); triangle 1 gets -1, -2, -3;
    // triangle 2 gets 1, -1, 1 and straddles.
    vtkNew<vtkFloatArray> values;
    for (float v : { 1.f, 2.f, 3.f, -1.f, -2.f, -3.f, 1.f, -1.f, 1.f }) {
        values->InsertNextValue(v);
    }
    input->GetPointData()->SetScalars(values);
    // Each cell's tag is its input index, to check which input cell each output row came from.
    vtkNew<vtkIdTypeArray> cellTag;
    cellTag->SetName("cell");
    for (vtkIdType i = 0; i < 3; ++i) {
        cellTag->InsertNextValue(i);
    }
    input->GetCellData()->AddArray(cellTag);

    // For one KeepPartial setting: the tags expected on the kept output and on the clipped output,
    // in output order.
    struct Expect {
        int keepPartial;
        std::vector<vtkIdType> kept;
        std::vector<vtkIdType> clipped;
    };
    // Without KeepPartial the straddling triangle 2 is in neither output; with it, triangle 2 is
    // in both.
    for (const Expect& e : { Expect { 0, { 0 }, { 1 } }, Expect { 1, { 0, 2 }, { 1, 2 } } }) {
        SCOPED_TRACE(e.keepPartial);
        vtkNew<vtkClipPolyDataD> clip;
        clip->SetInputData(input);
        clip->NoCutOn();
        clip->SetKeepPartial(e.keepPartial);
        // Fills the second output with cells on the removed side, which the loop below reads as
        // port 1.
        clip->GenerateClippedOutputOn();
        clip->Update();
        for (int port = 0; port < 2; ++port) {
            vtkPolyData* out = port == 0 ? clip->GetOutput() : clip->GetClippedOutput();
            const auto& expected = port == 0 ? e.kept : e.clipped;
            ASSERT_EQ(out->GetNumberOfPolys(), static_cast<vtkIdType>(expected.size()));
            auto* tags = vtkIdTypeArray::SafeDownCast(out->GetCellData()->GetArray("cell"));
            ASSERT_NE(tags, nullptr);
            // Exactly one cell-data row per output cell, so rows cannot drift from their cells.
            ASSERT_EQ(tags->GetNumberOfTuples(), static_cast<vtkIdType>(expected.size()));
            for (size_t i = 0; i < expected.size(); ++i) {
                const vtkIdType tag = tags->GetValue(static_cast<vtkIdType>(i));
                EXPECT_EQ(tag, expected[i]);
                // The row belongs to the cell at that position: its first corner matches.
                vtkNew<vtkIdList> ids;
                out->GetCellPoints(static_cast<vtkIdType>(i), ids);
                double first[3];
                out->GetPoint(ids->GetId(0), first);
                // Input triangle t uses points 3t to 3t+2, and the first x values 0, 5 and 9
                // differ per triangle; a matching x ties the row to the right cell.
                EXPECT_EQ(first[0], input->GetPoint(3 * tag)[0]);
            }
        }
    }
}

// Default cutting mode is checked against the stock vtkClipPolyData on the same sphere and plane,
// for both sides.
TEST(ClipPolyDataDTest, DefaultModeCutsLikeVtkClipPolyData)
{
    vtkNew<vtkSphereSource> sphere;
    sphere->SetThetaResolution(24);
    sphere->SetPhiResolution(16);
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(0.1, 0, 0);
    // An oblique normal and an offset origin give a cut that is not aligned with the sphere's
    // axis.
    plane->SetNormal(1, 0.3, 0.2);
    for (int insideOut : { 0, 1 }) {
        vtkNew<vtkClipPolyDataD> ours;
        ours->SetInputConnection(sphere->GetOutputPort());
        ours->SetClipFunction(plane);
        ours->SetInsideOut(insideOut);
        ours->Update();
        vtkNew<vtkClipPolyData> reference;
        reference->SetInputConnection(sphere->GetOutputPort());
        reference->SetClipFunction(plane);
        reference->SetInsideOut(insideOut);
        reference->Update();
        vtkPolyData* a = ours->GetOutput();
        vtkPolyData* b = reference->GetOutput();
        SCOPED_TRACE(insideOut);
        // Guards against both filters giving nothing, which would make the equal counts below pass
        // vacuously.
        EXPECT_GT(a->GetNumberOfPolys(), 0);
        EXPECT_EQ(a->GetNumberOfPoints(), b->GetNumberOfPoints());
        EXPECT_EQ(a->GetNumberOfPolys(), b->GetNumberOfPolys());
        double ba[6];
        double bb[6];
        a->GetBounds(ba);
        b->GetBounds(bb);
        for (int i = 0; i < 6; ++i) {
            // A tolerance, since cut points are interpolated and the two filters may round
            // differently.
            EXPECT_NEAR(ba[i], bb[i], 1e-6);
        }
    }
}

TEST(ClipPolyDataDTest, ErrorsAndEmptyInput)
{
    // One error case: whether the input has scalars, whether clip scalars are requested, and a
    // substring of the expected message.
    struct Case {
        bool withScalars;
        bool generateClipScalars;
        const char* error;
    };
    for (const Case& c : { Case { false, false, "Cannot clip without clip function or input scalars" },
             Case { true, true, "Cannot generate clip scalars if no clip function defined" } }) {
        // The square is the input without scalars; with no clip function set, there is nothing to
        // clip on.
        auto input = c.withScalars ? TriangleWithValues(1, 2, 3) : MakeSquare(0);
        vtkNew<vtkClipPolyDataD> clip;
        // Take adopts the reference returned by New, so the smart pointer is the only owner.
        auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
        observer->Observe(clip);
        clip->SetInputData(input);
        clip->SetGenerateClipScalars(c.generateClipScalars);
        clip->Update();
        EXPECT_TRUE(observer->GetError());
        // Substring match, so the message may carry more text; on failure the whole message is
        // printed.
        EXPECT_NE(observer->GetErrorMessage().find(c.error), std::string::npos) << observer->GetErrorMessage();
        // A failed execution leaves the output with no cells.
        EXPECT_EQ(clip->GetOutput()->GetNumberOfCells(), 0);
    }

    // Empty input is not an error: the output is simply empty.
    vtkNew<vtkPolyData> empty;
    vtkNew<vtkClipPolyDataD> clip;
    auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    observer->Observe(clip);
    clip->SetInputData(empty);
    clip->Update();
    EXPECT_FALSE(observer->GetError());
    EXPECT_EQ(clip->GetOutput()->GetNumberOfPoints(), 0);
}

TEST(ClipPolyDataDTest, ExecutesOnlyWhenSomethingChanged)
{
    auto input = MakeSquare(0);
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(0.5, 0, 0);
    plane->SetNormal(1, 0, 0);
    vtkNew<vtkClipPolyDataD> clip;
    clip->SetInputData(input);
    clip->SetClipFunction(plane);
    clip->Update();
    // The output's modification time changes only when the filter executes again.
    const vtkMTimeType first = clip->GetOutput()->GetMTime();
    // Nothing has changed, so this Update must not re-execute.
    clip->Update();
    EXPECT_EQ(clip->GetOutput()->GetMTime(), first);
    plane->SetOrigin(0.25, 0, 0); // the function's time is part of the filter's
    clip->Update();
    // Moving the plane must make the next Update execute again.
    EXPECT_GT(clip->GetOutput()->GetMTime(), first);
}

TEST(ClipPolyDataDTest, CellDataRowsFollowTheCellsWhenKindsAreMixed)
{
    // Cell 0 a triangle, cell 1 a vertex, cell 2 a line, cell 3 a triangle (poly
    // data lists verts, then lines, then polys: ids 0 vertex, 1 line, 2-3 triangles).
    auto input = MakeTriangles({ { 1, 0, 0 }, { 2, 0, 0 }, { 1, 1, 0 }, { 3, 0, 0 }, { 4, 0, 0 }, { 4, 1, 0 } },
        { { 0, 1, 2 }, { 3, 4, 5 } });
    // Cell 0 of the data set: a vertex on point 3.
    vtkNew<vtkCellArray> verts;
    const vtkIdType vertex[1] = { 3 };
    verts->InsertNextCell(1, vertex);
    // A line from point 0 to point 4.
    vtkNew<vtkCellArray> lines;
    const vtkIdType line[2] = { 0, 4 };
    lines->InsertNextCell(2, line);
    input->SetVerts(verts);
    input->SetLines(lines);
    vtkNew<vtkIdTypeArray> tags;
    tags->SetName("cell");
    for (vtkIdType tag : { 100, 200, 300, 400 }) { // in poly data order: vertex, line, two triangles
        tags->InsertNextValue(tag);
    }
    input->GetCellData()->AddArray(tags);
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(0.5, 0, 0);
    plane->SetNormal(1, 0, 0); // everything lies on the kept side

    // Both modes, cutting and whole-cell, must keep the same order of cell data.
    for (int noCut : { 0, 1 }) {
        SCOPED_TRACE(noCut);
        vtkNew<vtkClipPolyDataD> clip;
        clip->SetInputData(input);
        clip->SetClipFunction(plane);
        clip->SetNoCut(noCut);
        clip->Update();
        vtkPolyData* out = clip->GetOutput();
        // Every point has x >= 1 > 0.5, so all four cells survive in both modes.
        ASSERT_EQ(out->GetNumberOfCells(), 4);
        auto* outTags = vtkIdTypeArray::SafeDownCast(out->GetCellData()->GetArray("cell"));
        ASSERT_NE(outTags, nullptr);
        ASSERT_EQ(outTags->GetNumberOfTuples(), 4);
        // The output keeps the vertex, then the line, then the triangles, and each tag stays with
        // its own cell.
        EXPECT_EQ(out->GetCellType(0), VTK_VERTEX);
        EXPECT_EQ(outTags->GetValue(0), 100);
        EXPECT_EQ(out->GetCellType(1), VTK_LINE);
        EXPECT_EQ(outTags->GetValue(1), 200);
        EXPECT_EQ(outTags->GetValue(2), 300);
        EXPECT_EQ(outTags->GetValue(3), 400);
    }
}
