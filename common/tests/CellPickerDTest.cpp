/*
 * Tests vtkCellPickerD's ray tests through RayPicker, which loads the actor's matrix into the
 * picker's Transform and returns the parametric position of the hit, or VTK_DOUBLE_MAX on a miss.
 * Scene wraps a mesh in a mapper and an actor. The cases cover ties between nearly coincident
 * hits, sub-cell ids and normals of strips and lines, and point normals interpolated under a prop
 * matrix. They also cover segments that stop short of the surface and a full Pick through a
 * renderer, including a miss.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>

#include "MeshFixtures.h"
#include "vtkCellPickerD.h"

namespace {
// Exposes one ray test against one prop, as vtkPicker::Pick runs it per prop.
class RayPicker : public vtkCellPickerD {
public:
    static RayPicker* New();
    vtkTypeMacro(RayPicker, vtkCellPickerD);

    double Cast(const Point3& p1, const Point3& p2, vtkActor* actor, double tol = 1e-3)
    {
        // Initialize clears the previous pick, so each Cast reports only its own result.
        this->Initialize();
        this->Transform->SetMatrix(actor->GetMatrix());
        // The ray is given in the mapper's coordinates; nullptr is passed for the assembly path.
        return this->IntersectWithLine(p1.data(), p2.data(), tol, nullptr, actor, actor->GetMapper());
    }
};
vtkStandardNewMacro(RayPicker);

struct Scene {
    vtkNew<vtkPolyDataMapper> mapper;
    vtkNew<vtkActor> actor;
    explicit Scene(vtkPolyData* mesh)
    {
        mapper->SetInputData(mesh);
        actor->SetMapper(mapper);
    }
};

void ExpectVector(const double* actual, const Point3& expected, double tol = 1e-9)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tol) << "component " << i;
    }
}

// Triangle A covers x + y <= 1 at z = 0; triangle B covers x + y >= 1 at z = dz.
vtkSmartPointer<vtkPolyData> TwoTriangles(double dz, bool bFirst)
{
    const Point3 a0 { 0, 0, 0 }, a1 { 1, 0, 0 }, a2 { 0, 1, 0 };
    const Point3 b0 { 1, 0, dz }, b1 { 1, 1, dz }, b2 { 0, 1, dz };
    // bFirst makes B cell 0 and A cell 1; otherwise A is cell 0.
    if (bFirst) {
        return MakeTriangles({ b0, b1, b2, a0, a1, a2 }, { { 0, 1, 2 }, { 3, 4, 5 } });
    }
    return MakeTriangles({ a0, a1, a2, b0, b1, b2 }, { { 0, 1, 2 }, { 3, 4, 5 } });
}
}

TEST(CellPickerDTest, NearlyEqualDepthsAreDecidedByParametricDistance)
{
    // The ray passes just inside A and just outside B (within the intersection
    // tolerance); B lies nearer the ray's start.
    const Point3 p1 { 0.45, 0.5499, 1 }, p2 { 0.45, 0.5499, -1 };
    struct Case {
        double dz;
        bool bFirst;
        const char* picked;
    };
    // The ray has x + y = 0.9999, so it is inside A by 1e-4 and outside B by 1e-4, both within the
    // tolerance of 1e-3. With depths 1e-7 apart, A wins in either order.
    for (const Case& c : { Case { 1e-7, false, "A" }, Case { 1e-7, true, "A" },
             // B clearly nearer and tested first: A's hit lies beyond the depth tolerance.
             Case { 0.1, true, "B" } }) {
        SCOPED_TRACE(std::string(c.picked) + (c.bFirst ? " B first" : " A first"));
        auto mesh = TwoTriangles(c.dz, c.bFirst);
        Scene scene(mesh);
        vtkNew<RayPicker> picker;
        const double t = picker->Cast(p1, p2, scene.actor);
        const bool pickedA = std::string(c.picked) == "A";
        // A is cell 1 exactly when B comes first, and B is cell 1 exactly when A comes first.
        const vtkIdType expectedCell = pickedA == c.bFirst ? 1 : 0;
        EXPECT_EQ(picker->GetCellId(), expectedCell);
        // The ray runs from z = 1 to z = -1, so z = 0 lies at t = 0.5 and z = dz lies at 0.5 - dz
        // / 2; dz = 0.1 gives 0.45.
        EXPECT_NEAR(t, pickedA ? 0.5 : 0.5 - c.dz / 2, 1e-9);
    }
}

TEST(CellPickerDTest, EqualParametricDistanceTakesTheNearerHit)
{
    // Two coincident-looking triangles, both hit inside; the upper one is nearer.
    auto mesh = MakeTriangles({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1e-7 }, { 1, 0, 1e-7 }, { 0, 1, 1e-7 } },
        { { 0, 1, 2 }, { 3, 4, 5 } });
    Scene scene(mesh);
    vtkNew<RayPicker> picker;
    // Both hits lie inside their triangles. The upper one, at z = 1e-7, has a t smaller by 5e-8
    // and is cell 1.
    picker->Cast({ 0.2, 0.2, 1 }, { 0.2, 0.2, -1 }, scene.actor);
    EXPECT_EQ(picker->GetCellId(), 1);
}

TEST(CellPickerDTest, TriangleStripReportsTheSubTriangleWithTheStripsOrientation)
{
    vtkNew<vtkPolyData> mesh;
    vtkNew<vtkPoints> points;
    for (const Point3& p : { Point3 { 0, 0, 0 }, Point3 { 1, 0, 0 }, Point3 { 0, 1, 0 }, Point3 { 1, 1, 0 },
             Point3 { 0, 2, 0 }, Point3 { 1, 2, 0 } }) {
        points->InsertNextPoint(p.data());
    }
    vtkNew<vtkCellArray> strips;
    const vtkIdType ids[6] = { 0, 1, 2, 3, 4, 5 };
    // Six points in one strip make four sub-triangles: (0, 1, 2), (1, 2, 3), (2, 3, 4) and (3, 4,
    // 5).
    strips->InsertNextCell(6, ids);
    mesh->SetPoints(points);
    mesh->SetStrips(strips);
    Scene scene(mesh);
    vtkNew<RayPicker> picker;
    struct Case {
        double x, y;
        int subId;
    };
    // Each point lies in one sub-triangle. For example, (0.8, 0.5) has x + y > 1 and y < 1, so it
    // falls in (1, 2, 3).
    for (const Case& c : { Case { 0.2, 0.2, 0 }, Case { 0.8, 0.5, 1 }, Case { 0.2, 1.5, 2 }, Case { 0.8, 1.6, 3 } }) {
        SCOPED_TRACE(c.subId);
        picker->Cast({ c.x, c.y, 1 }, { c.x, c.y, -1 }, scene.actor);
        EXPECT_EQ(picker->GetCellId(), 0);
        EXPECT_EQ(picker->GetSubId(), c.subId);
        // Odd sub-triangles are turned so that every normal faces +z like the strip.
        ExpectVector(picker->GetMapperNormal(), { 0, 0, 1 });
        ExpectVector(picker->GetPickPosition(), { c.x, c.y, 0 });
    }
}

TEST(CellPickerDTest, PolyLineSegmentsAndNormalAlongTheRay)
{
    vtkNew<vtkPolyData> mesh;
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(1, 1, 0);
    vtkNew<vtkCellArray> lines;
    const vtkIdType ids[3] = { 0, 1, 2 };
    lines->InsertNextCell(3, ids);
    mesh->SetPoints(points);
    mesh->SetLines(lines);
    Scene scene(mesh);
    vtkNew<RayPicker> picker;
    // The ray crosses z = 0 at t = 0.5, at (1, 0.5, 0), which lies on the second segment from (1,
    // 0) to (1, 1).
    picker->Cast({ 1.5, 0.5, 1 }, { 0.5, 0.5, -1 }, scene.actor);
    EXPECT_EQ(picker->GetCellId(), 0);
    EXPECT_EQ(picker->GetSubId(), 1);
    // A line has no surface normal: it points back along the ray.
    const double s = 1 / std::sqrt(5.0);
    // The ray's direction is (-1, 0, -2); reversed and normalised it becomes (1, 0, 2) / sqrt(5).
    ExpectVector(picker->GetMapperNormal(), { s, 0, 2 * s });
}

TEST(CellPickerDTest, InterpolatedPointNormalsTurnedByThePropMatrix)
{
    auto mesh = MakeTriangles({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }, { { 0, 1, 2 } });
    vtkNew<vtkFloatArray> normals;
    normals->SetNumberOfComponents(3);
    normals->InsertNextTuple3(0, 0, 1);
    normals->InsertNextTuple3(1, 0, 0);
    normals->InsertNextTuple3(1, 0, 0);
    mesh->GetPointData()->SetNormals(normals);
    Scene scene(mesh);
    scene.actor->RotateZ(90); // mapper x becomes world y
    vtkNew<RayPicker> picker;
    // At the corner's midpoint weights are (0.5, 0.5, 0) after moving half way along x.
    picker->Cast({ 0.5, 0, 1 }, { 0.5, 0, -1 }, scene.actor);
    ASSERT_EQ(picker->GetCellId(), 0);
    const double s = 1 / std::sqrt(2.0);
    // Cast takes mapper coordinates, so the hit is at mapper (0.5, 0, 0). There the normals (0, 0,
    // 1) and (1, 0, 0) average to (s, 0, s). The 90 degree turn about z maps this normal to world
    // (0, s, s) and the hit to world (0, 0.5, 0).
    ExpectVector(picker->GetMapperNormal(), { s, 0, s }, 1e-6);
    ExpectVector(picker->GetPickNormal(), { 0, s, s }, 1e-6);
    ExpectVector(picker->GetPickPosition(), { 0, 0.5, 0 }, 1e-9);
}

TEST(CellPickerDTest, HitsOutsideTheSegmentAreIgnored)
{
    auto mesh = MakeSquare(0);
    Scene scene(mesh);
    vtkNew<RayPicker> picker;
    for (const auto& ray : { std::make_pair(Point3 { 0.5, 0.5, 2 }, Point3 { 0.5, 0.5, 1 }),
             std::make_pair(Point3 { 0.5, 0.5, -1 }, Point3 { 0.5, 0.5, -2 }) }) {
        // Both segments stop short of the square at z = 0, one above it and one below, so neither
        // reports a hit.
        EXPECT_EQ(picker->Cast(ray.first, ray.second, scene.actor), VTK_DOUBLE_MAX);
        EXPECT_EQ(picker->GetCellId(), -1);
        ExpectVector(picker->GetPickNormal(), { 0, 0, 1 });
    }
}

TEST(CellPickerDTest, PickThroughARendererAndTheNormalOfAMiss)
{
    auto mesh = MakeSquare(0);
    Scene scene(mesh);
    vtkNew<vtkGenericOpenGLRenderWindow> window; // never rendered: no display needed
    window->SetSize(200, 200);
    vtkNew<vtkRenderer> renderer;
    window->AddRenderer(renderer);
    renderer->AddActor(scene.actor);
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetPosition(0.5, 0.5, 5);
    camera->SetFocalPoint(0.5, 0.5, 0);
    camera->SetViewUp(0, 1, 0);

    vtkNew<vtkCellPickerD> picker;
    // Display (100, 100) is the centre of the 200 by 200 window, on the line from the camera to
    // its focal point (0.5, 0.5, 0).
    ASSERT_EQ(picker->Pick(100, 100, 0, renderer), 1);
    EXPECT_GE(picker->GetCellId(), 0);
    ExpectVector(picker->GetPickPosition(), { 0.5, 0.5, 0 }, 1e-6);
    ExpectVector(picker->GetPickNormal(), { 0, 0, 1 }, 1e-9);

    // A miss: towards the camera from the pick position, or along the view
    // direction reversed for a parallel projection.
    camera->SetPosition(5, 0.5, 0);
    camera->SetFocalPoint(0, 0.5, 0);
    for (bool parallel : { false, true }) {
        SCOPED_TRACE(parallel);
        camera->SetParallelProjection(parallel);
        // Seen from +x within the plane z = 0, the square is edge-on, and display (20, 30) misses
        // it.
        ASSERT_EQ(picker->Pick(20, 30, 0, renderer), 0);
        EXPECT_EQ(picker->GetCellId(), -1);
        double expected[3];
        const double* from = parallel ? camera->GetFocalPoint() : picker->GetPickPosition();
        for (int i = 0; i < 3; ++i) {
            expected[i] = camera->GetPosition()[i] - from[i];
        }
        vtkMath::Normalize(expected);
        ExpectVector(picker->GetPickNormal(), { expected[0], expected[1], expected[2] }, 1e-9);
        if (parallel) {
            // For a parallel projection the direction is position minus focal point, (5, 0, 0),
            // which normalises to (1, 0, 0).
            ExpectVector(picker->GetPickNormal(), { 1, 0, 0 }, 1e-9);
        }
    }
}
