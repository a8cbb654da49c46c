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

#include <vtkPolyData.h>

#include "BenchMeshes.h"
#include "MeshIntegrity.h"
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
    t.selfSeconds = Best([&] {
        t.selfIntersects = zelutil::FindSelfIntersections(mesh, nullptr, nullptr, &progress);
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
// Our hit cells against the cells of CGAL's intersecting pairs; CGAL's pairs
// that we do not report are sorted by the number of point ids they share.
void CompareWithCgal(const std::string& name, const TriangleMesh& mesh)
{
    auto poly = ToPolyData(mesh);
    QuietProgress progress;
    std::set<vtkIdType> ours;
    zelutil::FindSelfIntersections(poly, nullptr, &ours, &progress);
    const auto pairs = CgalSelfIntersectingPairs(mesh);
    std::set<vtkIdType> theirs;
    std::map<int, int> missedByShared;
    for (const auto& [a, b] : pairs) {
        theirs.insert(a);
        theirs.insert(b);
        if (ours.count(a) && ours.count(b))
            continue;
        int shared = 0;
        for (int64_t i : mesh.triangles[a])
            for (int64_t j : mesh.triangles[b])
                shared += i == j ? 1 : 0;
        ++missedByShared[shared];
    }
    size_t common = 0;
    for (vtkIdType c : ours)
        common += theirs.count(c);
    std::printf("  agreement %-24s %7zu triangles: ours %zu cells, CGAL %zu cells in %zu pairs, "
                "common %zu; CGAL pairs we do not report by shared points:",
                name.c_str(), mesh.triangles.size(), ours.size(), theirs.size(), pairs.size(),
                common);
    if (missedByShared.empty())
        std::printf(" none");
    for (const auto& [shared, count] : missedByShared)
        std::printf(" %d:%d", shared, count);
    std::printf("\n");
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
