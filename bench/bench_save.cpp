// Saving a large scan as a new series, as the role dialog's save task does,
// and how long the progress window goes without a report (while no report
// comes, the window cannot paint or take a click).
//  save_seconds: the whole task on a closed sphere of about 8M triangles
//  (reoriented, tested, written).
//  save_longest_silence_seconds: the longest stretch without a report, with
//  the bar fractions at its two ends.
// Usage: bench_save [scale]   (scale of the triangle count, default 1)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <vtkPolyData.h>

#include "BenchMeshes.h"
#include "general/ProgressCallback.h"
#include "modelimport/SaveImportedSeries.h"
#include "platform/DateTime.h"

namespace {

using Clock = std::chrono::steady_clock;

// Notes the longest time between two reports, and prints every stretch
// without a report longer than a quarter of a second.
class SilenceWatch : public zelutil::ProgressCallback {
public:
    bool Report(double f, bool cancelable) override { return Note(f, cancelable); }
    bool Restart(double f, bool cancelable) override { return Note(f, cancelable); }

    double longest = 0;
    double from = 0, to = 0; // the fractions around the longest silence
    int reports = 0;

private:
    bool Note(double f, bool cancelable)
    {
        const Clock::time_point now = Clock::now();
        const double gap = std::chrono::duration<double>(now - last_).count();
        if (gap > 0.25)
            std::printf("  silence %.2f s, bar %.3f to %.3f (%s)\n", gap, lastFraction_, f,
                        cancelable ? "cancellable" : "cannot be cancelled");
        if (gap > longest) {
            longest = gap;
            from = lastFraction_;
            to = f;
        }
        last_ = now;
        lastFraction_ = f;
        ++reports;
        return false;
    }
    Clock::time_point last_ = Clock::now();
    double lastFraction_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    if (!(scale > 0)) {
        std::fprintf(stderr, "usage: bench_save [scale > 0]\n");
        return 2;
    }
    // 20 f^2 triangles: f = 633 gives about 8M.
    const int f = std::max(1, static_cast<int>(std::lround(633 * std::sqrt(scale))));
    const vtkSmartPointer<vtkPolyData> sphere = ToPolyData(NoisySphere(f, 50, {0, 0, 0}, 0.0, 1));

    const std::filesystem::path work = std::filesystem::temp_directory_path() / "vld-bench-save";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work / "patient");
    SaveImportedSeriesData data;
    data.PatientDirectory = (work / "patient").string();
    data.Series = SeriesInfo("Bench", platform::EncodeDate(2024, 1, 2));
    data.Meshes[Lower].Mesh = sphere;
    data.Meshes[Lower].Mode = 4;
    data.AskIntegrity = [](const std::string&) { return int(IntegrityIgnore); };

    SilenceWatch watch;
    const Clock::time_point start = Clock::now();
    SaveImportedSeriesTask(&watch, &data);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::printf("save: %lld triangles, saved=%d, %d reports\n", static_cast<long long>(sphere->GetNumberOfPolys()),
                data.Success ? 1 : 0, watch.reports);
    std::printf("save_seconds=%.2f\n", seconds);
    std::printf("save_longest_silence_seconds=%.2f (bar %.3f to %.3f)\n", watch.longest, watch.from, watch.to);
    std::filesystem::remove_all(work);
    return data.Success ? 0 : 1;
}
