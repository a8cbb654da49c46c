// The 3D program's windows on screens of 120, 144 and 192 pixels per inch, on
// a screen of 800 x 600 and on one of 1920 x 1080 at twice Qt's scale: as
// shown on the screen, each window lies within the work area, every caption
// is whole in its control and every control lies within the control that
// holds it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QScreen>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vtkImageData.h>
#include <vtkPolyData.h>

#include "platform/tests/EventPump.h"
#include "AppTestSupport.h"
#include "general/tests/WholeControls.h"
#include "app3d/Aboutdialog.h"
#include "app3d/Cx3dfiledialog.h"
#include "app3d/Main.h"
#include "app3d/Movetodest1.h"
#include "app3d/Newpatientactiondialog.h"
#include "app3d/Options.h"
#include "app3d/Seriesopendialog.h"
#include "app3d/Tools1.h"
#include "common/GlyphBitmapScaling.h"
#include "general/ProgressForm.h"
#include "general/SharedUtility.h"
#include "modelimport/ImportGenericModelSeriesDialog.h"
#include "modelimport/ImportErrorDialog.h"
#include "modelimport/ImportGenericModelsDialog.h"
#include "modelimport/ImportSeriesDialog.h"
#include "modelimport/MeshIntegrityErrorDialog.h"
#include "patientstore/Changeseries.h"
#include "patientstore/Editseriesnames.h"
#include "patientstore/ImportReport.h"
#include "patientstore/SeriesInfo.h"
#include "platform/DateTime.h"
#include "platform/WindowOnScreen.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/ScreenOfItsOwn.h"

