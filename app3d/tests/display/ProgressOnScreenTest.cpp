// The progress window as the screen shows it: whole (text, bar, Cancel) when
// its task begins, painted while the import dialog reads a large scan, and
// honest about Cancel while a large scan is saved; the windows of an import
// through Tools stay in front of the main window meanwhile.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTimer>
#include <QVTKOpenGLNativeWidget.h>
#include <QWindow>
#include <QTreeWidget>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>

#include "platform/tests/EventPump.h"
#include "AppTestSupport.h"
#include "app3d/Main.h"
#include "app3d/PatientDirectoryHandle.h"
#include "app3d/Tools1.h"
#include "general/Cx3dtavrimo.h"
#include "general/ProgressForm.h"
#include "modelimport/ImportGenericModelsDialog.h"
#include "modelimport/InstallImportDialogs.h"
#include "modelimport/tests/ImportScript.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/SeriesInfo.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/XDesktop.h"
#include "session3d/PatData.h"

namespace {

// The window on screen and as Qt draws it, at one moment.
struct WindowPicture {
    QImage onScreen;
    QImage drawn;
    int bar = 0;
    QRect place; // the window's client area on the screen
};

TProgressForm* ShownProgressForm()
{
    auto* form = qobject_cast<TProgressForm*>(QApplication::activeModalWidget());
    return form && form->isVisible() ? form : nullptr;
}

WindowPicture PictureOf(TProgressForm* form)
{
    return {onscreen::Grab(form), form->grab().toImage().convertToFormat(QImage::Format_RGB32),
            form->ProgressBar->value(), onscreen::ScreenRect(form)};
}

// The screen shows what the window draws: its message, bar and Cancel
// button, up to a part of the bar that moved meanwhile.
void ExpectWhole(const WindowPicture& picture)
{
    ASSERT_EQ(picture.onScreen.size(), picture.drawn.size());
    const int area = picture.drawn.width() * picture.drawn.height();
    EXPECT_LT(onscreen::CountDifferentPixels(picture.onScreen, picture.drawn, 24), area / 20)
        << "bar at " << picture.bar;
}

// A binary STL of a wavy sheet: a grid of n x n squares, 2 n^2 triangles.
std::string WriteLargeScan(const std::string& path, int n)
{
    std::ofstream out(path, std::ios::binary);
    char header[80] = "large scan";
    out.write(header, sizeof header);
    const std::uint32_t count = 2u * n * n;
    out.write(reinterpret_cast<const char*>(&count), 4);
    auto point = [n](int i, int j, float* p) {
        p[0] = static_cast<float>(i) * 60.0f / n;
        p[1] = static_cast<float>(j) * 60.0f / n;
        p[2] = static_cast<float>(((i * 7 + j * 13) % 17)) * 0.01f;
    };
    std::vector<char> row(static_cast<std::size_t>(n) * 2 * 50);
    for (int j = 0; j < n; ++j) {
        char* at = row.data();
        for (int i = 0; i < n; ++i) {
            float corners[4][3];
            point(i, j, corners[0]);
            point(i + 1, j, corners[1]);
            point(i + 1, j + 1, corners[2]);
            point(i, j + 1, corners[3]);
            const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto& t : triangles) {
                std::memset(at, 0, 50);
                for (int k = 0; k < 3; ++k)
                    std::memcpy(at + 12 + 12 * k, corners[t[k]], 12);
                at += 50;
            }
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    return path;
}

class ProgressOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!apptest::HasDisplay())
            GTEST_SKIP() << "needs an X display";
    }
};

std::vector<WindowPicture> g_pictures;

void PictureAtTheStart(zelutil::ProgressCallback*, void*)
{
    if (TProgressForm* form = ShownProgressForm())
        g_pictures.push_back(PictureOf(form));
}

TEST_F(ProgressOnScreenTest, TheWindowIsOnScreenWholeWhenItsTaskBegins)
{
    g_pictures.clear();
    RunWithProgressForm(PictureAtTheStart, nullptr, "Opening files...", true);
    ASSERT_EQ(g_pictures.size(), 1u);
    EXPECT_FALSE(g_pictures[0].onScreen.isNull());
    ExpectWhole(g_pictures[0]);
    // In its place: a run without an active form is centred on the screen
    // (up to the window manager's frame), not where the window manager
    // passed it while framing it.
    const QRect place = g_pictures[0].place;
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((place.center() - centre).manhattanLength(), 40)
        << "the window is at " << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
}

TEST_F(ProgressOnScreenTest, TheWindowStaysPaintedWhileTheImportDialogReadsALargeScan)
{
    apptest::SampleDataPath data;
    const std::string scan = WriteLargeScan(data.Path() + "scan.stl", 708); // a million triangles
    // Whenever the reading lets events run, the window is looked at.
    std::vector<WindowPicture> whileReading;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        TProgressForm* form = ShownProgressForm();
        if (form && whileReading.size() < 3 && form->ProgressBar->value() > 0 &&
            form->ProgressBar->value() < form->ProgressBar->maximum())
            whileReading.push_back(PictureOf(form));
    });
    look.start(20);
    QWidget owner;
    auto dialog = std::make_unique<TImportGenericModelsDialog>(&owner, data.SamplePatient(),
                                                               std::set<std::string>{scan});
    look.stop();
    ASSERT_FALSE(whileReading.empty()) << "no event ran while the scan was read";
    for (const WindowPicture& picture : whileReading)
        ExpectWhole(picture);
    EXPECT_EQ(dialog->findChild<QTreeWidget*>("FilesList")->topLevelItemCount(), 1);
}

