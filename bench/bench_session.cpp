// From the series files on disk to the first picture of the window: the
// session's load of an upper and a lower model of 500k triangles, each with a
// 2048 x 2048 texture, into the 3D view and both occlusal views, against a
// plain VTK program that reads the same files with VTK's PLY reader, computes
// normals and renders them textured in one window. Prints the 3D view's first
// frame and the whole window's (every view drawn) against the plain program,
// and how often each view rendered for the open and for a camera preset.
// Each contender runs in a process of its own (so that its peak memory is its
// own), in turns, best of three. Needs a display (xvfb-run).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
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

// Both the written series and RunPlainVtk's file names are built from this date, so the two
// contenders open the same files only while both use this one value.
const platform::TDateTime kDay = platform::EncodeDate(2021, 5, 24);
// Both contenders draw into a window of this size, so they fill the same number of pixels.
constexpr int kWidth = 1000, kHeight = 700;

// Seconds on the steady clock; only differences between two calls are used, so the clock's
// starting point never matters.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// On Linux ru_maxrss is the largest resident size so far, in kilobytes; it is read when the
// figures are printed, after the load and the first frames.
long PeakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The second field of statm is the resident page count, scaled here to kilobytes: with 4096-byte
// pages the factor is 4, so 25000 pages give 100000 KB. If the file cannot be opened or parsed,
// the result is 0.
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
    // The unit sphere gets sphere-mapped texture coordinates and is then scaled to 30 x 10 x 25
    // and centred at height y, so its Y extent is y plus or minus 10: upper (12) spans 2 to 22 and
    // lower (-12) spans -22 to -2, leaving a gap of 4.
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
    // The deep copy gives the caller a mesh with arrays of its own, no longer tied to the filters
    // that are released at return.
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(place->GetOutput());
    mesh->GetPointData()->SetNormals(nullptr);
    mesh->GetPointData()->GetTCoords()->SetName("TCoords");
    return mesh;
}

// The red channel alternates in 64-pixel squares and seed shifts their phase: with seed 0, x=0
// gives 180 and x=64 gives 240. Blue is 140 for seed 0 and 160 for seed 1, so the two jaws'
// textures differ.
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

// Writes the upper jaw at y=12 with texture seed 0 and the lower jaw at y=-12 with seed 1 as a new
// series in the directory, with the mesh check skipped. Both main and the --write mode call it.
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
    // This is null until RunOurs assigns the session it constructs.
    TPatData* CurrentPatData() const override { return Session; }
    // The window itself is the view area, so the session's views are placed inside this widget.
    QWidget* ViewArea() const override { return const_cast<BenchWindow*>(this); }
    bool ShowPostMaxChecked() const override { return false; }
    bool ShowPostManChecked() const override { return false; }
    bool ShowGenioplastyChecked() const override { return false; }
    // Of the display switches, only this one answers true.
    bool ShowXRayFlat() const override { return true; }
    bool ShowDistanceChecked() const override { return false; }
    TPatData* Session = nullptr;
};

