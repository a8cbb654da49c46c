// Textured scans made by other tools, imported through the Tools window's
// "Import Series..." with the real import dialogs: shown whole in the main
// window, and kept whole on disk when one jaw of a swapped series is replaced.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <vtkImageData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "AppTestSupport.h"
#include "app3d/Main.h"
#include "app3d/PatientDirectoryHandle.h"
#include "app3d/Tools1.h"
#include "common/ModelTexture.h"
#include "general/Cx3dtavrimo.h"
#include "modelimport/ImportGenericModelsDialog.h"
#include "modelimport/InstallImportDialogs.h"
#include "modelimport/tests/ImportScript.h"
#include "patientstore/Changeseries.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/SeriesInfo.h"
#include "platform/FileDialog.h"
#include "platform/tests/OnScreen.h"
#include "session3d/Child3D1.h"
#include "session3d/PatData.h"
#include "session3d/tests/WaitForViews.h"
#include "platform/tests/RealTestData.h"

namespace {

namespace fs = std::filesystem;
using platform::MessageBoxResult;

const std::string kReal = VLD_TESTDATA_REAL;

// Of the pairs of side-by-side pixels of the model, the share whose colours
// differ strongly: a picture cut into shards has many such pairs, a whole one
// few (only along the edges of what it shows).
double ShardShare(const QImage& image)
{
    int pairs = 0, sharp = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x + 1 < image.width(); ++x) {
            const QRgb a = image.pixel(x, y), b = image.pixel(x + 1, y);
            if (!apptest::IsModelPixel(a) || !apptest::IsModelPixel(b))
                continue;
            ++pairs;
            sharp += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60;
        }
    return pairs ? double(sharp) / pairs : 1.0;
}

class TexturedSeriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!apptest::HasDisplay())
            GTEST_SKIP() << "needs an X display with OpenGL";
        data = std::make_unique<apptest::SampleDataPath>();
        InstallImportDialogs();
        files = std::make_shared<platform::ScriptedFileDialogPresenter>();
        previousFiles = platform::SetFileDialogPresenter(files);
        // Yes to the swap and to replacing a series.
        boxes.presenter->answer = MessageBoxResult::Yes;
    }
    void TearDown() override
    {
        window.reset();
        tools.reset();
        platform::SetFileDialogPresenter(previousFiles);
        SetImportDialogs(nullptr);
        SetApplicationTitle("");
    }

    void OpenTools()
    {
        tools = std::make_unique<TTools>(nullptr, "000123", 1.0);
        // Shown without its modal run, which the owner rules expect.
        tools->FSkipOwnerCheck = true;
        tools->resize(860, 614);
        tools->show();
        onscreen::WaitUntil([&] { return tools->windowHandle() && tools->windowHandle()->isExposed(); }, 180000);
    }

    // "Import Series..." with the file, every object as the upper model, into
    // the series of that name and date; Ignore at the integrity question.
    // seen gets the model dialog's preview as the screen shows it.
    void ImportAsUpper(const std::string& file, const std::string& name, const QDate& date, QImage* seen = nullptr)
    {
        files->Confirm({file});
        std::vector<std::string> results;
        bool looking = false; // the script waits for the preview meanwhile
        ModalScript script([&](QWidget* modal) -> ModalScript::Action {
            if (looking)
                return nullptr;
            auto* models = qobject_cast<TImportGenericModelsDialog*>(modal);
            if (models && seen && !models->Entries().empty()) {
                if (!models->Preview->isValid())
                    return nullptr;
                return [models, seen, &looking] {
                    looking = true;
                    models->SelectRow(0);
                    onscreen::WaitUntil(
                        [&] { return apptest::CountModelPixels(onscreen::Grab(models->Preview)) > 2000; }, 180000);
                    *seen = onscreen::SettledGrab(models->Preview);
                    looking = false;
                    models->ImportButton->click();
                };
            }
            if (auto* series = qobject_cast<TChangeSeries*>(modal))
                return [series, name, date] {
                    series->SeriesName->setEditText(QString::fromStdString(name));
                    series->SeriesDate->setDate(date);
                    series->OKButton->click();
                };
            return ImportEverything(modal, results);
        });
        tools->ImportButtonClick();
    }

    // The main window on the sample patient, maximised, once its 3D view
    // shows the models on screen.
    void OpenMainWindow()
    {
        window = std::make_unique<TAPPCalyxa3D>();
        apptest::NullProgress progress;
        window->OpenPatientSession(
            std::make_unique<CX3D::PatientDirectoryHandle>(data->SamplePatient(), true, false), &progress);
        ASSERT_NE(window->CurrentPatData(), nullptr);
        window->setGeometry(window->screen()->availableGeometry());
        window->showMaximized();
        WaitForSessionViews([this] { return window->CurrentPatData(); });
        ASSERT_TRUE(onscreen::WaitUntil(
            [this] { return apptest::CountModelPixels(onscreen::Grab(View3DWidget())) > 2000; }, 180000))
            << "the 3D view never showed the model";
    }
    QWidget* View3DWidget() const { return window->CurrentPatData()->View(View3D)->vtkWindow1(); }

    std::unique_ptr<apptest::SampleDataPath> data;
    std::unique_ptr<TTools> tools;
    std::unique_ptr<TAPPCalyxa3D> window;
    std::shared_ptr<platform::ScriptedFileDialogPresenter> files;
    std::shared_ptr<platform::FileDialogPresenter> previousFiles;
    testenv::PresenterScope boxes;
};