// After the reading the dialog itself comes up at once: its preview draws the
// large scan only once the dialog is on screen.
TEST_F(ProgressOnScreenTest, TheImportDialogIsOnScreenBeforeItsPreviewDrawsTheLargeScan)
{
    apptest::SampleDataPath data;
    const std::string scan = WriteLargeScan(data.Path() + "scan.stl", 708);
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    auto dialog = std::make_unique<TImportGenericModelsDialog>(&owner, data.SamplePatient(),
                                                               std::set<std::string>{scan});
    auto* preview = dialog->findChild<QVTKOpenGLNativeWidget*>("Preview");
    ASSERT_NE(preview, nullptr);
    struct FirstFrame {
        QWidget* dialog;
        int frames = 0;
        bool dialogOnScreen = false;
    } first{dialog.get()};
    auto observer = vtkSmartPointer<vtkCallbackCommand>::New();
    observer->SetClientData(&first);
    observer->SetCallback([](vtkObject*, unsigned long, void* data, void*) {
        auto* seen = static_cast<FirstFrame*>(data);
        if (seen->frames++ == 0) {
            QWindow* shown = seen->dialog->windowHandle();
            seen->dialogOnScreen = shown && shown->isExposed();
        }
    });
    preview->renderWindow()->AddObserver(vtkCommand::StartEvent, observer);
    apptest::OnNextModal([&](QWidget* modal) {
        onscreen::WaitUntil([&] { return first.frames > 0; }, 180000);
        static_cast<QDialog*>(modal)->reject();
    });
    dialog->ShowModal();
    ASSERT_GT(first.frames, 0);
    EXPECT_TRUE(first.dialogOnScreen) << "the preview drew its first frame before the dialog was on screen";
}

// The client windows on screen from the bottom of the stack to the top.
std::vector<unsigned long> StackingOrder()
{
    const std::string out = xdesktop::Output("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    std::vector<unsigned long> order;
    const size_t hash = out.find('#');
    if (hash == std::string::npos)
        return order;
    for (std::string word : xdesktop::Words(out.substr(hash + 1))) {
        if (!word.empty() && word.back() == ',')
            word.pop_back();
        order.push_back(std::stoul(word, nullptr, 16));
    }
    return order;
}

// The day ImportEverything gives the series.
const platform::TDateTime ScanDay = platform::EncodeDate(2024, 3, 5);

// A user who opens Tools in the maximised main window of a patient without
// series and drops a large scan on it: the scan becomes the upper model of
// the series "Scan" through the import dialogs. What happens while the
// series is saved is the test's; a role dialog that is still open after the
// save is left with "Cancel Import".
class LongSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!apptest::HasDisplay())
            GTEST_SKIP() << "needs an X display";
        data = std::make_unique<apptest::SampleDataPath>();
        patient = data->PatientWithoutSeries("Fresh");
        scan = WriteLargeScan(data->Path() + "scan.stl", 400); // 320,000 triangles
        previousDialogs = SetImportDialogs(std::make_shared<ModelImportDialogs>());
    }
    void TearDown() override
    {
        window.reset();
        SetImportDialogs(previousDialogs);
        SetApplicationTitle("");
    }

    // whileSaving sees the progress window at the save's reports (when at
    // least a millisecond has passed since the one before).
    void ImportThroughTools(const std::function<void(TProgressForm*)>& whileSaving)
    {
        window = std::make_unique<TAPPCalyxa3D>();
        window->setWindowState(Qt::WindowMaximized);
        window->show();
        testpump::PumpEventsFor(200);
        apptest::NullProgress progress;
        window->OpenPatientSession(std::make_unique<CX3D::PatientDirectoryHandle>(patient, true, false), &progress);

        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            TProgressForm* form = ShownProgressForm();
            if (form && form->MessageLabel->text() == "Saving new series...")
                whileSaving(form);
        });
        watch.start(1);
        bool dropped = false, rolesGiven = false, modelsDone = false;
        std::vector<std::string> results;
        ModalScript script([&](QWidget* modal) -> ModalScript::Action {
            if (auto* t = qobject_cast<TTools*>(modal)) {
                if (!dropped) {
                    dropped = true;
                    return [this, t] { EXPECT_TRUE(apptest::DropFiles(t, {scan})); };
                }
                return modelsDone ? ModalScript::Action([t] { t->accept(); }) : nullptr;
            }
            if (auto* models = qobject_cast<TImportGenericModelsDialog*>(modal)) {
                if (!rolesGiven)
                    return [models] { models->ImportButton->click(); };
                return [models, &modelsDone] {
                    modelsDone = true;
                    models->reject();
                };
            }
            if (auto* roles = qobject_cast<TImportGenericModelSeriesDialog*>(modal)) {
                if (rolesGiven) // still open: the save did not happen
                    return [roles] { roles->CancelButton->click(); };
                rolesGiven = true;
            }
            return ImportEverything(modal, results);
        });
        window->findChild<QToolButton*>("ToolButton5")->click();
        watch.stop();
        ASSERT_TRUE(modelsDone) << "the import dialogs never finished";
    }

    std::unique_ptr<apptest::SampleDataPath> data;
    std::string patient;
    std::string scan;
    std::unique_ptr<TAPPCalyxa3D> window;
    std::shared_ptr<ImportDialogs> previousDialogs;
    testenv::PresenterScope boxes;
};

