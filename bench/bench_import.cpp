// Splitting scans into objects and importing a 1M-triangle scan.
//  split_speedup_vs_vtk: VTK's connectivity filter extracting one region per
//  update (every region, as a region-by-region import does) against our
//  one-pass split, on the same cleaned triangles: a real arch of separate
//  teeth, and a 1M-triangle scan with 2,000 small specks.
//  import_1m_seconds: a 1M-triangle binary STL read, split, joined as the
//  upper model, tested and saved as a series of an empty patient directory.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkSmartPointer.h>

#include "BenchMeshes.h"
#include "modelimport/ImportObjectList.h"
#include "modelimport/ModelFileReading.h"
#include "modelimport/ModelFileRows.h"
#include "modelimport/RoleAssignment.h"
#include "modelimport/SaveImportedSeries.h"
#include "modelimport/tests/ImportTestSupport.h"
#include "platform/DateTime.h"

namespace {

double Seconds(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Region-by-region extraction; stops after budget seconds and then
// extrapolates from the updates done (each update walks the whole mesh).
double VtkRegionByRegion(vtkPolyData* triangles, double budget, int& kept, bool& extrapolated)
{
    const auto t0 = std::chrono::steady_clock::now();
    auto elapsed = [t0] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
    std::vector<vtkSmartPointer<vtkPolyData>> regions;
    int done = 0;
    const int count = importtest::ExtractRegionsOneByOne(triangles, regions, [&] {
        if (done > 0 && elapsed() > budget)
            return false;
        ++done;
        return true;
    });
    kept = static_cast<int>(regions.size());
    extrapolated = done < count;
    return extrapolated ? elapsed() * count / done : elapsed();
}

void SplitComparison(const char* what, vtkPolyData* mesh)
{
    const vtkSmartPointer<vtkPolyData> triangles = CleanSurfaceTriangles(mesh);
    size_t ours = 0;
    const double oursSeconds = Seconds([&] { ours = ExtractConnectedRegions(triangles, MaximumSpeckCells + 1).size(); });
    int theirs = 0;
    bool extrapolated = false;
    const double vtkSeconds = VtkRegionByRegion(triangles, 30.0, theirs, extrapolated);
    std::printf("%s: %lld triangles, objects ours=%zu vtk=%d%s, ours %.4f s, vtk %.3f s%s\n", what,
                static_cast<long long>(triangles->GetNumberOfCells()), ours, theirs,
                extrapolated ? " (of the regions done)" : "", oursSeconds, vtkSeconds,
                extrapolated ? " (extrapolated from the first regions)" : "");
    std::printf("split_speedup_vs_vtk=%.1f (%s)\n", vtkSeconds / oursSeconds, what);
}

// The mesh with 2,000 specks of 10 triangles each around it.
vtkSmartPointer<vtkPolyData> WithSpecks(vtkPolyData* mesh, int specks)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->DeepCopy(mesh->GetPoints());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->DeepCopy(mesh->GetPolys());
    std::mt19937 random(7);
    std::uniform_real_distribution<double> angle(0, 2 * M_PI), height(-1, 1);
    for (int s = 0; s < specks; ++s) {
        const double a = angle(random), z = height(random), r = 80 * std::sqrt(1 - z * z);
        const double x0 = r * std::cos(a), y0 = r * std::sin(a), z0 = 80 * z;
        const vtkIdType base = points->GetNumberOfPoints();
        for (int i = 0; i < 7; ++i) {
            points->InsertNextPoint(x0 + 0.1 * i, y0, z0);
            points->InsertNextPoint(x0 + 0.1 * i, y0 + 0.1, z0);
        }
        for (int t = 0; t < 10; ++t) {
            const vtkIdType i = t / 2, a0 = base + 2 * i, b = a0 + 1, c = a0 + 2, d = a0 + 3;
            const vtkIdType tri[2][3] = {{a0, c, b}, {b, c, d}};
            polys->InsertNextCell(3, tri[t % 2]);
        }
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(points);
    result->SetPolys(polys);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string arch = argc > 1 ? argv[1] : "../shared/testdata/real/sjtu-dental/case45_upper.stl";
    if (std::filesystem::exists(arch)) {
        auto reader = vtkSmartPointer<vtkSTLReader>::New();
        reader->SetFileName(arch.c_str());
        reader->MergingOn();
        reader->Update();
        SplitComparison("real arch", reader->GetOutput());
    } else {
        std::printf("real arch %s absent\n", arch.c_str());
    }

    // A closed sphere of about 1M triangles (20 * 224^2).
    const vtkSmartPointer<vtkPolyData> sphere = ToPolyData(NoisySphere(224, 50, {0, 0, 0}, 0.0, 1));
    const vtkSmartPointer<vtkPolyData> scan = WithSpecks(sphere, 2000);
    SplitComparison("1M scan with 2000 specks", scan);

    const std::filesystem::path work = std::filesystem::temp_directory_path() / "vld-bench-import";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work / "patient");
    const std::string stl = (work / "scan.stl").string();
    importtest::WriteBinaryStl(stl, scan);

    bool saved = false;
    double readSeconds = 0, joinSeconds = 0, saveSeconds = 0;
    SaveImportedSeriesData data;
    readSeconds = Seconds([&] {
        ImportObjectList list;
        list.AddNewRows(ReadModelFileRows({stl}, nullptr));
        joinSeconds = Seconds([&] {
            const ImportModels models = list.BuildImportModels();
            std::vector<RoleListEntry> roles(models.Models.size());
            for (std::size_t i = 0; i < roles.size(); ++i) {
                roles[i].Name = models.Models[i].first;
                roles[i].Mesh = models.Models[i].second;
                roles[i].Role = ImportObjectUpper;
            }
            data.Meshes = BuildRoleMeshes(roles);
        });
    });
    readSeconds -= joinSeconds;
    saveSeconds = Seconds([&] {
        data.PatientDirectory = (work / "patient").string();
        data.Series = SeriesInfo("Bench", platform::EncodeDate(2024, 1, 2));
        data.AskIntegrity = [](const std::string&) { return int(IntegrityIgnore); };
        SaveImportedSeriesTask(nullptr, &data);
        saved = data.Success;
    });
    std::printf("import: %lld triangles read from STL, saved=%d; read and split %.2f s, join %.2f s, test and "
                "save %.2f s\n",
                static_cast<long long>(scan->GetNumberOfPolys()), saved ? 1 : 0, readSeconds, joinSeconds,
                saveSeconds);
    std::printf("import_1m_seconds=%.2f\n", readSeconds + joinSeconds + saveSeconds);
    std::filesystem::remove_all(work);
    return saved ? 0 : 1;
}
