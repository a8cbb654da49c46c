// Splitting scans into objects and importing a 1M- and an 8M-triangle scan.
// Usage: bench_import [arch.stl] [--write-8m scan.stl]
//  split_speedup_vs_vtk: VTK's connectivity filter extracting one region per
//  update (every region, as a region-by-region import does) against our
//  one-pass split, on the same cleaned triangles: a real arch of separate
//  teeth, and a 1M-triangle scan with 2,000 small specks.
//  import_1m_seconds: a 1M-triangle binary STL read, split, joined as the
//  upper model, tested and saved as a series of an empty patient directory.
//  import_8m_seconds: an 8M-triangle scan of about 12 objects (the real arch
//  subdivided, or generated when it is absent) from the file to the data of
//  the "Import Series" dialog: read, split, and the join of its labelled
//  objects that "Import to series..." makes. import_8m_peak_mb: the most
//  memory the import held on the way (the save included). Beside them the
//  time per triangle of the 8M scan against the same arch subdivided to 1M
//  and against the 1M sphere, for the steps they share.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkSmartPointer.h>

#include "BenchMeshes.h"
#include "general/ProgressCallback.h"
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

// The peak of resident memory is counted afresh from here (Linux).
void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakMegabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// Binary STL written triangle by triangle, the count filled in at the end.
class StlStream {
public:
    explicit StlStream(const std::string& path) : out_(path, std::ios::binary)
    {
        char header[80] = "vld bench scan";
        out_.write(header, 80);
        const std::uint32_t zero = 0;
        out_.write(reinterpret_cast<const char*>(&zero), 4);
    }
    void Add(const float* a, const float* b, const float* c)
    {
        float values[12] = {0, 0, 0};
        std::memcpy(values + 3, a, 12);
        std::memcpy(values + 6, b, 12);
        std::memcpy(values + 9, c, 12);
        out_.write(reinterpret_cast<const char*>(values), sizeof values);
        const std::uint16_t attribute = 0;
        out_.write(reinterpret_cast<const char*>(&attribute), 2);
        ++count_;
    }
    long long Finish()
    {
        out_.seekp(80);
        const auto count = static_cast<std::uint32_t>(count_);
        out_.write(reinterpret_cast<const char*>(&count), 4);
        out_.close();
        return count_;
    }

private:
    std::ofstream out_;
    long long count_ = 0;
};

// The real arch with each triangle cut into a k x k grid of triangles and
// cuts of those cut again at their centres: k = 10 and 4 cuts give 108
// triangles for one, about 8.2M for the arch's 76k; k = 3 and 2 cuts about
// 1M. Points on a shared edge are computed from the edge's
// ends in one order, so neighbours meet at exactly the same coordinates and
// every tooth stays one object.
long long WriteSubdividedArch(const std::string& arch, const std::string& path, int k = 10, int cuts = 4)
{
    auto reader = vtkSmartPointer<vtkSTLReader>::New();
    reader->SetFileName(arch.c_str());
    reader->MergingOn();
    reader->Update();
    vtkPolyData* mesh = reader->GetOutput();
    auto edgePoint = [mesh, k](vtkIdType u, vtkIdType v, int m, float* out) {
        if (u > v) {
            std::swap(u, v);
            m = k - m;
        }
        double pu[3], pv[3];
        mesh->GetPoint(u, pu);
        mesh->GetPoint(v, pv);
        for (int d = 0; d < 3; ++d)
            out[d] = m == 0 ? static_cast<float>(pu[d])
                     : m == k ? static_cast<float>(pv[d])
                              : static_cast<float>(pu[d] + (pv[d] - pu[d]) * m / k);
    };
    StlStream stl(path);
    std::vector<float> grid(3 * (k + 1) * (k + 1));
    auto at = [&grid, k](int i, int j) { return grid.data() + 3 * (i * (k + 1) + j); };
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    vtkCellArray* polys = mesh->GetPolys();
    for (vtkIdType cell = 0; cell < polys->GetNumberOfCells(); ++cell) {
        polys->GetCellAtId(cell, n, ids);
        if (n != 3)
            continue;
        const vtkIdType a = ids[0], b = ids[1], c = ids[2];
        double pa[3], pb[3], pc[3];
        mesh->GetPoint(a, pa);
        mesh->GetPoint(b, pb);
        mesh->GetPoint(c, pc);
        for (int i = 0; i <= k; ++i)
            for (int j = 0; i + j <= k; ++j) {
                if (j == 0)
                    edgePoint(a, b, i, at(i, j));
                else if (i == 0)
                    edgePoint(a, c, j, at(i, j));
                else if (i + j == k)
                    edgePoint(b, c, j, at(i, j));
                else
                    for (int d = 0; d < 3; ++d)
                        at(i, j)[d] =
                            static_cast<float>(pa[d] + (pb[d] - pa[d]) * i / k + (pc[d] - pa[d]) * j / k);
            }
        int centreCuts = cuts;
        for (int i = 0; i < k; ++i)
            for (int j = 0; i + j < k; ++j) {
                const float* p = at(i, j);
                const float* q = at(i + 1, j);
                const float* r = at(i, j + 1);
                if (centreCuts > 0) {
                    --centreCuts;
                    float centre[3];
                    for (int d = 0; d < 3; ++d)
                        centre[d] = (p[d] + q[d] + r[d]) / 3.0f;
                    stl.Add(p, q, centre);
                    stl.Add(q, r, centre);
                    stl.Add(r, p, centre);
                } else {
                    stl.Add(p, q, r);
                }
                if (i + j < k - 1)
                    stl.Add(q, at(i + 1, j + 1), r);
            }
    }
    return stl.Finish();
}

