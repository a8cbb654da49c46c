#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <QVTKOpenGLNativeWidget.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <vtkAppendPolyData.h>
#include <vtkRenderWindow.h>

#include "platform/tests/EventPump.h"
#include "ImportGenericModelSeriesDialog.h"
#include "ImportGenericModelsDialog.h"
#include "ImportTestSupport.h"
#include "ModalScript.h"
#include "SegmentListOnScreen.h"
#include "general/tests/TestEnvironment.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RealTestData.h"

using namespace importtest;

namespace {

// Every test shows its dialog on the display, for a patient folder of its own,
// with message boxes recorded.
class PreviewScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasDisplay() || !onscreen::CanSendInput())
            GTEST_SKIP() << "needs a display with xdotool (run under xvfb-run)";
        std::filesystem::create_directories(patient);
    }

    TempFolder folder {"/tmp", "vld-import-preview-"};
    testenv::PresenterScope boxes;
    const std::string patient = folder.Root() + "/patient";
};

// A real upper arch, one object a tooth or the gum.
const std::string RealArch = std::string(VLD_TESTDATA_REAL) + "/sjtu-dental/case45_upper.stl";

std::vector<std::string> ShownSegmentTypes(QTreeWidget* list)
{
    std::vector<std::string> shown;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        shown.push_back(list->topLevelItem(i)->text(1).toStdString());
    return shown;
}

// What the X server shows of a widget, grabbed again until it shows what
// seen looks for (or ten seconds have passed): the last picture.
QImage ShownUntil(const QWidget* widget, const std::function<bool(const QImage&)>& seen)
{
    QImage picture;
    QElapsedTimer waited;
    waited.start();
    do {
        testpump::PumpEvents(50);
        const QPoint at = widget->mapToGlobal(QPoint(0, 0));
        picture = widget->screen()
                      ->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
                      .toImage()
                      .convertToFormat(QImage::Format_RGB32);
    } while (!seen(picture) && waited.elapsed() < 10000);
    return picture;
}

} // namespace

// The model dialog shows the selected object in its preview: a picture of
// the running dialog has the model drawn where the background would be.
TEST_F(PreviewScreenshotTest, TheSelectedObjectIsDrawnInThePreview)
{
    if (!std::filesystem::exists(RealArch))
        GTEST_SKIP() << realdata::Absent(RealArch);
    TImportGenericModelsDialog dialog(nullptr, patient, {RealArch});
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

// A person labels the right central incisor of a real upper arch with the
// mouse: once another row is selected, the list names every tooth after its
// place along the arch, the gum piece nothing, and the preview shows the whole
// arch with the selected tooth highlighted, as the X server shows it.
TEST_F(PreviewScreenshotTest, ATeethLabelShowsTheArchNumberedInTheList)
{
    if (!std::filesystem::exists(RealArch))
        GTEST_SKIP() << realdata::Absent(RealArch);
    TImportGenericModelsDialog dialog(nullptr, patient, {RealArch});
    const bool done = PlayOnceShown(dialog, [&] {
        // "case45_upper (object #6)": "Right Central Incisor"; then the other central incisor selected.
        ASSERT_NO_FATAL_FAILURE(ChooseOnScreen(dialog, 5, FirstToothItem + 7));
        ASSERT_NO_FATAL_FAILURE(ClickRow(dialog.FilesList, 6));
        std::vector<std::string> expected;
        for (int type = 2; type <= 14; ++type)
            expected.push_back(ToothNames[type]);
        expected.push_back("");
        EXPECT_EQ(ShownSegmentTypes(dialog.FilesList), expected);
        // The group is shown, the selected tooth in the highlight blue (the
        // gum piece above the upper teeth hides most of them from this view).
        const auto blueIn = [](const QImage& picture) {
            int blue = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    const QRgb c = picture.pixel(x, y);
                    blue += qBlue(c) > qRed(c) + 60 && qBlue(c) > qGreen(c) + 20;
                }
            return blue;
        };
        const QImage preview = ShownUntil(dialog.Preview, [&](const QImage& p) { return blueIn(p) > 10; });
        if (const char* keep = std::getenv("VLD_LABELS_SCREENSHOT")) {
            const QRect frame = dialog.frameGeometry();
            dialog.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(keep);
        }
        EXPECT_GT(blueIn(preview), 10);
        dialog.reject();
    });
    EXPECT_TRUE(done);
}


// The person of the issue: #6 set to "Right Central Incisor", then #1 to
// "Right 2nd Molar", one place further back than the count from #6 says. Both
// stay as set, the teeth between them, which the two contradict, show no
// type, the left side goes on from #6, and no tooth name is shown twice.
TEST_F(PreviewScreenshotTest, TwoContradictingLabelsByMouseShowNoToothNameTwice)
{
    if (!std::filesystem::exists(RealArch))
        GTEST_SKIP() << realdata::Absent(RealArch);
    TImportGenericModelsDialog dialog(nullptr, patient, {RealArch});
    const bool done = PlayOnceShown(dialog, [&] {
        ASSERT_NO_FATAL_FAILURE(ChooseOnScreen(dialog, 5, FirstToothItem + 7)); // #6 "Right Central Incisor"
        ASSERT_NO_FATAL_FAILURE(ChooseOnScreen(dialog, 0, FirstToothItem + 1)); // #1 "Right 2nd Molar"
        ASSERT_NO_FATAL_FAILURE(ClickRow(dialog.FilesList, 6));                 // another row
        if (const char* keep = std::getenv("VLD_CONTRADICT_SCREENSHOT")) {
            onscreen::SettledGrab(dialog.FilesList->viewport()); // the list repainted
            const QRect frame = dialog.frameGeometry();
            dialog.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(keep);
        }
        std::vector<std::string> expected = {ToothNames[1], "", "", "", "", ToothNames[7]};
        for (int type = 8; type <= 14; ++type)
            expected.push_back(ToothNames[type]);
        expected.push_back("");
        const std::vector<std::string> shown = ShownSegmentTypes(dialog.FilesList);
        EXPECT_EQ(shown, expected);
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (!shown[i].empty()) {
                EXPECT_EQ(std::count(shown.begin(), shown.end(), shown[i]), 1) << shown[i];
            }
        dialog.reject();
    });
    EXPECT_TRUE(done);
}

