// Binary PLY read and write speed of our reader and writer against VTK's,
// on a 1M-triangle mesh, and the memory our reader needs beyond its output.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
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

double BestSeconds(int runs, const std::function<void()>& f)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = s < best ? s : best;
    }
    return best;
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

int main()
{
    const int runs = 3;
    char dirTemplate[] = "/tmp/bench_ply_XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    const std::string ours = dir + "/ours.ply", theirs = dir + "/vtk.ply";

    auto mesh = MakeMesh(500, 1000);
    std::printf("mesh: %lld points, %lld triangles, %lu KiB in memory\n",
                static_cast<long long>(mesh->GetNumberOfPoints()), static_cast<long long>(mesh->GetNumberOfPolys()),
                mesh->GetActualMemorySize());

    double writeOurs = BestSeconds(runs, [&] {
        vtkNew<vtkPLYWriterD> w;
        w->SetInputData(mesh);
        w->SetFileName(ours.c_str());
        w->Write();
    });
    double writeVtk = BestSeconds(runs, [&] {
        vtkNew<vtkPLYWriter> w;
        w->SetInputData(mesh);
        w->SetFileName(theirs.c_str());
        w->SetFileTypeToBinary();
        w->SetDataByteOrderToLittleEndian();
        w->Write();
    });
    const long bytes = FileBytes(ours);
    std::printf("write ours %.4f s (%.0f MB/s), vtkPLYWriter %.4f s, file %ld bytes (VTK's %ld)\n", writeOurs,
                bytes / writeOurs / 1e6, writeVtk, bytes, FileBytes(theirs));

    unsigned long outputKB = 0;
    double readOurs = BestSeconds(runs, [&] {
        vtkNew<vtkPLYReaderD> r;
        r->SetFileName(ours.c_str());
        r->Update();
        outputKB = r->GetOutput()->GetActualMemorySize();
        if (r->GetOutput()->GetNumberOfPolys() != mesh->GetNumberOfPolys())
            std::printf("ours read a wrong number of faces\n");
    });
    double readVtk = BestSeconds(runs, [&] {
        vtkNew<vtkPLYReader> r;
        r->SetFileName(ours.c_str());
        r->Update();
        if (r->GetOutput()->GetNumberOfPolys() != mesh->GetNumberOfPolys())
            std::printf("vtkPLYReader read a wrong number of faces\n");
    });
    std::printf("read ours %.4f s (%.0f MB/s), vtkPLYReader %.4f s\n", readOurs, bytes / readOurs / 1e6, readVtk);

    // Peak growth of the resident set during one read, against the size of
    // what it produces (the peak counter is reset first where Linux allows).
    mesh = nullptr;
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    const long before = StatusKB("VmRSS:");
    {
        vtkNew<vtkPLYReaderD> r;
        r->SetFileName(ours.c_str());
        r->Update();
        const long peak = StatusKB("VmHWM:");
        std::printf("read memory: peak growth %ld KiB for an output of %lu KiB (%.2fx)\n", peak - before,
                    outputKB, outputKB ? double(peak - before) / outputKB : 0.0);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("process peak (ru_maxrss) %ld KiB, mesh in memory %lu KiB\n", usage.ru_maxrss, outputKB);

    std::printf("read speedup %.1fx (goal 10x), write speedup %.1fx (goal 5x)\n", readVtk / readOurs,
                writeVtk / writeOurs);
    std::printf("ply_read_speedup_vs_vtk=%.2f ply_write_speedup_vs_vtk=%.2f\n", readVtk / readOurs,
                writeVtk / writeOurs);
    if (!std::getenv("BENCH_KEEP")) std::remove(ours.c_str());
    std::remove(theirs.c_str());
    rmdir(dir.c_str());
    return 0;
}
