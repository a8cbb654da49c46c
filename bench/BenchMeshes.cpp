/*
 * Builds the benchmark's test meshes as plain point and triangle lists: a subdivided icosahedron
 * pushed onto a sphere with seeded radial jitter, VTK's Boy surface with its coincident points
 * merged, and a paraboloid disc with holes cut out of a square grid. NoisySphere and DiscWithHoles
 * create a point only when a triangle first uses it. Join concatenates two meshes by shifting the
 * second one's point ids, and ToPolyData hands any of them to VTK with float points.
 */
#include "BenchMeshes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <unordered_map>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricBoy.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

namespace {

using Vec = std::array<double, 3>;

// Scales to unit length, so the subdivided grid points land on the unit sphere before the radius
// is applied.
Vec Normalised(Vec v)
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return { v[0] / l, v[1] / l, v[2] / l };
}

} // namespace

TriangleMesh NoisySphere(int f, double radius, const std::array<double, 3>& centre, double noise,
                         unsigned seed)
{
    // Icosahedron: the 20 faces are the vertex triples at mutual distance 2.
    const double g = (1.0 + std::sqrt(5.0)) / 2.0;
    // The 12 vertices are the cyclic permutations of (0, ±1, ±g); neighbours are exactly 2 apart,
    // and each lies sqrt(1 + g^2), about 1.902, from the origin.
    std::vector<Vec> ico;
    for (int s1 : { -1, 1 })
        for (int s2 : { -1, 1 }) {
            ico.push_back({ 0.0, 1.0 * s1, g * s2 });
            ico.push_back({ 1.0 * s1, g * s2, 0.0 });
            ico.push_back({ g * s2, 0.0, 1.0 * s1 });
        }
    auto dist2 = [](const Vec& a, const Vec& b) {
        return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
               (a[2] - b[2]) * (a[2] - b[2]);
    };
    std::vector<std::array<int, 3>> faces;
    for (int a = 0; a < 12; ++a)
        for (int b = a + 1; b < 12; ++b)
            for (int c = b + 1; c < 12; ++c) {
                // Of the 220 triples only the 20 mutual-neighbour ones pass; the tolerance absorbs
                // rounding in g.
                if (std::fabs(dist2(ico[a], ico[b]) - 4) > 1e-9 ||
                    std::fabs(dist2(ico[b], ico[c]) - 4) > 1e-9 ||
                    std::fabs(dist2(ico[a], ico[c]) - 4) > 1e-9)
                    continue;
                const Vec u = { ico[b][0] - ico[a][0], ico[b][1] - ico[a][1], ico[b][2] - ico[a][2] };
                const Vec v = { ico[c][0] - ico[a][0], ico[c][1] - ico[a][1], ico[c][2] - ico[a][2] };
                const Vec n = { u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                u[0] * v[1] - u[1] * v[0] };
                // The normal dotted with a corner (a vector from the centre) is positive when a,
                // b, c run counterclockwise seen from outside; otherwise b and c swap so every
                // face winds outward.
                const double out = n[0] * ico[a][0] + n[1] * ico[a][1] + n[2] * ico[a][2];
                faces.push_back(out > 0 ? std::array<int, 3>{ a, b, c } : std::array<int, 3>{ a, c, b });
            }

    TriangleMesh mesh;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-1.0, 1.0);
    // An icosahedron edge on the unit sphere is about 2 / 1.902 = 1.05 and each face edge is cut
    // into f segments, so for f = 100 a grid edge is about 0.0105 and noise 1 moves a point by at
    // most 0.0105 times the radius.
    const double edge = 1.05 / f; // on the unit sphere
    // A grid point is keyed by its corner weights in corner order, so the points
    // on a shared edge or corner are one point for all faces that meet there.
    std::map<std::array<int, 6>, int64_t> ids;
    // Returns the id of the grid point with weights i, j, k on the face's corners, creating it on
    // first request. A zero-weight corner is keyed as (-1, 0), and sorting by corner index makes
    // the key independent of the face's corner order: at f = 2 the midpoint of the edge between
    // corners 3 and 7 keys as (-1,0,3,1,7,1) from both faces.
    auto point = [&](const std::array<int, 3>& face, int i, int j, int k) {
        std::array<std::pair<int, int>, 3> w = { { { i ? face[0] : -1, i },
                                                   { j ? face[1] : -1, j },
                                                   { k ? face[2] : -1, k } } };
        std::sort(w.begin(), w.end());
        std::array<int, 6> key{};
        for (int n = 0; n < 3; ++n) {
            key[2 * n] = w[n].first;
            key[2 * n + 1] = w[n].second;
        }
        auto it = ids.find(key);
        if (it != ids.end())
            return it->second;
        // The weighted sum is not divided by f, since normalising removes the scale.
        Vec p = { 0, 0, 0 };
        for (const auto& [corner, weight] : w) {
            if (weight == 0)
                continue;
            for (int a = 0; a < 3; ++a)
                p[a] += ico[corner][a] * weight;
        }
        p = Normalised(p);
        // Jitter is drawn once per distinct point in order of creation, so one seed gives the same
        // mesh every time and a shared point is moved only once.
        const double r = radius * (1.0 + noise * edge * jitter(random));
        const int64_t id = static_cast<int64_t>(mesh.xyz.size() / 3);
        for (int a = 0; a < 3; ++a)
            mesh.xyz.push_back(centre[a] + r * p[a]);
        ids.emplace(key, id);
        return id;
    };
    for (const auto& face : faces) {
        // Rows of the face grid: (i, j, k) weights on its three corners.
        for (int i = 0; i < f; ++i)
            for (int j = 0; j < f - i; ++j) {
                // k stays at least 1 here. Each step adds the upward triangle at (i, j, k) and,
                // while k >= 2, the downward one beside it, both winding like the face; a face
                // gets f(f+1)/2 + f(f-1)/2 = f^2 triangles, e.g. 4 for f = 2.
                const int k = f - i - j;
                const int64_t a = point(face, i, j, k);
                const int64_t b = point(face, i + 1, j, k - 1);
                const int64_t c = point(face, i, j + 1, k - 1);
                mesh.triangles.push_back({ a, b, c });
                if (k >= 2) {
                    const int64_t d = point(face, i + 1, j + 1, k - 2);
                    mesh.triangles.push_back({ b, d, c });
                }
            }
    }
    return mesh;
}