TEST_F(TexturedSeriesTest, AnImportedTexturedScanShowsInTheMainWindowAsInItsPreview)
{
    const std::string sub = kReal + "/meshlab/sub.obj";
    if (!fs::exists(sub))
        GTEST_SKIP() << realdata::Absent(sub);
    OpenTools();
    QImage preview;
    ImportAsUpper(sub, "Submarine", QDate(2025, 6, 2), &preview);
    ASSERT_FALSE(preview.isNull()) << "the import preview never held still";
    tools.reset();
    OpenMainWindow();
    const QImage shown = onscreen::SettledGrab(View3DWidget());
    ASSERT_FALSE(shown.isNull());
    if (const char* keep = std::getenv("VLD_TEXTURE_SCREENSHOT")) {
        preview.save(QString(keep) + "-preview.png");
        shown.save(QString(keep) + "-main.png");
    }
    // Both show the texture whole: a model drawn with texture coordinates
    // taken from other corners is speckled all over (well over half its pairs).
    EXPECT_LT(ShardShare(preview), 0.2);
    EXPECT_LT(ShardShare(shown), ShardShare(preview) + 0.1);
}

TEST_F(TexturedSeriesTest, ReplacingOneJawOfASwappedTexturedSeriesKeepsTheOthersTexture)
{
    const std::string scan = kReal + "/iosseg/003_U.ply";
    if (!fs::exists(scan))
        GTEST_SKIP() << realdata::Absent(scan);
    const std::string patient = data->SamplePatient();
    OpenTools();
    ASSERT_EQ(tools->ListBox1->count(), 2);
    tools->ListBox1->setCurrentRow(1); // "Progress", the textured series
    const SeriesInfo progress = tools->GetSeriesRows()[1];
    ASSERT_EQ(progress.Name, "Progress");
    ASSERT_FALSE(tools->Rotate180->isChecked());
    tools->SwapULClick();
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u) << "the swap asks first";

    ImportAsUpper(scan, "Progress", QDate(2025, 1, 14));

    const std::string upper = FindModelFile(patient, Upper, progress.Date, 0, true, false);
    const std::string lower = FindModelFile(patient, Lower, progress.Date, 0, true, false);
    ASSERT_FALSE(upper.empty());
    ASSERT_FALSE(lower.empty());
    EXPECT_TRUE(GetModelTextureFileName((patient + upper).c_str()).empty()) << "the new upper scan has no texture";
    // The lower model (the former upper one) keeps its texture...
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto image = vtkSmartPointer<vtkImageData>::New();
    EXPECT_EQ(LoadPlyWithTexture((patient + lower).c_str(), mesh, image, nullptr), kModelLoaded);
    // ...and on disk every texture a model names is there, and none is left
    // that no model names.
    std::set<std::string> named, textures;
    for (const fs::directory_entry& entry : fs::directory_iterator(patient)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".jpg")
            textures.insert(name);
        if (entry.path().extension() == ".ply") {
            const std::string texture = GetModelTextureFileName(entry.path().string().c_str());
            if (texture.empty())
                continue;
            named.insert(texture);
            EXPECT_TRUE(fs::exists(patient + texture)) << name << " names the missing texture " << texture;
        }
    }
    EXPECT_EQ(textures, named);
}

} // namespace