// Counts and times the frames of every view of the session.
class FrameLog {
public:
    // Call it after LoadCurrentSeries, because only then do the views exist, and before the event
    // loop runs, so the first frame's events are observed. Each view's start and end events reach
    // OnRender with that view's own ViewFrames as client data.
    void Watch(TPatData* session)
    {
        for (int type = 0; type < ChildViewTypeCount; ++type) {
            TChild3D1* view = session->View(type);
            // A view type that was not made is skipped; its Window stays null, and Counts uses
            // that to leave it out.
            if (!view)
                continue;
            Views[type].Window = view->RenderWindow();
            Views[type].Log = this;
            vtkNew<vtkCallbackCommand> command;
            command->SetClientData(&Views[type]);
            command->SetCallback(&FrameLog::OnRender);
            view->RenderWindow()->AddObserver(vtkCommand::StartEvent, command);
            view->RenderWindow()->AddObserver(vtkCommand::EndEvent, command);
        }
    }
    // Keeps Window and Log, so the observers set up by Watch stay valid across restarts. Only the
    // counters and the time base change.
    void Restart(double start)
    {
        Start = start;
        LastEnd = -1;
        for (ViewFrames& v : Views) {
            v.Renders = 0;
            v.FirstEnd = -1;
        }
    }
    // Lets the event loop run until the given views have drawn a frame since
    // Restart, then as long again as that took (a second at least), so that
    // any further round of any view is seen and counted.
    void RunUntilSettled(std::initializer_list<int> mustDraw)
    {
        auto allDrawn = [&] {
            for (int type : mustDraw)
                if (Views[type].FirstEnd < 0)
                    return false;
            return true;
        };
        // Each pass handles events for at most 5 ms, then checks again whether every listed view
        // has drawn.
        while (!allDrawn())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // If the listed views finished 0.4 s after Start, the loop settles for a further 1 s. If
        // they took 2.5 s, it settles for another 2.5 s.
        const double settle = std::max(1.0, Now() - Start);
        const double until = Now() + settle;
        while (Now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Seconds from Restart to the end of the last frame of any view.
    double WholeWindow() const { return LastEnd - Start; }
    // Meaningful only for a view listed in the last RunUntilSettled call, which is sure to have
    // drawn since Restart.
    double FirstFrameOf(int type) const { return Views[type].FirstEnd - Start; }
    // "3D=1,upper=1,lower=1" for the views that exist.
    std::string Counts() const
    {
        // The names are indexed by view type number, so their order must follow the type
        // numbering.
        static const char* const names[ChildViewTypeCount] = { "3D", "upper", "lower", "right", "left", "lip", "smile" };
        std::string text;
        for (int type = 0; type < ChildViewTypeCount; ++type) {
            if (!Views[type].Window)
                continue;
            if (!text.empty())
                text += ",";
            text += std::string(names[type]) + "=" + std::to_string(Views[type].Renders);
        }
        return text;
    }

private:
    // Each view's record keeps a pointer back to the log, so the static callback can raise the
    // shared LastEnd.
    struct ViewFrames {
        vtkRenderWindow* Window = nullptr;
        FrameLog* Log = nullptr;
        int Renders = 0;
        double FirstEnd = -1;
    };
    // A start event counts one render of the view. An end event stamps the time, records the first
    // such time since Restart, and raises the log's latest end.
    static void OnRender(vtkObject*, unsigned long event, void* data, void*)
    {
        auto* v = static_cast<ViewFrames*>(data);
        if (event == vtkCommand::StartEvent) {
            ++v->Renders;
            return;
        }
        // A frame is done when the renderer has finished drawing it.
        v->Window->WaitForCompletion();
        // Without the wait above, the time would mark when the drawing commands were issued, which
        // is before the picture exists.
        const double end = Now();
        if (v->FirstEnd < 0)
            v->FirstEnd = end;
        // The maximum over all views, so WholeWindow measures the view that finished last.
        v->Log->LastEnd = std::max(v->Log->LastEnd, end);
    }

    // The observers hold pointers into this array, so the log must stay in place while views can
    // render. In RunOurs it outlives the deleted session.
    ViewFrames Views[ChildViewTypeCount];
    double Start = 0;
    double LastEnd = -1;
};

int RunOurs(const std::string& directory)
{
    int argc = 1;
    char name[] = "bench_session";
    char* argv[] = { name, nullptr };
    // The default surface format has to be set before the QApplication is constructed for
    // QVTKOpenGLNativeWidget to get a suitable context.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication app(argc, argv);
    RegisterZELFactory();
    BenchWindow window;
    window.resize(kWidth, kHeight);
    SessionMainWindow = &window;
    ViewAreaRect = QRect(0, 0, kWidth, kHeight);
    window.show();
    // About 300 ms of events let the window appear before measuring, so Qt and OpenGL setup fall
    // into the baseline instead of the load.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents();
    // The baseline is taken after window setup, so peak minus baseline covers the series load and
    // drawing.
    const long before = CurrentKilobytes();

    // Opening the series: the views are made and filled; they draw once the
    // event loop runs.
    FrameLog frames;
    // The clock starts before TPatData is constructed, so the time includes reading the series.
    const double t0 = Now();
    frames.Restart(t0);
    window.Session = new TPatData(&window, directory, 1.0);
    window.Session->LoadCurrentSeries(nullptr);
    frames.Watch(window.Session);
    frames.RunUntilSettled({ View3D, UpperOcclusalView, LowerOcclusalView });
    const double firstFrame = frames.FirstFrameOf(View3D);
    const double wholeWindow = frames.WholeWindow();
    const std::string openCounts = frames.Counts();

    // A camera preset as the main window's "3D Profile Right" applies it.
    frames.Restart(Now());
    // Views that were not made return null and are skipped.
    for (int type : { View3D, RelaxedLipView, FullSmileView })
        if (TChild3D1* view = window.Session->View(type))
            view->ApplyCameraView(-10000, 0, 0, 0, 1, 0, true);
    // Only the 3D view must draw; the other views' renders are counted during the settling time.
    frames.RunUntilSettled({ View3D });
    const std::string presetCounts = frames.Counts();

    TSeriesData* series = window.Session->CurrentSeries();
    // Sums the upper and lower mesh sizes as VTK reports them, in kilobytes.
    const long meshKb = series->LoadedMeshes[UpperSlot]->GetActualMemorySize() +
                        series->LoadedMeshes[LowerSlot]->GetActualMemorySize();
    // Field names and order must match the sscanf pattern in RunChild.
    std::printf("seconds=%.4f peak_kb=%ld before_kb=%ld mesh_kb=%ld all_views=%.4f open_renders=%s "
                "preset_renders=%s\n",
                firstFrame, PeakKilobytes(), before, meshKb, wholeWindow, openCounts.c_str(), presetCounts.c_str());
    std::fflush(stdout);
    delete window.Session;
    window.Session = nullptr;
    SessionMainWindow = nullptr;
    return 0;
}

int RunPlainVtk(const std::string& directory)
{
    // Unlike RunOurs, the baseline here is taken at the very start, because no window exists
    // beforehand.
    const long before = CurrentKilobytes();
    const double t0 = Now();
    vtkNew<vtkRenderer> renderer;
    long meshKb = 0;
    for (ModelType type : { Upper, Lower }) {
        // Rebuilds the model file names the series was saved under, from the model type, kDay and
        // 0.
        const std::string model = directory + "/" + MakeModelFileName(type, kDay, 0);
        vtkNew<vtkPLYReader> reader;
        reader->SetFileName(model.c_str());
        vtkNew<vtkPolyDataNormals> normals;
        normals->SetInputConnection(reader->GetOutputPort());
        normals->Update();
        // The reader's output is the mesh as read, before normals are added, which is comparable
        // to the session's mesh size.
        meshKb += reader->GetOutput()->GetActualMemorySize();
        vtkNew<vtkJPEGReader> jpeg;
        // The texture is expected beside the model, with the same name and a .jpg extension.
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
    // Frames both actors, so both jaws are in the picture.
    renderer->ResetCamera();
    window->Render();
    // Waits for the GPU so the time covers the finished frame. The same value is printed as
    // all_views because there is only one view.
    window->WaitForCompletion();
    const double seconds = Now() - t0;
    std::printf("seconds=%.4f peak_kb=%ld before_kb=%ld mesh_kb=%ld all_views=%.4f\n", seconds, PeakKilobytes(), before,
                meshKb, seconds);
    std::fflush(stdout);
    return 0;
}

// The figures parsed from one child's output line. The render counts stay empty for the plain VTK
// child.
struct Figures {
    double Seconds = 0;
    double AllViews = 0;
    long PeakKb = 0, BeforeKb = 0, MeshKb = 0;
    std::string OpenRenders, PresetRenders;
};

// Runs this same executable in the given mode. The child's standard error passes through, while
// its standard output is captured and parsed. It fails on a non-zero exit or after 600000 ms (10
// minutes).
bool RunChild(const QString& program, const char* mode, const std::string& directory, Figures& figures)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, { mode, QString::fromStdString(directory) });
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return false;
    const QByteArray out = child.readAllStandardOutput();
    // Initialised empty, because the plain VTK line has no render fields. %127s stops at
    // whitespace and fits these 128-byte buffers.
    char open[128] = "", preset[128] = "";
    const int read = std::sscanf(out.constData(),
                                 "seconds=%lf peak_kb=%ld before_kb=%ld mesh_kb=%ld all_views=%lf "
                                 "open_renders=%127s preset_renders=%127s",
                                 &figures.Seconds, &figures.PeakKb, &figures.BeforeKb, &figures.MeshKb,
                                 &figures.AllViews, open, preset);
    figures.OpenRenders = open;
    figures.PresetRenders = preset;
    // Five fields are enough, which accepts the plain VTK line. The session's line fills all
    // seven.
    return read >= 5;
}

} // namespace