// Without the real arch: twelve closed spheres of about 680k triangles each.
long long WriteGeneratedScan(const std::string& path)
{
    StlStream stl(path);
    for (int s = 0; s < 12; ++s) {
        const TriangleMesh sphere = NoisySphere(184, 4, {10.0 * s, 0, 0}, 0.0, 1);
        for (const auto& t : sphere.triangles) {
            float p[3][3];
            for (int v = 0; v < 3; ++v)
                for (int d = 0; d < 3; ++d)
                    p[v][d] = static_cast<float>(sphere.xyz[3 * t[v] + d]);
            stl.Add(p[0], p[1], p[2]);
        }
    }
    return stl.Finish();
}

// The longest time between two progress reports (while none comes, the
// progress window can neither paint nor take a click on Cancel).
class SilenceWatch : public zelutil::ProgressCallback {
public:
    bool Report(double, bool cancelable) override { return Note(cancelable); }
    bool Restart(double, bool cancelable) override { return Note(cancelable); }
    double Longest() const { return std::max(longest_, Since(last_)); }
    int reports = 0;
    int cancellable = 0;

private:
    using Clock = std::chrono::steady_clock;
    static double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
    bool Note(bool cancelable)
    {
        longest_ = std::max(longest_, Since(last_));
        last_ = Clock::now();
        ++reports;
        cancellable += cancelable ? 1 : 0;
        return false;
    }
    Clock::time_point last_ = Clock::now();
    double longest_ = 0;
};

struct ImportTimes {
    double read = 0;  // read and split
    double label = 0; // a tooth type given to the first object (groups the file)
    double join = 0;  // the objects of the group joined, as "Import to series..." does
    double roles = 0; // the role dialog's join of the upper rows
    double save = 0;  // reoriented, tested and saved (Ignore at the integrity question)
    double joinSilence = 0; // the longest stretch of the join without a progress report
    int joinReports = 0;
    long long triangles = 0;
    int objects = 0;
    bool saved = false;
};

