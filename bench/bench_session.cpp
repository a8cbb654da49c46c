// From the series files on disk to the first frame of the 3D view: the
// session's load of an upper and a lower model of 500k triangles, each with a
// 2048 x 2048 texture, against a plain VTK program that reads the same files
// with VTK's PLY reader, computes normals and renders them textured in one
// window. Each contender runs in a process of its own (so that its peak
// memory is its own), in turns, best of three. Needs a display (xvfb-run).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>
#include <QWidget>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkImageData.h>
#include <vtkJPEGReader.h>
#include <vtkNew.h>
#include <vtkPLYReader.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkTextureMapToSphere.h>
#include <vtkTexture.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include "session3d/Child3D1.h"
#include "session3d/PatData.h"
#include "session3d/SeriesData.h"
#include "session3d/SessionMainWindow.h"
#include "common/vtkZELFactory.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/SeriesSave.h"
#include "platform/WorkDirectories.h"

namespace {

const platform::TDateTime kDay = platform::EncodeDate(2021, 5, 24);
constexpr int kWidth = 1000, kHeight = 700;

double PhaseStart = 0;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long PeakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long CurrentKilobytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// An arch-sized ellipsoid of about 500k triangles with texture coordinates.
vtkSmartPointer<vtkPolyData> MakeJaw(double y)
{
    vtkNew<vtkSphereSource> sphere;
    sphere->SetThetaResolution(501);
    sphere->SetPhiResolution(501);
    sphere->SetRadius(1.0);
    vtkNew<vtkTextureMapToSphere> map;
    map->SetInputConnection(sphere->GetOutputPort());
    map->PreventSeamOff();
    vtkNew<vtkTransform> transform;
    transform->Translate(0, y, 0);
    transform->Scale(30, 10, 25);
    vtkNew<vtkTransformPolyDataFilter> place;
    place->SetTransform(transform);
    place->SetInputConnection(map->GetOutputPort());
    place->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(place->GetOutput());
    mesh->GetPointData()->SetNormals(nullptr);
    mesh->GetPointData()->GetTCoords()->SetName("TCoords");
    return mesh;
}

vtkSmartPointer<vtkImageData> MakeTexture(int seed)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(2048, 2048, 1);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    auto* p = static_cast<unsigned char*>(image->GetScalarPointer());
    for (int y = 0; y < 2048; ++y)
        for (int x = 0; x < 2048; ++x, p += 3) {
            p[0] = static_cast<unsigned char>(180 + ((x / 64 + y / 64 + seed) % 2) * 60);
            p[1] = static_cast<unsigned char>(150 + (x * 7 + y * 3) % 50);
            p[2] = static_cast<unsigned char>(140 + seed * 20);
        }
    return image;
}

void WriteSeries(const std::string& directory)
{
    NewMeshMap meshes;
    meshes[Upper].Mesh = MakeJaw(12);
    meshes[Upper].Texture = MakeTexture(0);
    meshes[Lower].Mesh = MakeJaw(-12);
    meshes[Lower].Texture = MakeTexture(1);
    MeshCheckMode mode = MeshCheckSkip;
    SaveNewSeries(directory, SeriesInfo { "", kDay }, &meshes, &mode, nullptr);
}

// The main window's part that the session reads.
class BenchWindow : public QWidget, public SessionMainWindowInterface {
public:
    TPatData* CurrentPatData() const override { return Session; }
    QWidget* ViewArea() const override { return const_cast<BenchWindow*>(this); }
    bool ShowPostMaxChecked() const override { return false; }
    bool ShowPostManChecked() const override { return false; }
    bool ShowGenioplastyChecked() const override { return false; }
    bool ShowXRayFlat() const override { return true; }
    bool ShowDistanceChecked() const override { return false; }
    TPatData* Session = nullptr;
};

