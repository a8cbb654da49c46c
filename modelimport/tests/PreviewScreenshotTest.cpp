#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTreeWidget>
#include <QVTKOpenGLNativeWidget.h>

#include <filesystem>

#include <vtkRenderWindow.h>

#include "ImportGenericModelsDialog.h"
#include "ImportTestSupport.h"
#include "ModalScript.h"
#include "general/tests/TestEnvironment.h"
#include "platform/tests/TempFolder.h"

using namespace importtest;

// The model dialog shows the selected object in its preview: a picture of
// the running dialog has the model drawn where the background would be.
TEST(PreviewScreenshotTest, TheSelectedObjectIsDrawnInThePreview)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    const std::string arch = std::string(VLD_TESTDATA_REAL) + "/sjtu-dental/case45_upper.stl";
    if (!std::filesystem::exists(arch))
        GTEST_SKIP() << "real test data absent";
    TempFolder folder("/tmp", "vld-import-shot-");
    testenv::PresenterScope boxes;
    const std::string patient = folder.Root() + "/patient";
    std::filesystem::create_directories(patient);

    TImportGenericModelsDialog dialog(nullptr, patient, {arch});
    dialog.SetPopupMode(pmExplicit);
    dialog.SetPopupParent(nullptr);
    QImage picture;
    ModalScript script([&](QWidget* modal) -> ModalScript::Action {
        if (modal != &dialog || !dialog.Preview->isValid())
            return nullptr;
        return [&] {
            dialog.SelectRow(3);
            dialog.Preview->renderWindow()->Render();
            picture = dialog.Preview->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
            dialog.reject();
        };
    });
    dialog.ShowModal();

    ASSERT_FALSE(picture.isNull());
    if (const char* keep = std::getenv("VLD_KEEP_SCREENSHOT"))
        picture.save(keep);
    ASSERT_GT(picture.width(), 100);
    const QRgb background = picture.pixel(1, 1);
    int drawn = 0, total = 0;
    for (int y = picture.height() / 3; y < 2 * picture.height() / 3; ++y)
        for (int x = picture.width() / 3; x < 2 * picture.width() / 3; ++x, ++total)
            drawn += picture.pixel(x, y) != background;
    EXPECT_GT(drawn, total / 4) << drawn << " of " << total;
    // The selected, ungrouped object is drawn in the model grey.
    const QRgb centre = picture.pixel(picture.width() / 2, picture.height() / 2);
    EXPECT_NEAR(qRed(centre), qBlue(centre), 3);
}