// The import of one STL as a person makes it: every object checked and, when
// grouped, one of them labelled, so that the file's objects go on as one model.
ImportTimes TimeImport(const std::string& stl, const std::string& patient, bool grouped)
{
    ImportTimes times;
    std::filesystem::create_directories(patient);
    SaveImportedSeriesData data;
    {
        ImportObjectList list;
        times.read = Seconds([&] { list.AddNewRows(ReadModelFileRows({stl}, nullptr)); });
        times.objects = static_cast<int>(list.Entries.size());
        for (const ImportListEntry& row : list.Entries)
            times.triangles += row.Mesh->GetNumberOfPolys();
        if (grouped && !list.Entries.empty())
            times.label = Seconds([&] {
                list.ChooseSegment(0, FirstToothItem + FirstToothSegment);
                list.SetChecked(0, true);
            });
        else
            for (int row = 0; row < times.objects; ++row)
                list.SetChecked(row, true);
        ImportModels models;
        if (grouped) {
            SilenceWatch watch;
            times.join = Seconds([&] { models = list.BuildImportModels(&watch); });
            times.joinSilence = watch.Longest();
            times.joinReports = watch.cancellable;
        }
        else
            models = list.BuildImportModels();
        times.roles = Seconds([&] {
            std::vector<RoleListEntry> roles(models.Models.size());
            for (std::size_t i = 0; i < roles.size(); ++i) {
                roles[i].Name = models.Models[i].first;
                roles[i].Mesh = models.Models[i].second;
                roles[i].Role = ImportObjectUpper;
            }
            data.Meshes = BuildRoleMeshes(roles);
        });
    }
    times.save = Seconds([&] {
        data.PatientDirectory = patient;
        data.Series = SeriesInfo("Bench", platform::EncodeDate(2024, 1, 2));
        data.AskIntegrity = [](const std::string&) { return int(IntegrityIgnore); };
        SaveImportedSeriesTask(nullptr, &data);
        times.saved = data.Success;
    });
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string arch = argc > 1 ? argv[1] : "../shared/testdata/real/sjtu-dental/case45_upper.stl";
    // "bench_import ARCH --write-8m FILE" only writes the 8M scan, for a look by hand.
    if (argc > 3 && std::string(argv[2]) == "--write-8m") {
        const long long written = std::filesystem::exists(arch) ? WriteSubdividedArch(arch, argv[3])
                                                                : WriteGeneratedScan(argv[3]);
        std::printf("%lld triangles written to %s\n", written, argv[3]);
        return 0;
    }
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
    std::filesystem::create_directories(work);
    const std::string stl = (work / "scan.stl").string();
    importtest::WriteBinaryStl(stl, scan);

    ResetPeakMemory();
    const ImportTimes small = TimeImport(stl, (work / "patient-1m").string(), false);
    const double smallPeak = PeakMegabytes();
    std::printf("import: %lld triangles read from STL, saved=%d; read and split %.2f s, join %.2f s, test and "
                "save %.2f s\n",
                small.triangles, small.saved ? 1 : 0, small.read, small.roles, small.save);
    std::printf("import_1m_seconds=%.2f\n", small.read + small.roles + small.save);
    std::printf("import_1m_peak_mb=%.0f\n", smallPeak);
    std::filesystem::remove(stl);

    // The large scan: its data, made here, is freed before the import starts.
    const std::string big = (work / "scan8m.stl").string();
    const bool fromArch = std::filesystem::exists(arch);
    const long long written = fromArch ? WriteSubdividedArch(arch, big) : WriteGeneratedScan(big);
    std::printf("8M scan: %lld triangles (%s), %.0f MB of STL\n", written,
                fromArch ? "the real arch subdivided" : "generated", std::filesystem::file_size(big) / 1048576.0);
    ResetPeakMemory();
    const ImportTimes large = TimeImport(big, (work / "patient-8m").string(), true);
    const double largePeak = PeakMegabytes();
    std::printf("import 8M: %lld triangles, %d objects, saved=%d; read and split %.2f s, labelling %.2f s, "
                "join for \"Import Series\" %.2f s, role join %.2f s, test and save %.2f s\n",
                large.triangles, large.objects, large.saved ? 1 : 0, large.read, large.label, large.join,
                large.roles, large.save);
    std::printf("import_8m_seconds=%.2f\n", large.read + large.join);
    std::printf("import_8m_join_longest_silence_seconds=%.2f (%d cancellable reports)\n", large.joinSilence,
                large.joinReports);
    std::printf("import_8m_peak_mb=%.0f\n", largePeak);
    std::filesystem::remove(big);
    // Seconds per triangle of the 8M scan over those of a 1M scan, for the
    // steps both take: against the same arch at 1M (the same steps, the join
    // included) and against the 1M sphere above (read, split, role join, test
    // and save; the integrity test takes longer per triangle on a real arch,
    // whose teeth touch, than on a clean sphere).
    const auto perTriangle = [](const ImportTimes& t, bool withJoin) {
        return (t.read + (withJoin ? t.join : 0) + t.roles + t.save) / t.triangles;
    };
    bool allSaved = small.saved && large.saved;
    if (fromArch) {
        const std::string arch1m = (work / "arch1m.stl").string();
        WriteSubdividedArch(arch, arch1m, 3, 2);
        const ImportTimes same = TimeImport(arch1m, (work / "patient-arch-1m").string(), true);
        allSaved = allSaved && same.saved;
        std::printf("import 1M arch: %lld triangles, %d objects; read and split %.2f s, join %.2f s, test and save "
                    "%.2f s\n",
                    same.triangles, same.objects, same.read, same.join, same.save);
        std::printf("import_8m_time_per_triangle_vs_1m=%.2f (the same arch at 1M)\n",
                    perTriangle(large, true) / perTriangle(same, true));
    }
    std::printf("import_8m_time_per_triangle_vs_1m_sphere=%.2f\n",
                perTriangle(large, false) / perTriangle(small, false));
    std::printf("import_8m_read_split_per_triangle_vs_1m_sphere=%.2f\n",
                (large.read / large.triangles) / (small.read / small.triangles));
    std::filesystem::remove_all(work);
    const bool saved = allSaved;
    return saved ? 0 : 1;
}