TriangleMesh BoySurface(int r)
{
    auto boy = vtkSmartPointer<vtkParametricBoy>::New();
    auto source = vtkSmartPointer<vtkParametricFunctionSource>::New();
    source->SetParametricFunction(boy);
    source->SetUResolution(r);
    source->SetVResolution(r);
    source->GenerateTextureCoordinatesOff();
    source->SetScalarModeToNone();
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(source->GetOutputPort());
    // The parametric grid repeats points along its seams and singular lines:
    // merge them, which turns the triangles that collapse there into lines.
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(triangles->GetOutputPort());
    clean->PointMergingOn();
    // Tolerance zero merges only points with identical coordinates, so distinct parametric points
    // stay apart.
    clean->SetTolerance(0.0);
    clean->Update();
    vtkPolyData* out = clean->GetOutput();

    TriangleMesh mesh;
    // Every cleaned point is copied in VTK's order, so the cell ids below index xyz directly.
    for (vtkIdType i = 0; i < out->GetNumberOfPoints(); ++i) {
        double p[3];
        out->GetPoint(i, p);
        mesh.xyz.insert(mesh.xyz.end(), p, p + 3);
    }
    // Take adopts the iterator returned by NewIterator without adding a reference.
    auto it = vtkSmartPointer<vtkCellArrayIterator>::Take(out->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        // Only three-point polygons become triangles.
        if (n == 3)
            mesh.triangles.push_back({ ids[0], ids[1], ids[2] });
    }
    return mesh;
}

TriangleMesh DiscWithHoles(int n)
{
    // Each hole is x, y and radius: one at the centre and eight spaced 45 degrees apart on the
    // circle of radius 0.55, all of radius 0.12.
    std::vector<Vec> holes = { { 0, 0, 0.12 } };
    for (int h = 0; h < 8; ++h) {
        const double a = 6.283185307179586 * h / 8;
        holes.push_back({ 0.55 * std::cos(a), 0.55 * std::sin(a), 0.12 });
    }
    auto coord = [&](int i) { return -1.0 + 2.0 * i / n; };
    // A cell is judged by its centre: dropped outside radius 0.95 or inside any hole; with n = 100
    // a cell is 0.02 wide.
    auto keep = [&](int i, int j) {
        const double x = (coord(i) + coord(i + 1)) / 2;
        const double y = (coord(j) + coord(j + 1)) / 2;
        if (x * x + y * y > 0.95 * 0.95)
            return false;
        for (const Vec& h : holes) {
            if ((x - h[0]) * (x - h[0]) + (y - h[1]) * (y - h[1]) < h[2] * h[2])
                return false;
        }
        return true;
    };
    TriangleMesh mesh;
    // -1 marks a grid corner not yet used, so only corners of kept cells become points.
    std::vector<int64_t> ids(static_cast<size_t>(n + 1) * (n + 1), -1);
    auto id = [&](int i, int j) {
        int64_t& slot = ids[static_cast<size_t>(j) * (n + 1) + i];
        if (slot < 0) {
            const double x = coord(i);
            const double y = coord(j);
            slot = static_cast<int64_t>(mesh.xyz.size() / 3);
            mesh.xyz.insert(mesh.xyz.end(), { x, y, 0.2 * (x * x + y * y) });
        }
        return slot;
    };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            if (!keep(i, j))
                continue;
            // Each kept cell is split along the diagonal from (i, j) to (i + 1, j + 1), both
            // halves counterclockwise seen from +z.
            mesh.triangles.push_back({ id(i, j), id(i + 1, j), id(i + 1, j + 1) });
            mesh.triangles.push_back({ id(i, j), id(i + 1, j + 1), id(i, j + 1) });
        }
    return mesh;
}

TriangleMesh Join(const TriangleMesh& a, const TriangleMesh& b)
{
    TriangleMesh joined = a;
    // b's point ids are shifted past a's points: with 12 points in a, b's point 0 becomes 12.
    const int64_t offset = static_cast<int64_t>(a.xyz.size() / 3);
    joined.xyz.insert(joined.xyz.end(), b.xyz.begin(), b.xyz.end());
    for (const auto& t : b.triangles)
        joined.triangles.push_back({ t[0] + offset, t[1] + offset, t[2] + offset });
    return joined;
}

vtkSmartPointer<vtkPolyData> ToPolyData(const TriangleMesh& mesh)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Coordinates are stored at float precision, not double.
    points->SetDataTypeToFloat();
    points->SetNumberOfPoints(static_cast<vtkIdType>(mesh.xyz.size() / 3));
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
        points->SetPoint(i, &mesh.xyz[3 * i]);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    // Reserves exactly one cell and three ids per triangle; each triangle's ids must be below the
    // point count.
    cells->AllocateExact(static_cast<vtkIdType>(mesh.triangles.size()),
                         static_cast<vtkIdType>(3 * mesh.triangles.size()));
    for (const auto& t : mesh.triangles) {
        const vtkIdType ids[3] = { t[0], t[1], t[2] };
        cells->InsertNextCell(3, ids);
    }
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    poly->SetPolys(cells);
    return poly;
}