// A person labels a tooth of a real lower arch with the mouse, through the X
// server, and clicks nothing else: at once the list on screen names every
// other tooth after its place from that label, the gum piece nothing (each
// row's "Segment Type" cell as the X server shows it). A second label that
// agrees with what the list shows leaves the list on screen as it was.
// "<Clear>" on it empties the list at once; the next label brings back the
// type set by hand first as it was, and numbers the arch its way.
TEST_F(PreviewScreenshotTest, TheListShowsTheNumberingAsSoonAsATypeIsChosen)
{
    const std::string arch = std::string(VLD_TESTDATA_REAL) + "/sjtu-dental/case78_lower.stl";
    if (!std::filesystem::exists(arch))
        GTEST_SKIP() << realdata::Absent(arch);
    TImportGenericModelsDialog dialog(nullptr, patient, {arch});
    const bool done = PlayOnceShown(dialog, [&] {
        // #2 "Right 1st Premolar": the arch runs from #1, a "Right 2nd
        // Premolar", to #12, a "Left 2nd Molar".
        ASSERT_NO_FATAL_FAILURE(ChooseOnScreen(dialog, 1, FirstToothItem + 4));
        std::vector<std::string> expected;
        for (int type = 3; type <= 14; ++type)
            expected.push_back(ToothNames[type]);
        expected.push_back("");
        expected[1] = UnderTheChooser;
        EXPECT_EQ(SegmentTypesOnScreen(dialog.FilesList), expected);
        if (const char* keep = std::getenv("VLD_NUMBERING_SCREENSHOT")) {
            const QRect frame = dialog.frameGeometry();
            dialog.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(keep);
        }
        // #6 given the "Left Central Incisor" that the list shows for it.
        ASSERT_NO_FATAL_FAILURE(ChooseOnScreen(dialog, 5, FirstToothItem + 8));
        expected[1] = ToothNames[4];
        expected[5] = UnderTheChooser;
        EXPECT_EQ(SegmentTypesOnScreen(dialog.FilesList), expected);
        // "<Clear>" on #6: the file's objects are no group, and show no type.
        ASSERT_NO_FATAL_FAILURE(ChooseOnScreen(dialog, 5, ClearSegmentItem));
        std::vector<std::string> cleared(expected.size(), "");
        cleared[5] = UnderTheChooser;
        EXPECT_EQ(SegmentTypesOnScreen(dialog.FilesList), cleared);
        // #7 "Left Lateral Incisor", as the list showed it: the group is back,
        // #2 "Right 1st Premolar" as set by hand, and around it the same
        // numbering as before.
        ASSERT_NO_FATAL_FAILURE(ChooseOnScreen(dialog, 6, FirstToothItem + 9));
        expected[5] = ToothNames[8];
        expected[6] = UnderTheChooser;
        EXPECT_EQ(SegmentTypesOnScreen(dialog.FilesList), expected);
    });
    EXPECT_TRUE(done);
}

// The role dialog opens on a model wider than its preview is tall: the
// preview, as the X server shows it, holds the whole model, its ends clear of
// the left and right edges.
TEST_F(PreviewScreenshotTest, TheRoleDialogShowsAWideModelWhole)
{
    // Two long strips one above the other, seen from above: the model's
    // bounding sphere is wider than the model, which so keeps clear of the
    // edges of a view fitted to it.
    auto wide = vtkSmartPointer<vtkAppendPolyData>::New();
    wide->AddInputData(Strip(60, 0));
    wide->AddInputData(Strip(60, 0, 0, 20));
    wide->Update();
    TImportGenericModelSeriesDialog roles(nullptr, patient, {{"wide", wide->GetOutput()}}, {nullptr}, {{}});
    roles.FSkipOwnerCheck = true;
    QImage picture;
    PlayOnceShown(roles, [&] {
        // Once the model is on screen.
        picture = ShownUntil(roles.Preview, [](const QImage& p) {
            for (int y = 0; y < p.height(); ++y)
                for (int x = 0; x < p.width(); ++x)
                    if (p.pixel(x, y) != p.pixel(1, 1))
                        return true;
            return false;
        });
        roles.reject();
    });

    ASSERT_FALSE(picture.isNull());
    if (const char* keep = std::getenv("VLD_WIDE_SCREENSHOT"))
        picture.save(keep);
    ASSERT_LT(picture.width(), picture.height()) << "the preview is meant to be upright here";
    const QRgb background = picture.pixel(1, 1);
    int left = picture.width(), right = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0) << "nothing drawn";
    EXPECT_GT(left, 2);
    EXPECT_LT(right, picture.width() - 3);
    EXPECT_GT(right - left, picture.width() / 2);
}