TEST_F(LongSaveTest, CancelIsDisabledWhileTheTestsCannotStopAndACancelTakenSavesNothing)
{
    std::vector<WindowPicture> duringTests;
    bool clickedDisabled = false, takenWhileDisabled = false;
    bool seenDisabled = false, takenWhenEnabled = false;
    ImportThroughTools([&](TProgressForm* form) {
        QPushButton* cancel = form->CancelButton;
        ASSERT_TRUE(cancel->isVisible());
        const int bar = form->ProgressBar->value();
        if (!cancel->isEnabled() && !form->CancelRequested()) {
            seenDisabled = true;
            // The tests of a first save cannot stop: Cancel says so, and a
            // click on it is no request that the save would ignore.
            if (!clickedDisabled && bar > 200 && bar < 800) {
                duringTests.push_back(PictureOf(form));
                QTest::mouseClick(cancel, Qt::LeftButton);
                clickedDisabled = true;
                takenWhileDisabled = form->CancelRequested();
            }
        } else if (seenDisabled && cancel->isEnabled() && !takenWhenEnabled) {
            // Enabled again once the files are written: a click is taken.
            QTest::mouseClick(cancel, Qt::LeftButton);
            takenWhenEnabled = form->CancelRequested();
        }
    });
    ASSERT_TRUE(clickedDisabled) << "Cancel was never disabled while the scan was tested";
    EXPECT_FALSE(takenWhileDisabled);
    for (const WindowPicture& picture : duringTests)
        ExpectWhole(picture);
    ASSERT_TRUE(takenWhenEnabled) << "Cancel was never enabled again during the save";
    // The cancel was honoured: no series, no model, nothing to reload.
    EXPECT_TRUE(GetPatientDirectorySeries(patient).empty());
    EXPECT_TRUE(FindModelFile(patient, Upper, ScanDay, 0, false, false).empty());
    ASSERT_NE(window->CurrentPatData(), nullptr);
    EXPECT_EQ(window->CurrentPatData()->SeriesDate(), 0);
    for (const auto& box : boxes.presenter->boxes)
        ADD_FAILURE() << box.text;
}

TEST_F(LongSaveTest, AClickOnTheMainWindowLeavesToolsAndItsDialogsInFront)
{
    if (!xdesktop::Available() || !onscreen::CanSendInput())
        GTEST_SKIP() << "needs an X display with a window manager, xdotool and xprop";
    std::vector<unsigned long> stacking;
    std::vector<std::pair<std::string, unsigned long>> others;
    ImportThroughTools([&](TProgressForm* form) {
        if (!stacking.empty() || form->ProgressBar->value() < 200)
            return;
        // A click on the main window's title bar, as a person makes it; the
        // window manager restacks the windows on its own meanwhile.
        const QRect frame = window->frameGeometry();
        const QPoint bar(frame.center().x(), (frame.top() + window->geometry().top()) / 2);
        ASSERT_TRUE(onscreen::Xdotool({"mousemove", "--sync", QString::number(bar.x()), QString::number(bar.y()),
                                       "click", "1"}));
        QThread::msleep(500);
        stacking = StackingOrder();
        // Every other window of the program that the window manager stacks.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            const unsigned long id = w->isVisible() ? w->winId() : 0;
            if (w != window.get() && std::find(stacking.begin(), stacking.end(), id) != stacking.end())
                others.emplace_back(w->metaObject()->className(), id);
        }
    });
    ASSERT_FALSE(stacking.empty()) << "the save ended before the click";
    const auto position = [&](unsigned long id) {
        return std::find(stacking.begin(), stacking.end(), id) - stacking.begin();
    };
    ASSERT_LT(position(window->winId()), static_cast<long>(stacking.size()));
    // Tools, the two import dialogs and the progress window.
    EXPECT_GE(others.size(), 4u);
    for (const auto& [name, id] : others)
        EXPECT_GT(position(id), position(window->winId())) << name << " went behind the main window";
    // The save went on, and the main window shows the new series.
    ASSERT_NE(window->CurrentPatData(), nullptr);
    EXPECT_EQ(window->CurrentPatData()->SeriesDate(), ScanDay);
}

} // namespace