namespace {

struct Window {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
};

// The window's frame as the X server shows it (Qt's idea of it runs behind
// while the window manager frames the window); Qt's without a window manager.
QRect ShownFrame(const QWidget& w)
{
    const std::optional<platform::WindowOnScreen> shown = platform::ShownWindow(&w);
    return shown && shown->framed ? shown->Frame() : w.frameGeometry();
}

// Shown, framed and placed by the window manager, as a person sees it.
void ShowOnScreen(QWidget& w)
{
    if (auto* form = qobject_cast<TZELForm*>(&w))
        form->FSkipOwnerCheck = true;
    w.show();
    // Framed, then fitted into the work area (the window manager answers in its own time).
    const QRect workArea = w.screen()->availableGeometry();
    onscreen::WaitUntil(
        [&] {
            const std::optional<platform::WindowOnScreen> shown = platform::ShownWindow(&w);
            return w.windowHandle() && w.windowHandle()->isExposed() && shown && shown->framed &&
                   workArea.contains(shown->Frame());
        },
        180000);
    testpump::PumpEventsFor(300);
}

// Run by the tests below in a program of their own for each screen (Qt reads
// QT_FONT_DPI and QT_SCALE_FACTOR once per process).
TEST(WindowsOnThisScreen, EveryCaptionIsWholeAndEveryControlWithinItsParent)
{
    const char* resolution = std::getenv("QT_FONT_DPI");
    if (!resolution || !apptest::HasDisplay())
        GTEST_SKIP() << "run by HighResolutionWindows and SmallScreenWindows";
    // As the programs do at start-up.
    InstallGlyphBitmapScaling();
    ApplyApplicationStyle();
    apptest::SampleDataPath data;
    const std::string patient = data.SamplePatient();
    const platform::TDateTime day = platform::EncodeDate(2024, 3, 5);
    const std::vector<Window> windows = {
        {"main window", [] { return std::make_unique<TAPPCalyxa3D>(); }},
        {"Tools", [] { return std::make_unique<TTools>(nullptr, "000123", 1.0); }},
        {"Options", [] { return std::make_unique<TOptionsDialog>(nullptr); }},
        {"Reset 3D Options", [] { return std::make_unique<TResetOptionsDialog1>(nullptr); }},
        {"About", [] { return std::make_unique<TAboutDialog>(nullptr); }},
        {"Select Series", [&] { return std::make_unique<TSeriesOpenDialog>(nullptr, patient); }},
        {"New Patient", [&] { return std::make_unique<TNewPatientActionDialog>(nullptr, data.Path()); }},
        {"Save New Scan", [&] { return std::make_unique<TChangeSeries>(nullptr, patient, day, 0); }},
        {"Change Series", [&] { return std::make_unique<TChangeSeries>(nullptr, patient, day, 1); }},
        {"Move Series", [&] { return std::make_unique<TMoveToDest>(nullptr, patient, SeriesInfo("", day), data.Path()); }},
        {"Import Models",
         [&] {
             // A scan whose file name is long, as scanners name them.
             const std::string scan = data.Path() + "000123_2024-03-05_maxillary_full_arch_scan_exported.ply";
             std::filesystem::copy_file(patient + "Upper240305000000-00.ply", scan,
                                        std::filesystem::copy_options::overwrite_existing);
             return std::make_unique<TImportGenericModelsDialog>(nullptr, patient, std::set<std::string>{scan});
         }},
        {"Import Series",
         [&] {
             // The rows of a scan whose file name is long, as scanners name them.
             std::vector<std::pair<std::string, vtkSmartPointer<vtkPolyData>>> rows;
             for (const char* name : {"000123_2024-03-05_maxillary_full_arch_scan.stl (object #1)",
                                      "000123_2024-03-05_mandibular_full_arch_scan.stl (object #12)"})
                 rows.emplace_back(name, vtkSmartPointer<vtkPolyData>::New());
             return std::make_unique<TImportGenericModelSeriesDialog>(
                 nullptr, patient, rows, std::vector<vtkSmartPointer<vtkImageData>>{}, std::vector<SegmentMeshMap>{});
         }},
        {"Open Patient Archive", [&] { return std::make_unique<TCX3DFileDialog>(nullptr, patient, true); }},
        {"Remove Series Names",
         [] { return std::make_unique<TEditSeriesNames>(nullptr, std::vector<std::string>{"Initial records"}); }},
        {"Archive Series",
         [&] { return std::make_unique<TImportSeriesDialog>(nullptr, patient, "a.vld", nullptr, nullptr); }},
        {"Different Patient Information",
         [&] { return std::make_unique<TPatientMismatchDialog>(nullptr, patient, data.PatientWithoutSeries("000456")); }},
        {"Import Results",
         [] { return std::make_unique<TImportErrorDialog>(nullptr, ImportErrorList{MakeImportSuccess("/a.vld")}); }},
        {"Mesh Integrity Problems",
         [] {
             return std::make_unique<TMeshIntegrityErrorDialog>(
                 nullptr, "The model did not pass the integrity test. The mesh is self-intersecting.");
         }},
        {"Progress",
         [] {
             return std::make_unique<TProgressForm>(
                 nullptr, [](zelutil::ProgressCallback*, void*) {}, nullptr, "Opening patient archive...", true);
         }},
    };
    const std::string shots = std::getenv("VLD_WINDOW_SCREENSHOTS") ? std::getenv("VLD_WINDOW_SCREENSHOTS") : "";
    const QSize size = QGuiApplication::primaryScreen()->geometry().size();
    const std::string screen = std::to_string(size.width()) + "x" + std::to_string(size.height()) + "-" + resolution;
    for (const Window& window : windows) {
        SCOPED_TRACE(window.name);
        // The parent shows this output when the run takes too long: it tells a slow window from a stuck one.
        std::cout << "showing " << window.name << std::endl;
        const std::unique_ptr<QWidget> w = window.make();
        ShowOnScreen(*w);
        if (auto* form = qobject_cast<TZELForm*>(w.get())) {
            EXPECT_EQ(form->PixelsPerInch(), std::atoi(resolution));
        }
        std::vector<std::string> faults;
        const QRect workArea = w->screen()->availableGeometry();
        const QRect f = ShownFrame(*w);
        if (!workArea.contains(f)) {
            faults.push_back("the window " + std::to_string(f.x()) + "," + std::to_string(f.y()) + " " +
                             std::to_string(f.width()) + "x" + std::to_string(f.height()) +
                             " reaches out of the screen's work area " + std::to_string(workArea.width()) + "x" +
                             std::to_string(workArea.height()));
        }
        wholecontrols::CollectFaults(w.get(), faults);
        for (const std::string& fault : faults)
            ADD_FAILURE() << fault;
        if (!shots.empty())
            onscreen::Grab(f).save(QString::fromStdString(shots + "/" + screen + "-" + window.name + ".png"));
        w->hide();
    }
}

TEST(HighResolutionWindows, EveryCaptionIsWholeAndEveryControlWithinItsParent)
{
    if (!apptest::HasDisplay())
        GTEST_SKIP() << "needs an X display with OpenGL";
    for (int resolution : {120, 144, 192}) {
        SCOPED_TRACE(resolution);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_FONT_DPI", QString::number(resolution));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QCoreApplication::applicationFilePath(),
                      {"--gtest_filter=WindowsOnThisScreen.EveryCaptionIsWholeAndEveryControlWithinItsParent"});
        ASSERT_TRUE(program.waitForFinished(300000)) << "the test program had not ended after 300 s; its output:\n"
                                                   << program.readAll().toStdString();
        const std::string output = program.readAll().toStdString();
        EXPECT_EQ(program.exitCode(), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    }
}

// Each on a display of its own: a small screen, and a large one at twice
// Qt's scale (half as many of Qt's pixels as the screen has).
TEST(SmallScreenWindows, EveryWindowOpensWithinTheWorkArea)
{
    if (!apptest::HasDisplay() || !ownscreen::Available())
        GTEST_SKIP() << "needs an X display with OpenGL, Xvfb and openbox";
    ownscreen::ExpectPassesOnSmallScreens("WindowsOnThisScreen.EveryCaptionIsWholeAndEveryControlWithinItsParent",
                                          300000);
}

} // namespace
