// Binary PLY read and write speed of our reader and writer against VTK's,
// on a 1M-triangle mesh, and the memory our reader needs beyond its output.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <functional>
#include <utility>
#include <string>

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPLYReader.h>
#include <vtkPLYWriter.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "vtkPLYReaderD.h"
#include "vtkPLYWriterD.h"

namespace {

// A rows x cols grid of quads, two triangles each: what both writers write
// the same way (VTK's writes no normals).
vtkSmartPointer<vtkPolyData> MakeMesh(int rows, int cols)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    points->SetDataTypeToFloat();
    const int w = cols + 1;
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            points->InsertNextPoint(c * 0.1, r * 0.1, 0.01 * ((r * 7 + c * 3) % 11));
        }
    vtkNew<vtkCellArray> polys;
    polys->AllocateExact(2 * rows * cols, 6 * rows * cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            vtkIdType a = r * w + c, b = a + 1, d = a + w, e = d + 1;
            vtkIdType t1[3] = {a, b, e}, t2[3] = {a, e, d};
            polys->InsertNextCell(3, t1);
            polys->InsertNextCell(3, t2);
        }
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

double Seconds(const std::function<void()>& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best times of two contenders, run in turns so that a busy machine slows
// both alike; the best of several runs is the least disturbed one. Before
// each turn (and outside its time) prepare() sets the same scene for both.
std::pair<double, double> BestOfTurns(int runs, const std::function<void()>& ours, const std::function<void()>& theirs,
                                      const std::function<void()>& prepare = [] {})
{
    double a = 1e30, b = 1e30;
    for (int i = 0; i < runs; ++i) {
        prepare();
        a = std::min(a, Seconds(ours));
        b = std::min(b, Seconds(theirs));
    }
    return {a, b};
}

// Reads the whole file once, so that every timed read finds it in the page cache.
void Warm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    static char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
    }
}

long StatusKB(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::string(key).size());
    return -1;
}

long FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return static_cast<long>(in.tellg());
}

} // namespace

// Child mode: reads one file and prints how far its resident set grew.
int ReadMemory(const char* file)
{
    vtkNew<vtkPLYReaderD> reader;
    reader->SetFileName(file);
    const long before = StatusKB("VmRSS:");
    reader->Update();
    const long peak = StatusKB("VmHWM:");
    const unsigned long output = reader->GetOutput()->GetActualMemorySize();
    std::printf("read memory: peak growth %ld KiB for a mesh of %lu KiB in memory (%.2fx)\n", peak - before, output,
                output ? double(peak - before) / output : 0.0);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--read-memory")
        return ReadMemory(argv[2]);
    const int runs = 9;
    char dirTemplate[] = "/tmp/bench_ply_XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    const std::string ours = dir + "/ours.ply", theirs = dir + "/vtk.ply";

    auto mesh = MakeMesh(500, 1000);
    std::printf("mesh: %lld points, %lld triangles, %lu KiB in memory\n",
                static_cast<long long>(mesh->GetNumberOfPoints()), static_cast<long long>(mesh->GetNumberOfPolys()),
                mesh->GetActualMemorySize());

    auto [writeOurs, writeVtk] = BestOfTurns(runs, [&] {
        vtkNew<vtkPLYWriterD> w;
        w->SetInputData(mesh);
        w->SetFileName(ours.c_str());
        w->Write();
    }, [&] {
        vtkNew<vtkPLYWriter> w;
        w->SetInputData(mesh);
        w->SetFileName(theirs.c_str());
        w->SetFileTypeToBinary();
        w->SetDataByteOrderToLittleEndian();
        w->Write();
    }, [&] {
        // Each writer makes a new file in the same folder: neither replaces
        // or truncates an earlier one, whose pages the system would free.
        std::remove(ours.c_str());
        std::remove(theirs.c_str());
    });
    const long bytes = FileBytes(ours);
    std::printf("write ours %.4f s (%.0f MB/s), vtkPLYWriter %.4f s, file %ld bytes (VTK's %ld)\n", writeOurs,
                bytes / writeOurs / 1e6, writeVtk, bytes, FileBytes(theirs));

    unsigned long outputKB = 0;
    Warm(ours);
    auto [readOurs, readVtk] = BestOfTurns(runs, [&] {
        vtkNew<vtkPLYReaderD> r;
        r->SetFileName(ours.c_str());
        r->Update();
        outputKB = r->GetOutput()->GetActualMemorySize();
        if (r->GetOutput()->GetNumberOfPolys() != mesh->GetNumberOfPolys())
            std::printf("ours read a wrong number of faces\n");
    }, [&] {
        vtkNew<vtkPLYReader> r;
        r->SetFileName(ours.c_str());
        r->Update();
        if (r->GetOutput()->GetNumberOfPolys() != mesh->GetNumberOfPolys())
            std::printf("vtkPLYReader read a wrong number of faces\n");
    });
    std::printf("read ours %.4f s (%.0f MB/s), vtkPLYReader %.4f s\n", readOurs, bytes / readOurs / 1e6, readVtk);

    // Peak growth of the resident set during one read, against the size of
    // what it produces: measured in a fresh process, whose peak is its own.
    {
        char self[4096] = "";
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        self[n > 0 ? n : 0] = '\0';
        const std::string command = std::string(self) + " --read-memory " + ours;
        std::fflush(stdout);
        if (FILE* child = popen(command.c_str(), "r")) {
            char line[256] = "";
            if (fgets(line, sizeof line, child))
                std::printf("%s", line);
            pclose(child);
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("this process's peak (ru_maxrss, with VTK's reader and writer) %ld KiB, mesh in memory %lu KiB\n",
                usage.ru_maxrss, outputKB);

    std::printf("read speedup %.1fx (goal 10x), write speedup %.1fx (goal 5x)\n", readVtk / readOurs,
                writeVtk / writeOurs);
    std::printf("ply_read_speedup_vs_vtk=%.2f ply_write_speedup_vs_vtk=%.2f\n", readVtk / readOurs,
                writeVtk / writeOurs);
    if (!std::getenv("BENCH_KEEP")) std::remove(ours.c_str());
    std::remove(theirs.c_str());
    rmdir(dir.c_str());
    return 0;
}
