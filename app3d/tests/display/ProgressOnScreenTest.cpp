// The progress window as the screen shows it: whole (text, bar, Cancel) when
// its task begins, and painted while the import dialog reads a large scan.
#include <gtest/gtest.h>

#include <QPixmap>
#include <QProgressBar>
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

#include "AppTestSupport.h"
#include "general/ProgressForm.h"
#include "modelimport/ImportGenericModelsDialog.h"
#include "platform/tests/OnScreen.h"

namespace {

// The window on screen and as Qt draws it, at one moment.
struct WindowPicture {
    QImage onScreen;
    QImage drawn;
    int bar = 0;
};

TProgressForm* ShownProgressForm()
{
    auto* form = qobject_cast<TProgressForm*>(QApplication::activeModalWidget());
    return form && form->isVisible() ? form : nullptr;
}

WindowPicture PictureOf(TProgressForm* form)
{
    return {onscreen::Grab(form), form->grab().toImage().convertToFormat(QImage::Format_RGB32),
            form->ProgressBar->value()};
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
        onscreen::WaitUntil([&] { return first.frames > 0; }, 10000);
        static_cast<QDialog*>(modal)->reject();
    });
    dialog->ShowModal();
    ASSERT_GT(first.frames, 0);
    EXPECT_TRUE(first.dialogOnScreen) << "the preview drew its first frame before the dialog was on screen";
}

} // namespace