int main(int argc, char** argv)
{
    // The child modes are checked before any application object exists, so RunOurs can set the
    // surface format and create its own QApplication.
    if (argc == 3 && std::string(argv[1]) == "--ours")
        return RunOurs(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--vtk")
        return RunPlainVtk(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--write") { // the series alone, for profiling
        WriteSeries(argv[2]);
        return 0;
    }

    QCoreApplication app(argc, argv);
    // mkdtemp replaces the XXXXXX in place, and the resulting name is used as the series folder.
    char pattern[] = "/tmp/vld-bench-session-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const std::string directory = pattern;
    WriteSeries(directory);

    const QString self = QCoreApplication::applicationFilePath();
    // The best first frame and the best whole window may come from different runs. Memory figures
    // are taken from best_ours, and render counts from best_whole.
    Figures ours, vtk, best_ours, best_whole, best_vtk;
    // The huge start value makes the first run always become the best so far.
    best_ours.Seconds = best_vtk.Seconds = best_whole.AllViews = 1e30;
    for (int run = 0; run < 3; ++run) {
        // The contenders alternate within each run. If either one fails, the folder is removed
        // before exiting.
        if (!RunChild(self, "--ours", directory, ours) || !RunChild(self, "--vtk", directory, vtk)) {
            std::fprintf(stderr, "a contender failed (is there a display?)\n");
            platform::RemoveDirectoryTree(directory);
            return 1;
        }
        std::printf("run %d: ours 3D view %.3f s, whole window %.3f s; plain VTK %.3f s; renders at the open %s, "
                    "at a camera preset %s\n",
                    run + 1, ours.Seconds, ours.AllViews, vtk.Seconds, ours.OpenRenders.c_str(),
                    ours.PresetRenders.c_str());
        if (ours.Seconds < best_ours.Seconds)
            best_ours = ours;
        if (ours.AllViews < best_whole.AllViews)
            best_whole = ours;
        if (vtk.Seconds < best_vtk.Seconds)
            best_vtk = vtk;
    }
    platform::RemoveDirectoryTree(directory);
    std::printf("ours_seconds=%.3f (the 3D view's first frame)\n", best_ours.Seconds);
    std::printf("vtk_seconds=%.3f (the plain VTK program's one view)\n", best_vtk.Seconds);
    // The ratio is the plain time over ours: 3.0 s against 1.5 s prints 2.00.
    std::printf("first_frame_speedup_vs_vtk=%.2f\n", best_vtk.Seconds / best_ours.Seconds);
    std::printf("whole_window_seconds=%.3f (every view's last frame of the open: 3D and both occlusal views)\n",
                best_whole.AllViews);
    std::printf("whole_window_speedup_vs_vtk=%.2f\n", best_vtk.Seconds / best_whole.AllViews);
    std::printf("renders_per_view_open=%s\n", best_whole.OpenRenders.c_str());
    std::printf("renders_per_view_camera_preset=%s\n", best_whole.PresetRenders.c_str());
    std::printf("mesh_memory_mb=%.1f\n", best_ours.MeshKb / 1024.0);
    std::printf("peak_memory_mb=%.1f (process before load %.1f)\n", best_ours.PeakKb / 1024.0,
                best_ours.BeforeKb / 1024.0);
    // Growth over mesh size, unitless: with a 900 MB peak, a 300 MB baseline and 200 MB of meshes,
    // it prints 3.00.
    std::printf("peak_memory_over_meshes=%.2f\n",
                double(best_ours.PeakKb - best_ours.BeforeKb) / double(best_ours.MeshKb));
    std::printf("vtk_peak_memory_over_meshes=%.2f\n",
                double(best_vtk.PeakKb - best_vtk.BeforeKb) / double(best_vtk.MeshKb));
    return 0;
}
