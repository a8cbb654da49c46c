// Times the mesh integrity tests (boundary loops, non-manifold points,
// self-intersections) on generated meshes of about a million triangles and,
// where CGAL is installed, CGAL's self-intersection test on the same meshes.
// Usage: bench_integrity [scale [fixture]]   (scale of the triangle counts,
// default 1; fixture: run only the meshes whose name starts with it)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>

#include <vtkMath.h>
#include <vtkPolyData.h>

#include "BenchMeshes.h"
#include "MeshIntegrity.h"
#include "TriangleIntersection.h"
#include "ProgressCallback.h"

#ifdef VLD_BENCH_WITH_CGAL
#include "CgalSelfIntersection.h"
#endif

namespace {

class QuietProgress : public zelutil::ProgressCallback {
public:
    bool Report(double, bool) override { return false; }
    bool Restart(double, bool) override { return false; }
};

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The polydata holds float points: give every consumer the same coordinates.
void RoundToFloat(TriangleMesh& mesh)
{
    for (double& v : mesh.xyz)
        v = static_cast<double>(static_cast<float>(v));
}

struct Timings {
    int loops = 0;
    bool nonManifold = false;
    bool selfIntersects = false;
    double loopsSeconds = 0;
    double nonManifoldSeconds = 0;
    double selfSeconds = 0;
    double Total() const { return loopsSeconds + nonManifoldSeconds + selfSeconds; }
};

// The machine is shared: every figure is the best of a few runs.
constexpr int kRuns = 3;

double Best(const std::function<void()>& work)
{
    double best = Seconds(work);
    for (int run = 1; run < kRuns; ++run)
        best = std::min(best, Seconds(work));
    return best;
}

Timings RunIntegrity(vtkPolyData* mesh)
{
    Timings t;
    QuietProgress progress;
    t.loopsSeconds = Best([&] { t.loops = zelutil::CountBoundaryLoops(mesh); });
    t.nonManifoldSeconds = Best([&] { t.nonManifold = zelutil::HasNonManifoldVertices(mesh); });
    // The whole walk, every pair found (without a set to fill the test ends
    // at the first pair).
    t.selfSeconds = Best([&] {
        std::set<vtkIdType> hits;
        t.selfIntersects = zelutil::FindSelfIntersections(mesh, nullptr, &hits, &progress);
    });
    return t;
}

struct Fixture {
    std::string name;
    std::function<TriangleMesh(double)> make; // scale -> mesh
};

std::vector<Fixture> Fixtures()
{
    auto steps = [](double base, double scale) {
        return std::max(2, static_cast<int>(std::lround(base * std::sqrt(scale))));
    };
    return {
        { "noisy sphere",
          [=](double s) { return NoisySphere(steps(224, s), 1.0, { 0, 0, 0 }, 0.2, 1); } },
        { "Boy surface", [=](double s) { return BoySurface(steps(708, s)); } },
        { "two overlapping spheres",
          [=](double s) {
              return Join(NoisySphere(steps(158, s), 1.0, { 0, 0, 0 }, 0.2, 2),
                          NoisySphere(steps(158, s), 1.0, { 1.0, 0.3, 0.1 }, 0.2, 3));
          } },
        { "disc with 9 holes", [=](double s) { return DiscWithHoles(steps(836, s)); } },
    };
}

#ifdef VLD_BENCH_WITH_CGAL
// Why our pair decision says "no hit" for a pair that CGAL reports.
const char* Reason(const TriangleMesh& mesh, int64_t a, int64_t b)
{
    int shared = 0;
    for (int64_t i : mesh.triangles[a])
        for (int64_t j : mesh.triangles[b])
            shared += i == j ? 1 : 0;
    if (shared == 2)
        return "edge neighbours";
    const double* t1[3];
    const double* t2[3];
    for (int k = 0; k < 3; ++k) {
        t1[k] = &mesh.xyz[3 * mesh.triangles[a][k]];
        t2[k] = &mesh.xyz[3 * mesh.triangles[b][k]];
    }
    int coplanar = 0;
    double s0[3];
    double s1[3];
    const std::string prefix = shared == 1 ? "shared point, " : "";
    static std::set<std::string> texts; // keeps the returned strings alive
    auto text = [&](const char* what) { return texts.insert(prefix + what).first->c_str(); };
    if (!zelutil::IntersectTrianglePair(t1[0], t1[1], t1[2], t2[0], t2[1], t2[2], coplanar, s0, s1))
        return text(coplanar ? "coplanar" : "touching (no crossing interval)");
    const double d2 = vtkMath::Distance2BetweenPoints(s0, s1);
    if (!(d2 > 1e-9))
        return text("segment shorter than 3.2e-5");
    return text("segment along edges or off the edges");
}

// Our hit cells against the cells of CGAL's intersecting pairs; CGAL's pairs
// that we do not report are counted by the reason our decision gives.
void CompareWithCgal(const std::string& name, const TriangleMesh& mesh)
{
    auto poly = ToPolyData(mesh);
    QuietProgress progress;
    std::set<vtkIdType> ours;
    zelutil::FindSelfIntersections(poly, nullptr, &ours, &progress);
    const auto pairs = CgalSelfIntersectingPairs(mesh);
    std::set<vtkIdType> theirs;
    std::map<std::string, int> missed;
    for (const auto& [a, b] : pairs) {
        theirs.insert(a);
        theirs.insert(b);
        if (!zelutil::TestTrianglePair(
                &mesh.xyz[3 * mesh.triangles[a][0]], &mesh.xyz[3 * mesh.triangles[a][1]],
                &mesh.xyz[3 * mesh.triangles[a][2]], &mesh.xyz[3 * mesh.triangles[b][0]],
                &mesh.xyz[3 * mesh.triangles[b][1]], &mesh.xyz[3 * mesh.triangles[b][2]],
                [&] {
                    unsigned shared = 0;
                    for (int64_t i : mesh.triangles[b])
                        for (int64_t j : mesh.triangles[a])
                            shared += i == j ? 1u : 0u;
                    return shared;
                }()))
            ++missed[Reason(mesh, a, b)];
    }
    size_t common = 0;
    for (vtkIdType c : ours)
        common += theirs.count(c);
    std::printf("  agreement %-24s %7zu triangles: ours %zu cells, CGAL %zu cells in %zu pairs, "
                "%zu in both\n",
                name.c_str(), mesh.triangles.size(), ours.size(), theirs.size(), pairs.size(),
                common);
    for (const auto& [reason, count] : missed)
        std::printf("    CGAL pairs that are no hit here (%s): %d\n", reason.c_str(), count);
}
#endif

} // namespace

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    if (!(scale > 0)) {
        std::fprintf(stderr, "usage: bench_integrity [scale > 0]\n");
        return 2;
    }
    const std::string only = argc > 2 ? argv[2] : "";
    double sphereOurs = 0;
    double sphereCgal = -1;
    for (const Fixture& fixture : Fixtures()) {
        if (fixture.name.compare(0, only.size(), only) != 0)
            continue;
        TriangleMesh mesh = fixture.make(scale);
        RoundToFloat(mesh);
        auto poly = ToPolyData(mesh);
        const Timings t = RunIntegrity(poly);
        std::printf("%-24s %8zu triangles: loops %d (%.3f s), non-manifold %s (%.3f s), "
                    "self-intersecting %s (%.3f s), whole %.3f s\n",
                    fixture.name.c_str(), mesh.triangles.size(), t.loops, t.loopsSeconds,
                    t.nonManifold ? "yes" : "no", t.nonManifoldSeconds,
                    t.selfIntersects ? "yes" : "no", t.selfSeconds, t.Total());
        if (fixture.name == "noisy sphere")
            sphereOurs = t.Total();
#ifdef VLD_BENCH_WITH_CGAL
        const CgalRun cgal = CgalDoesSelfIntersect(mesh, kRuns);
        if (cgal.built) {
            std::printf("  CGAL does_self_intersect %s (%.3f s); CGAL / our whole test = %.2f\n",
                        cgal.intersects ? "yes" : "no", cgal.seconds, cgal.seconds / t.Total());
            if (fixture.name == "noisy sphere")
                sphereCgal = cgal.seconds;
        } else {
            std::printf("  CGAL could not take this mesh\n");
        }
#endif
    }
#ifdef VLD_BENCH_WITH_CGAL
    // The full pair lists of CGAL are slow on intersecting meshes: compare on
    // smaller versions of the same fixtures.
    for (const Fixture& fixture : Fixtures()) {
        if (fixture.name.compare(0, only.size(), only) != 0)
            continue;
        TriangleMesh mesh = fixture.make(std::min(scale, 0.05));
        RoundToFloat(mesh);
        CompareWithCgal(fixture.name, mesh);
    }
#endif
    if (sphereCgal >= 0 && sphereOurs > 0)
        std::printf("integrity_vs_cgal=%.2f\n", sphereCgal / sphereOurs);
    else
        std::printf("integrity_vs_cgal=n/a\n");
    return 0;
}