int RunOurs(const std::string& directory)
{
    int argc = 1;
    char name[] = "bench_session";
    char* argv[] = { name, nullptr };
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication app(argc, argv);
    RegisterZELFactory();
    BenchWindow window;
    window.resize(kWidth, kHeight);
    SessionMainWindow = &window;
    ViewAreaRect = QRect(0, 0, kWidth, kHeight);
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents();
    const long before = CurrentKilobytes();

    const double t0 = Now();
    PhaseStart = t0;
    window.Session = new TPatData(&window, directory, 1.0);
    if (std::getenv("VLD_BENCH_PHASES")) {
        window.Session->LoadSeriesModels(window.Session->CurrentSeries(), nullptr);
        const double t1 = Now();
        window.Session->SetViewLayout(DefaultViews);
        std::fprintf(stderr, "phases: models %.3f s, layout %.3f s; 3D view %p\n", t1 - t0, Now() - t1,
                     static_cast<void*>(window.Session->View(View3D)->RenderWindow()));
    } else {
        window.Session->LoadCurrentSeries(nullptr);
    }
    TChild3D1* view = window.Session->View(View3D);
    // The 3D view's frame is done when its render has ended and the renderer
    // has finished drawing; the window shows it once the occlusal views have
    // drawn theirs in the same paint.
    struct FrameClock {
        vtkRenderWindow* Window;
        double Start;
        double Seconds = -1;
    } clock { view->RenderWindow(), t0 };
    vtkNew<vtkCallbackCommand> onFrame;
    onFrame->SetClientData(&clock);
    onFrame->SetCallback([](vtkObject*, unsigned long, void* data, void*) {
        auto* c = static_cast<FrameClock*>(data);
        if (c->Seconds >= 0)
            return;
        c->Window->WaitForCompletion();
        c->Seconds = Now() - c->Start;
    });
    view->RenderWindow()->AddObserver(vtkCommand::EndEvent, onFrame);
    // With VLD_BENCH_PHASES: when each view starts and ends its renders.
    auto onRender = [](vtkObject*, unsigned long event, void* data, void*) {
        std::fprintf(stderr, "  %.3f s: view %ld render %s\n", Now() - PhaseStart, reinterpret_cast<long>(data),
                     event == vtkCommand::StartEvent ? "starts" : "ends");
    };
    if (std::getenv("VLD_BENCH_PHASES")) {
        for (long type = View3D; type <= LowerOcclusalView; ++type) {
            if (TChild3D1* v = window.Session->View(static_cast<int>(type))) {
                vtkNew<vtkCallbackCommand> command;
                command->SetClientData(reinterpret_cast<void*>(type));
                command->SetCallback(onRender);
                v->RenderWindow()->AddObserver(vtkCommand::StartEvent, command);
                v->RenderWindow()->AddObserver(vtkCommand::EndEvent, command);
            }
        }
    }
    view->Invalidate();
    while (clock.Seconds < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = clock.Seconds;
    const double allViews = Now() - t0;

    TSeriesData* series = window.Session->CurrentSeries();
    const long meshKb = series->LoadedMeshes[UpperSlot]->GetActualMemorySize() +
                        series->LoadedMeshes[LowerSlot]->GetActualMemorySize();
    std::printf("seconds=%.4f peak_kb=%ld before_kb=%ld mesh_kb=%ld all_views=%.4f\n", seconds, PeakKilobytes(), before,
                meshKb, allViews);
    std::fflush(stdout);
    delete window.Session;
    window.Session = nullptr;
    SessionMainWindow = nullptr;
    return 0;
}

int RunPlainVtk(const std::string& directory)
{
    const long before = CurrentKilobytes();
    const double t0 = Now();
    vtkNew<vtkRenderer> renderer;
    long meshKb = 0;
    for (ModelType type : { Upper, Lower }) {
        const std::string model = directory + "/" + MakeModelFileName(type, kDay, 0);
        vtkNew<vtkPLYReader> reader;
        reader->SetFileName(model.c_str());
        vtkNew<vtkPolyDataNormals> normals;
        normals->SetInputConnection(reader->GetOutputPort());
        normals->Update();
        meshKb += reader->GetOutput()->GetActualMemorySize();
        vtkNew<vtkJPEGReader> jpeg;
        jpeg->SetFileName(ChangeFileExtension(model, ".jpg").c_str());
        vtkNew<vtkTexture> texture;
        texture->SetInputConnection(jpeg->GetOutputPort());
        texture->InterpolateOn();
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputConnection(normals->GetOutputPort());
        vtkNew<vtkActor> actor;
        actor->SetMapper(mapper);
        actor->SetTexture(texture);
        renderer->AddActor(actor);
    }
    vtkNew<vtkRenderWindow> window;
    window->SetSize(kWidth, kHeight);
    window->AddRenderer(renderer);
    renderer->ResetCamera();
    window->Render();
    window->WaitForCompletion();
    const double seconds = Now() - t0;
    std::printf("seconds=%.4f peak_kb=%ld before_kb=%ld mesh_kb=%ld all_views=%.4f\n", seconds, PeakKilobytes(), before,
                meshKb, seconds);
    std::fflush(stdout);
    return 0;
}

struct Figures {
    double Seconds = 0;
    double AllViews = 0;
    long PeakKb = 0, BeforeKb = 0, MeshKb = 0;
};

bool RunChild(const QString& program, const char* mode, const std::string& directory, Figures& figures)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, { mode, QString::fromStdString(directory) });
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return false;
    const QByteArray out = child.readAllStandardOutput();
    return std::sscanf(out.constData(), "seconds=%lf peak_kb=%ld before_kb=%ld mesh_kb=%ld all_views=%lf",
                       &figures.Seconds, &figures.PeakKb, &figures.BeforeKb, &figures.MeshKb, &figures.AllViews) == 5;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--ours")
        return RunOurs(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--vtk")
        return RunPlainVtk(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--write") { // the series alone, for profiling
        WriteSeries(argv[2]);
        return 0;
    }

    QCoreApplication app(argc, argv);
    char pattern[] = "/tmp/vld-bench-session-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const std::string directory = pattern;
    WriteSeries(directory);

    const QString self = QCoreApplication::applicationFilePath();
    Figures ours, vtk, best_ours, best_vtk;
    best_ours.Seconds = best_vtk.Seconds = 1e30;
    for (int run = 0; run < 3; ++run) {
        if (!RunChild(self, "--ours", directory, ours) || !RunChild(self, "--vtk", directory, vtk)) {
            std::fprintf(stderr, "a contender failed (is there a display?)\n");
            platform::RemoveDirectoryTree(directory);
            return 1;
        }
        std::printf("run %d: ours %.3f s (all three views %.3f s), plain VTK %.3f s\n", run + 1, ours.Seconds,
                    ours.AllViews, vtk.Seconds);
        if (ours.Seconds < best_ours.Seconds)
            best_ours = ours;
        if (vtk.Seconds < best_vtk.Seconds)
            best_vtk = vtk;
    }
    platform::RemoveDirectoryTree(directory);
    std::printf("ours_seconds=%.3f\n", best_ours.Seconds);
    std::printf("vtk_seconds=%.3f\n", best_vtk.Seconds);
    std::printf("first_frame_speedup_vs_vtk=%.2f\n", best_vtk.Seconds / best_ours.Seconds);
    std::printf("all_views_seconds=%.3f (the 3D view and both occlusal views drawn)\n", best_ours.AllViews);
    std::printf("mesh_memory_mb=%.1f\n", best_ours.MeshKb / 1024.0);
    std::printf("peak_memory_mb=%.1f (process before load %.1f)\n", best_ours.PeakKb / 1024.0,
                best_ours.BeforeKb / 1024.0);
    std::printf("peak_memory_over_meshes=%.2f\n",
                double(best_ours.PeakKb - best_ours.BeforeKb) / double(best_ours.MeshKb));
    std::printf("vtk_peak_memory_over_meshes=%.2f\n",
                double(best_vtk.PeakKb - best_vtk.BeforeKb) / double(best_vtk.MeshKb));
    return 0;
}
