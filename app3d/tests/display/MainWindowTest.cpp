/*
 * Drives the main window on screen against a patient built on disk from real scans: it opens a
 * directory or archive session, clicks the panel's buttons by object name, grabs each view's
 * framebuffer and counts model or red pixels to judge what is drawn. MainWindowTest's SetUp skips
 * without a display or the scans, then writes the patient; Open shows the window, waits until it
 * is exposed, opens the session and waits for the views' OpenGL contexts, so every test calls it
 * before touching Session(). TearDown destroys the window before clearing the application title.
 * Dialogs that Tools opens are answered through OnNextModal callbacks registered before the click
 * that opens them.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QListWidget>
#include <QShowEvent>
#include <QToolButton>
#include <QWindow>
#include <QVTKOpenGLNativeWidget.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>

#include "platform/tests/EventPump.h"
#include "AppTestSupport.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TestWatch.h"
#include "session3d/tests/WaitForViews.h"
#include "app3d/ArchiveWriteBack.h"
#include "app3d/CommandChannel.h"
#include "app3d/Main.h"
#include "app3d/MainButtonModel.h"
#include "app3d/PatientDirectoryHandle.h"
#include "app3d/Tools1.h"
#include "general/Cx3dtavrimo.h"
#include "general/ProgressCallback.h"
#include "modelimport/ModelFileReading.h"
#include "modelimport/RoleAssignment.h"
#include "modelimport/SaveImportedSeries.h"
#include "patientstore/ArchiveMerge.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/PatientExport.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/SeriesSave.h"
#include "platform/Registry.h"
#include "platform/Strings.h"
#include "session3d/Child3D1.h"
#include "session3d/PatData.h"
#include "session3d/SeriesData.h"

#include <vtkCamera.h>
#include <vtkLODActor.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include "common/vtkPLYReaderD.h"
#include "platform/tests/RealTestData.h"

namespace {

using realdata::Path;

// Why the real scans cannot be shown here; "" when they are here.
std::string MissingRealData()
{
    // The two iosseg scans feed MakeRealPatient and the STL is the file the drop test imports, so
    // every MainWindowTest needs all three.
    return realdata::Missing({"iosseg/003_U.ply", "iosseg/003_L.ply", "sjtu-dental/case45_upper.stl"});
}

using apptest::NullProgress;

// A real scan moved so that the centre of its bounds is at (0, y, 0).
vtkSmartPointer<vtkPolyData> RealScan(const std::string& name, double y)
{
    auto reader = vtkSmartPointer<vtkPLYReaderD>::New();
    reader->SetFileName(Path(name).c_str());
    reader->Update();
    double c[3];
    reader->GetOutput()->GetCenter(c);
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // Subtracting the centre moves it to the origin before y is added; a centre of (3, 5, 7) with
    // y = 8 gives a translation of (-3, 3, -7).
    transform->Translate(-c[0], y - c[1], -c[2]);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetTransform(transform);
    filter->SetInputData(reader->GetOutput());
    filter->Update();
    // The smart pointer holds its own reference to the output, so the mesh outlives the reader and
    // filter released on return.
    vtkSmartPointer<vtkPolyData> mesh = filter->GetOutput();
    return mesh;
}

// Reloads in the tests name a series by one of these two values, and SeriesDate() is compared
// against them.
const platform::TDateTime OlderDay = platform::EncodeDate(2023, 2, 1);
const platform::TDateTime NewerDay = platform::EncodeDate(2024, 2, 1);

// The patient "RealScan" of the data path: two series of the real upper and
// lower scans, the newer one named.
std::string MakeRealPatient(const std::string& dataPath)
{
    // The trailing slash is kept; the fixture passes the directory in this form to the session and
    // to the store calls.
    const std::string directory = dataPath + "RealScan/";
    ::mkdir(directory.c_str(), 0755);
    TPatientINI ini(directory);
    ini.ID = "RealScan";
    ini.FirstName = "Ann";
    ini.LastName = "Example";
    ini.Save();
    // Both series hold the same two meshes, so a reload of either date shows models in every view.
    for (const SeriesInfo& series : {SeriesInfo("", OlderDay), SeriesInfo("Baseline", NewerDay)}) {
        NewMeshMap meshes;
        // The upper arch is centred 8 above the origin and the lower 8 below; the swap test
        // asserts this order before swapping.
        meshes[Upper].Mesh = RealScan("iosseg/003_U.ply", 8);
        meshes[Lower].Mesh = RealScan("iosseg/003_L.ply", -8);
        MeshCheckMode mode = MeshCheckSkip;
        SaveNewSeries(directory, series, &meshes, &mode, nullptr);
    }
    return directory;
}

// RenderNow draws the current scene first, so the grab reflects the last click and not an older
// frame.
QImage Grab(TChild3D1* view)
{
    view->RenderNow();
    return view->vtkWindow1()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

using apptest::CountModelPixels;

int CountRedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // A pixel counts when red exceeds 150 and both green and blue are under 80; (200, 40,
            // 40) counts, (200, 100, 40) does not. The comparison adds 1 or 0.
            count += qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80;
        }
    return count;
}

using onscreen::CountDifferentPixels;

// The views that are shown, with their windows inside the view area.
std::vector<TChild3D1*> ShownViews(TPatData* session)
{
    std::vector<TChild3D1*> views;
    // View may return null for a type the current layout does not use, hence the null check below.
    for (int type = 0; type < ChildViewTypeCount; ++type) {
        TChild3D1* view = session->View(type);
        // The 20-pixel floor keeps views that are hidden or squeezed to nothing out of the pixel
        // checks.
        if (view && view->isVisible() && view->width() > 20 && view->height() > 20)
            views.push_back(view);
    }
    return views;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!apptest::HasDisplay())
            GTEST_SKIP() << "needs an X display with OpenGL";
        // The display check comes first, so a run without a display skips before looking for the
        // scans.
        if (const std::string missing = MissingRealData(); !missing.empty())
            GTEST_SKIP() << missing;
        data = std::make_unique<apptest::SampleDataPath>();
        patient = MakeRealPatient(data->Path());
    }
    void TearDown() override
    {
        // The window goes before the title is cleared, so the next test starts from an empty
        // application title, which the load test compares.
        window.reset();
        SetApplicationTitle("");
    }

    // The main window on a directory session of the patient, at a fixed size.
    void Open(const std::string& directory, bool temporary = false)
    {
        window = std::make_unique<TAPPCalyxa3D>();
        window->resize(1200, 900);
        window->show();
        // Grabs are blank until the window manager exposes the window; this waits up to 180000 ms
        // for it.
        ASSERT_TRUE(
            onscreen::WaitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 180000));
        NullProgress progress;
        // The directory handle's last argument is the temporary flag passed to Open.
        window->OpenPatientSession(std::make_unique<CX3D::PatientDirectoryHandle>(directory, true, temporary),
                                   &progress);
        WaitForViews();
    }
    // Until every shown view has its OpenGL context.
    void WaitForViews()
    {
        WaitForSessionViews([this] { return Session(); });
    }
    TPatData* Session() const { return window->CurrentPatData(); }
    QToolButton* Button(const char* name) const { return window->findChild<QToolButton*>(name); }
    // Clicking runs the button's slots, and the 50 ms pump lets queued repaints and events finish
    // before the caller reads state or grabs pictures.
    void Click(const char* name)
    {
        QToolButton* button = Button(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
        testpump::PumpEventsFor(50);
    }

    std::unique_ptr<apptest::SampleDataPath> data;
    std::string patient;
    std::unique_ptr<TAPPCalyxa3D> window;
    // Collects the message boxes the window shows instead of displaying them; tests read
    // boxes.presenter->boxes and set the presenter's answer.
    testenv::PresenterScope boxes;
};

TEST_F(MainWindowTest, LoadShowsTheNewestSeriesInTheDefaultLayout)
{
    Open(patient);
    ASSERT_NE(Session(), nullptr);
    // Of the two series, NewerDay must be the one loaded on open.
    EXPECT_EQ(Session()->SeriesDate(), NewerDay);
    EXPECT_EQ(Session()->GetViewLayout(), DefaultViews);
    const std::string caption = "Ann Example (RealScan) - " + FormatSeriesInfo(SeriesInfo("Baseline", NewerDay)) +
                                " - " + GetProductDisplayName();
    EXPECT_EQ(platform::FromQString(window->windowTitle()), caption);
    EXPECT_EQ(GetApplicationTitle(), caption);
    // MakeRealPatient never sets a practice name, so this value is one opening the session is
    // expected to write.
    EXPECT_EQ(TPatientINI(patient).PracticeName, ExamineePracticeName);

    const std::vector<TChild3D1*> views = ShownViews(Session());
    ASSERT_GE(views.size(), 2u);
    for (TChild3D1* view : views)
        EXPECT_GT(CountModelPixels(Grab(view)), 500) << platform::FromQString(view->windowTitle());
    // A directory session offers New and Open Patient and the Tools.
    EXPECT_FALSE(Button("BtnNewPat")->isHidden());
    EXPECT_FALSE(Button("ToolButton5")->isHidden());
}

// The main window as the screen shows it, the views' pictures included.
TEST_F(MainWindowTest, TheSamplePatientShowsItsTexturedSeries)
{
    Open(data->SamplePatient());
    ASSERT_NE(Session(), nullptr);
    // rbegin takes the last series the directory listing returns, which the test expects to be the
    // one opened.
    EXPECT_EQ(Session()->SeriesDate(), GetPatientDirectorySeries(data->SamplePatient()).rbegin()->Date);
    for (TChild3D1* view : ShownViews(Session()))
        EXPECT_GT(CountModelPixels(Grab(view)), 500);
    // The README's picture of the main window, as the screen shows it.
    if (const char* path = std::getenv("VLD_MAIN_WINDOW_SCREENSHOT")) {
        EXPECT_TRUE(onscreen::SettledGrab(window.get(), 1000).save(path));
    }
}

TEST_F(MainWindowTest, EachLayoutButtonShowsTheModelsInEveryViewItPlaces)
{
    Open(patient);
    ASSERT_NE(Session(), nullptr);
    // A views count of 0 means the number of shown views is not checked for that layout, only that
    // each shown view draws models.
    const struct {
        const char* button;
        ViewLayout layout;
        size_t views;
    } cases[] = {{"BtnVLD5ViewA", FiveViewsOcclusalTop, 5},
                 {"BtnVLD5ViewB", FiveViewsOcclusalBottom, 5},
                 {"BtnAlignForms2", TwoViews, 2},
                 {"BtnAlignForms", DefaultViews, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        Click(c.button);
        EXPECT_EQ(Session()->GetViewLayout(), c.layout);
        const std::vector<TChild3D1*> views = ShownViews(Session());
        if (c.views) {
            EXPECT_EQ(views.size(), c.views);
        }
        for (TChild3D1* view : views)
            EXPECT_GT(CountModelPixels(Grab(view)), 300) << platform::FromQString(view->windowTitle());
    }
}

TEST_F(MainWindowTest, CameraPresetsTurnTheThreeDView)
{
    Open(patient);
    ASSERT_NE(Session(), nullptr);
    TChild3D1* view = Session()->View(View3D);
    ASSERT_NE(view, nullptr);
    QImage previous;
    for (int preset = 0; preset < CameraPresetCount; ++preset) {
        SCOPED_TRACE(CameraPresets[preset].Hint);
        Click(CameraPresets[preset].Button);
        vtkCamera* camera = view->Renderer()->GetActiveCamera();
        double direction[3];
        for (int i = 0; i < 3; ++i)
            direction[i] = camera->GetPosition()[i] - camera->GetFocalPoint()[i];
        const double length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                        direction[2] * direction[2]);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(direction[i] / length, CameraPresets[preset].Position[i] / 10000, 1e-6);
        const QImage image = Grab(view);
        EXPECT_GT(CountModelPixels(image), 500);
        // Consecutive presets must differ in more than 500 pixels, so each button really turns the
        // view.
        if (!previous.isNull()) {
            EXPECT_GT(CountDifferentPixels(previous, image), 500);
        }
        previous = image;
    }
}

TEST_F(MainWindowTest, HalfCutAndGridsChangeThePicture)
{
    Open(patient);
    ASSERT_NE(Session(), nullptr);
    TChild3D1* view = Session()->View(View3D);
    // A fixed right view first, so the uncut picture and axesRed are measured from a known camera.
    Click("BtnRightView");
    // The red of the axes is all there is before the cut.
    const QImage whole = Grab(view);
    const int axesRed = CountRedPixels(whole);

    Click("BtnLeftHalf");
    EXPECT_TRUE(window->Buttons().LeftHalfRaised());
    EXPECT_TRUE(Button("BtnLeftHalf")->isChecked());
    Click("BtnLeftView");
    const QImage leftCut = Grab(view);
    Click("BtnRightView");
    const QImage rightCut = Grab(view);
    // Each cut face adds red beyond the axes; with axesRed = 400, the two pictures together need
    // more than 900 red pixels.
    EXPECT_GT(CountRedPixels(leftCut) + CountRedPixels(rightCut), 2 * axesRed + 100);

    Click("BtnLeftHalf");
    // Lowering the half cut brings the red back to the axes' count, within 5 pixels.
    EXPECT_LE(CountRedPixels(Grab(view)), axesRed + 5);

    // The half tool raises the left half along with itself; its second click lowers both.
    Click("BtnShowHalfTool");
    EXPECT_TRUE(window->Buttons().LeftHalfRaised());
    EXPECT_TRUE(window->Buttons().HalfToolRaised());
    Click("BtnShowHalfTool");
    EXPECT_FALSE(window->Buttons().LeftHalfRaised());

    Click("BtnToggleBlackGrid");
    EXPECT_EQ(Session()->CurrentGrid(), BlackGrid);
    EXPECT_EQ(platform::FromQString(Button("BtnToggleBlackGrid")->toolTip()), "Hide Black Grid");
    const QImage black = Grab(view);
    // The sum must exceed 1000: the grid changes the picture compared with the uncut one.
    EXPECT_GT(CountDifferentPixels(black, Grab(view)) + CountDifferentPixels(whole, black), 1000);
    Click("BtnToggleWhiteGrid");
    EXPECT_EQ(Session()->CurrentGrid(), WhiteGrid);
    EXPECT_FALSE(Button("BtnToggleBlackGrid")->isChecked());
    EXPECT_EQ(platform::FromQString(Button("BtnToggleBlackGrid")->toolTip()), "Show Black Grid");
    EXPECT_GT(CountDifferentPixels(black, Grab(view)), 1000);

    // A reload shows the grid whose button is down again.
    ASSERT_TRUE(window->ReloadPatient(patient, NewerDay));
    EXPECT_EQ(Session()->CurrentGrid(), WhiteGrid);
    Click("BtnToggleWhiteGrid");
    EXPECT_EQ(Session()->CurrentGrid(), NoGrid);
    // -1 is the index reported when no grid is shown.
    EXPECT_EQ(window->Buttons().ShownGridIndex(), -1);
}

TEST_F(MainWindowTest, AFailedReloadIsShownAndLeavesTheWindowWithoutASession)
{
    Open(patient);
    ASSERT_NE(Session(), nullptr);
    // A birth date that is no date: the patient's file cannot be read.
    const std::string broken = data->Folder("Broken");
    // A CRLF INI whose birth date cannot be parsed, so loading this patient fails.
    WriteWholeFile(broken + "File.INI", "[SectionPatientInfo]\r\nID No.=Broken\r\nBirth Date=not a date\r\n");
    EXPECT_FALSE(window->ReloadPatient(broken, 1));
    EXPECT_EQ(Session(), nullptr);
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    // rfind at position 0 tests that the box text starts with this prefix.
    EXPECT_EQ(boxes.presenter->boxes[0].text.rfind("The patient could not be loaded.  ", 0), 0u)
        << boxes.presenter->boxes[0].text;
    EXPECT_EQ(platform::FromQString(window->windowTitle()), GetProductDisplayName());
    // The buttons do nothing without a session, and a later reload works.
    Click("BtnLeftHalf");
    Click("BtnVLD5ViewA");
    EXPECT_TRUE(window->ReloadPatient(patient, NewerDay));
    EXPECT_NE(Session(), nullptr);
}

TEST_F(MainWindowTest, HiddenModelsAndTheHalfCutSurviveAReload)
{
    Open(patient);
    ASSERT_NE(Session(), nullptr);
    // BtnLower hides the lower model; with the half cut raised, both must still hold after loading
    // the other series.
    Click("BtnLower");
    Click("BtnLeftHalf");
    ASSERT_TRUE(window->ReloadPatient(patient, OlderDay));
    EXPECT_EQ(Session()->SeriesDate(), OlderDay);
    TSeriesData* series = Session()->CurrentSeries();
    EXPECT_TRUE(series->ModelActors[UpperSlot]->GetVisibility());
    EXPECT_FALSE(series->ModelActors[LowerSlot]->GetVisibility());
    EXPECT_NE(Session()->HalfPlane(), nullptr);
    EXPECT_TRUE(Button("BtnLeftHalf")->isChecked());
}

// The role dialog's logic, answered by the test: every object of the
// dropped scan becomes the upper model of a new series of today.
bool ImportAsUpperModel(const std::string& directory, const std::set<std::string>& files)
{
    // One row per object read from each file, each with the upper role; the rows become the meshes
    // of one new series saved into the directory, and save.Success is returned.
    std::vector<RoleListEntry> rows;
    for (const std::string& file : files) {
        std::vector<vtkSmartPointer<vtkPolyData>> objects;
        std::vector<std::string> textures;
        ReadModelFile(file, objects, textures);
        for (const auto& object : objects) {
            RoleListEntry row;
            row.Name = file;
            row.Role = ImportObjectUpper;
            row.Mesh = object;
            rows.push_back(row);
        }
    }
    SaveImportedSeriesData save;
    save.PatientDirectory = directory;
    // A fixed name and day, so the tests can find the new series by the same EncodeDate value.
    save.Series = SeriesInfo("Dropped", platform::EncodeDate(2025, 6, 1));
    save.Meshes = BuildRoleMeshes(rows);
    save.System = CalyxaCoordinates;
    save.Mode = MeshCheckSkip;
    NullProgress progress;
    SaveImportedSeriesTask(&progress, &save);
    return save.Success;
}

TEST_F(MainWindowTest, ADroppedScanIsImportedAndTheWindowShowsTheNewSeries)
{
    // The scope replaces the import dialogs; importModels answers the role dialog with
    // ImportAsUpperModel.
    apptest::ImportDialogsScope import;
    import.dialogs->importModels = ImportAsUpperModel;
    Open(patient);
    ASSERT_NE(Session(), nullptr);
    const std::string text = data->Path() + "notes.txt";
    WriteWholeFile(text, "no scan");
    // A text file is not a scan, so the drop is refused and nothing is logged.
    EXPECT_FALSE(apptest::DropFiles(window.get(), {text}));

    ASSERT_TRUE(apptest::DropFiles(window.get(), {Path("sjtu-dental/case45_upper.stl")}));
    // The dialogs' log must hold exactly this one entry for the patient's directory.
    const std::vector<std::string> imported = {"models " + patient + " 1"};
    // The result of the wait is left unchecked; the EXPECT_EQ below reports a timeout.
    onscreen::WaitUntil([&] { return import.dialogs->log == imported; }, 60000);
    EXPECT_EQ(import.dialogs->log, imported);
    ASSERT_NE(Session(), nullptr);
    EXPECT_EQ(Session()->SeriesDate(), platform::EncodeDate(2025, 6, 1));
    EXPECT_FALSE(FindModelFile(patient, Upper, platform::EncodeDate(2025, 6, 1), 0, true, false).empty());
    EXPECT_GT(CountModelPixels(Grab(Session()->View(View3D))), 500);
    // Every dropped file has been handled, none is left waiting.
    EXPECT_TRUE(window->GetPendingDrops().empty());
}

// A "-DX" start on a patient who has no series yet.
class FirstSeriesTest : public ::testing::Test {
protected:
    // This fixture needs only the sample data, not the real scans.
    void SetUp() override
    {
        if (!apptest::HasDisplay())
            GTEST_SKIP() << "needs an X display with OpenGL";
        data = std::make_unique<apptest::SampleDataPath>();
        patient = data->PatientWithoutSeries("Fresh");
    }
    void TearDown() override
    {
        window.reset();
        SetApplicationTitle("");
    }

    std::unique_ptr<apptest::SampleDataPath> data;
    std::string patient;
    std::unique_ptr<TAPPCalyxa3D> window;
    testenv::PresenterScope boxes;
};

TEST_F(FirstSeriesTest, ASeriesImportedThroughToolsIsShownOnceToolsCloses)
{
    apptest::ImportDialogsScope import;
    import.dialogs->importModels = ImportAsUpperModel;
    window = std::make_unique<TAPPCalyxa3D>();
    window->resize(1200, 900);
    window->show();
    ASSERT_TRUE(
        onscreen::WaitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 180000));
    NullProgress progress;
    window->OpenPatientSession(std::make_unique<CX3D::PatientDirectoryHandle>(patient, true, false), &progress);
    TPatData* session = window->CurrentPatData();
    ASSERT_NE(session, nullptr);
    // A patient without series reports a series date of 0.
    ASSERT_EQ(session->SeriesDate(), 0);
    // The empty 3D view on screen: its caption and axes.
    WaitForSessionViews([this] { return window->CurrentPatData(); });
    ASSERT_NE(session->View(View3D), nullptr);
    // Baseline for the empty view; the model must later add over 10000 pixels to it.
    const int emptyPixels = CountModelPixels(onscreen::SettledGrab(session->View(View3D)));

    // The scan: the sample patient's lower model.
    const platform::TDateTime sampleDay = GetPatientDirectorySeries(data->SamplePatient()).rbegin()->Date;
    const std::string scan = data->SamplePatient() + MakeModelFileName(Lower, sampleDay, 0);
    bool imported = false;
    // Registered before the click because Tools runs modally and the click returns only once it
    // closes; the callback drops the scan, waits for the patient change and accepts.
    apptest::OnNextModal([&](QWidget* modal) {
        auto* tools = qobject_cast<TTools*>(modal);
        ASSERT_NE(tools, nullptr);
        ASSERT_TRUE(apptest::DropFiles(tools, {scan}));
        imported = onscreen::WaitUntil([&] { return tools->IsPatientChanged(); }, 180000);
        tools->accept();
    });
    window->findChild<QToolButton*>("ToolButton5")->click();
    // Set inside the callback, so it is false if no Tools dialog came up or the change never
    // arrived.
    ASSERT_TRUE(imported);

    const platform::TDateTime day = platform::EncodeDate(2025, 6, 1);
    // The session is fetched again; the one read before the import is not reused.
    session = window->CurrentPatData();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->SeriesDate(), day);
    EXPECT_EQ(platform::FromQString(window->windowTitle()),
              "Bea Example (Fresh) - " + FormatSeriesInfo(SeriesInfo("Dropped", day)) + " - " +
                  GetProductDisplayName());
    WaitForSessionViews([this] { return window->CurrentPatData(); });
    TChild3D1* view = session->View(View3D);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(onscreen::WaitUntil(
        [&] { return CountModelPixels(onscreen::Grab(view)) > emptyPixels + 10000; }, 180000))
        << "the screen shows no model in the 3D view";
    // The import and reload must finish without any message box.
    EXPECT_TRUE(boxes.presenter->boxes.empty());
}

TEST_F(MainWindowTest, ToolsSwapsUpperAndLowerAndTheViewsFollow)
{
    Open(patient);
    ASSERT_NE(Session(), nullptr);
    double upperBefore[6], lowerBefore[6];
    Session()->CurrentSeries()->ModelActors[UpperSlot]->GetBounds(upperBefore);
    Session()->CurrentSeries()->ModelActors[LowerSlot]->GetBounds(lowerBefore);
    // Element 2 is the lowest y of each actor's bounds; the upper arch lies higher, as placed by
    // MakeRealPatient.
    ASSERT_GT(upperBefore[2], lowerBefore[2]);

    // Any confirmation the swap asks for is answered Yes.
    boxes.presenter->answer = platform::MessageBoxResult::Yes;
    bool swapped = false;
    apptest::OnNextModal([&](QWidget* modal) {
        auto* tools = qobject_cast<TTools*>(modal);
        ASSERT_NE(tools, nullptr);
        // The newest series is the second row.
        tools->ListBox1->setCurrentRow(1);
        tools->ShowSelectedSeries();
        tools->SwapULClick();
        swapped = tools->IsPatientChanged();
        tools->accept();
    });
    Click("ToolButton5");
    EXPECT_TRUE(swapped);
    ASSERT_NE(Session(), nullptr);
    EXPECT_EQ(Session()->SeriesDate(), NewerDay);
    double upperAfter[6];
    Session()->CurrentSeries()->ModelActors[UpperSlot]->GetBounds(upperAfter);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(upperAfter[i], lowerBefore[i], 1e-3);
}

TEST_F(MainWindowTest, AReloadRequestOfThePatientProgramReloadsOnce)
{
    Open(patient);
    ASSERT_NE(Session(), nullptr);
    TPatData* first = Session();
    platform::Registry user(platform::RegistryHive::CurrentUser);
    // The second argument lets OpenKey create the command key when it is missing.
    ASSERT_TRUE(user.OpenKey(CommandChannel, true));
    user.WriteString(Command3DValue, "reload");
    window->ProcessReloadCommand(); // no activation since the last idle moment
    QApplication::setActiveWindow(window.get());
    window->activateWindow();
    testpump::PumpEventsFor(200);
    // The request written as "reload", followed by a process call and an activation, leaves the
    // session and the value in place.
    EXPECT_EQ(Session(), first);
    EXPECT_EQ(user.ReadString(Command3DValue), "reload");

    user.WriteString(Command3DValue, "Reload");
    QShowEvent show;
    // A show event sent straight to the window makes it act on the "Reload" request.
    QCoreApplication::sendEvent(window.get(), &show);
    onscreen::WaitUntil([&] { return Session() != first; }, 60000);
    EXPECT_NE(Session(), first);
    // The value is removed once acted on, so the request reloads only once.
    EXPECT_FALSE(user.ValueExists(Command3DValue));
}

TEST_F(MainWindowTest, ClosingAChangedArchiveSessionWritesTheArchiveBack)
{
    const std::string archive = data->Path() + "RealScan.vld";
    {
        ExportCategorySet categories = AllExportCategories();
        // Images are left out of the archive's categories; every other one is exported.
        categories.Exclude(PatientDirectoryImages);
        MeshCheckMode skip = MeshCheckSkip;
        ExportPatientDirectory(patient, {OlderDay, NewerDay}, categories, archive, &skip, false, nullptr, 0.0,
                               nullptr);
    }
    auto listing = [&] {
        // Without a shell, and given a minute at the most.
        const std::string out = testwatch::Output({"7za", "l", "-slt", archive}, 60000);
        std::set<std::string> names;
        std::size_t at = 0;
        while ((at = out.find("\nPath = ", at)) != std::string::npos) {
            // 8 is the length of "\nPath = ", so at points to the first character of the name.
            at += 8;
            names.insert(out.substr(at, out.find('\n', at) - at));
        }
        return names;
    };
    const std::set<std::string> before = listing();
    // More than four entries, so the later comparison covers a real set of files.
    ASSERT_GT(before.size(), 4u);

    auto handle = std::make_unique<CX3D::PatientArchiveHandle>(archive);
    // The archive is extracted into the handle's own directory before the session opens on it, and
    // the extraction time is recorded once that is done.
    ExtractPatientDirectoryArchive(archive, handle->DirectoryWithBackslash());
    handle->SetExtractionTime();
    const std::string extracted = handle->DirectoryWithBackslash();
    window = std::make_unique<TAPPCalyxa3D>();
    window->resize(1200, 900);
    window->show();
    NullProgress progress;
    window->OpenPatientSession(std::move(handle), &progress);
    ASSERT_NE(Session(), nullptr);
    // An archive session hides Tools and New Patient.
    EXPECT_TRUE(Button("ToolButton5")->isHidden());
    EXPECT_TRUE(Button("BtnNewPat")->isHidden());

    // A change made through the store: the older series gets a name.
    MoveSeries(extracted, SeriesInfo("Renamed", OlderDay), extracted, OlderDay);
    window->close();
    ASSERT_TRUE(onscreen::WaitUntil([&] { return !window->isVisible(); }, 60000));
    window.reset();

    const std::set<std::string> after = listing();
    // The written-back archive still holds every entry it had before.
    for (const std::string& name : before)
        EXPECT_EQ(after.count(name), 1u) << name;
    // Closing the session removes the extracted directory.
    EXPECT_FALSE(std::filesystem::exists(extracted));
    // The archive holds the new name.
    TestDirectory check;
    ExtractPatientDirectoryArchive(archive, check.Path() + "/");
    EXPECT_EQ(GetSeriesInfo(check.Path() + "/", OlderDay).Name, "Renamed");
    // Any message box shown during the close fails the test with its text.
    for (const auto& box : boxes.presenter->boxes)
        ADD_FAILURE() << box.text;
}

} // namespace
