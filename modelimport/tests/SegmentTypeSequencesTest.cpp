// A person sets segment types one after another on real arches (read in
// place; skipped when absent) in the running "Import Models" dialog, with the
// mouse or the keyboard through the X server, and reads the "Segment Type"
// column as the X server shows it: a tooth type set by hand that leaves the
// numbering (now "Dental Soft Tissue", or the row skipped) steers nothing,
// and Enter in the open list only chooses the type.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "ImportGenericModelsDialog.h"
#include "ImportObjectList.h"
#include "ImportTestSupport.h"
#include "ModalScript.h"
#include "SegmentListOnScreen.h"
#include "general/tests/TestEnvironment.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RealTestData.h"

using namespace importtest;

namespace {

std::string RealArch(const std::string& file)
{
    return std::string(VLD_TESTDATA_REAL) + "/sjtu-dental/" + file;
}

// The input of the X server has been handled here.
void HandleInputSoFar()
{
    QGuiApplication::sync();
    QCoreApplication::processEvents();
}

// Selects row with the mouse, opens the "Segment Type" list with a click and
// goes to item with the arrow keys.
void HighlightByKeyboard(TImportGenericModelsDialog& dialog, int row, int item)
{
    QComboBox* combo = dialog.SegmentTypeComboBox;
    ASSERT_NO_FATAL_FAILURE(ClickRow(dialog.FilesList, row));
    ASSERT_TRUE(onscreen::WaitUntil([combo] { return combo->isVisible(); }, 10000));
    QAbstractItemView* popup = combo->view();
    for (int clicks = 0; !popup->isVisible(); ++clicks) {
        ASSERT_LT(clicks, 10) << "the list of types never opened";
        ASSERT_NO_FATAL_FAILURE(ClickOnScreen(combo->mapToGlobal(combo->rect().center())));
        onscreen::WaitUntil([popup] { return popup->isVisible(); }, 5000);
    }
    ASSERT_EQ(combo->model()->index(item, 0).data().toString().toStdString(), SegmentItemText(item));
    for (int keys = 0; popup->currentIndex().row() != item; ++keys) {
        ASSERT_LT(keys, 40) << "the arrow keys never reached the entry";
        const int before = popup->currentIndex().row();
        ASSERT_TRUE(onscreen::Xdotool({"key", before < item ? "Down" : "Up"}));
        onscreen::WaitUntil([&] { return popup->currentIndex().row() != before; }, 5000);
    }
}

// As above, then takes the entry with Enter, as a person who chooses with the
// keyboard does.
void ChooseByKeyboard(TImportGenericModelsDialog& dialog, int row, int item)
{
    ASSERT_NO_FATAL_FAILURE(HighlightByKeyboard(dialog, row, item));
    QAbstractItemView* popup = dialog.SegmentTypeComboBox->view();
    ASSERT_TRUE(onscreen::Xdotool({"key", "Return"}));
    ASSERT_TRUE(onscreen::WaitUntil([popup] { return !popup->isVisible(); }, 10000));
    HandleInputSoFar();
}

enum class By { Mouse, Keyboard };

struct Step {
    int object; // #n as the list names it, from 1
    int item;   // of the "Segment Type" list
    By by;
};

constexpr int SkipItem = SkipSegmentItem;
constexpr int Soft = FirstToothItem + DentalSoftTissue;
constexpr int Tooth(int type)
{
    return FirstToothItem + type;
}

struct Sequence {
    const char* file;
    std::vector<Step> steps;
    // What each row's cell shows after the last step: a tooth type, "" for
    // none, -1 for "<Skip>"; the last step's row lies under the chooser.
    std::vector<int> shown;
};

std::vector<std::string> Names(const Sequence& s)
{
    std::vector<std::string> names;
    for (int type : s.shown)
        names.push_back(type == NoSegment ? "" : type < 0 ? SkipSegmentText : ToothNames[type]);
    names[s.steps.back().object - 1] = UnderTheChooser;
    return names;
}

constexpr int None = NoSegment;
constexpr int Skipped = -1;

} // namespace

TEST(SegmentTypeSequencesTest, TheListShowsTheNumberingFromTheTypesThatStillShow)
{
    if (!HasDisplay() || !onscreen::CanSendInput())
        GTEST_SKIP() << "needs a display with xdotool (run under xvfb-run)";
    testenv::PresenterScope boxes;
    const By M = By::Mouse, K = By::Keyboard;
    const std::vector<Sequence> sequences = {
        // #6 "Right Central Incisor", #3 "Right 2nd Premolar" (one off the
        // count), #3 "Dental Soft Tissue": counted from #6 again, so that #6
        // given again the type it shows changes nothing.
        {"case45_upper.stl",
         {{6, Tooth(7), M}, {3, Tooth(5), K}, {3, Soft, K}, {6, Tooth(7), M}},
         {2, 3, DentalSoftTissue, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, None}},
        // #5 "Right Lateral Incisor", then "<Skip>", then #6 "Left Central
        // Incisor": the skipped #5 still stands between #4 and #6.
        {"case45_upper.stl",
         {{5, Tooth(6), K}, {5, SkipItem, K}, {6, Tooth(8), K}},
         {3, 4, 5, 6, Skipped, 8, 9, 10, 11, 12, 13, 14, 15, None}},
        // The lower arch, numbered from the patient's left.
        {"case78_lower.stl",
         {{6, Tooth(8), M}, {3, Tooth(9), K}, {3, Soft, M}, {6, Tooth(8), K}},
         {13, 12, DentalSoftTissue, 10, 9, 8, 7, 6, 5, 4, 3, 2, None}},
        {"case78_lower.stl",
         {{5, Tooth(9), M}, {5, SkipItem, M}, {6, Tooth(7), M}},
         {12, 11, 10, 9, Skipped, 7, 6, 5, 4, 3, 2, 1, None}},
        {"case59_upper.stl",
         {{6, Tooth(7), K}, {3, Tooth(5), M}, {3, Soft, K}, {6, Tooth(7), K}},
         {2, 3, DentalSoftTissue, 5, 6, 7, 8, 9, 10, 11, 12, None}},
        {"case59_upper.stl",
         {{5, Tooth(6), M}, {5, SkipItem, K}, {6, Tooth(8), M}},
         {3, 4, 5, 6, Skipped, 8, 9, 10, 11, 12, 13, None}},
    };
    for (const Sequence& s : sequences) {
        const std::string arch = RealArch(s.file);
        if (!std::filesystem::exists(arch))
            GTEST_SKIP() << realdata::Absent(arch);
        std::string trace = s.file;
        for (const Step& step : s.steps)
            trace += " #" + std::to_string(step.object) + "=" + SegmentItemText(step.item) +
                     (step.by == K ? " (keys)" : "");
        SCOPED_TRACE(trace);

        TempFolder folder {"/tmp", "vld-segment-types-"};
        const std::string patient = folder.Root() + "/patient";
        std::filesystem::create_directories(patient);
        TImportGenericModelsDialog dialog(nullptr, patient, {arch});
        ASSERT_EQ(dialog.FilesList->topLevelItemCount(), static_cast<int>(s.shown.size()));
        // Any other window that opens (the role dialog of an import) is noted
        // and closed.
        bool importPressed = false;
        QObject::connect(dialog.ImportButton, &QPushButton::clicked, [&] { importPressed = true; });
        std::vector<std::string> opened;
        ModalScript others([&](QWidget* modal) -> ModalScript::Action {
            auto* other = qobject_cast<QDialog*>(modal);
            if (!other || other == &dialog)
                return nullptr;
            return [&, other] {
                opened.push_back(other->windowTitle().toStdString());
                other->reject();
            };
        });
        const bool done = PlayOnceShown(dialog, [&] {
            for (const Step& step : s.steps) {
                if (step.by == By::Keyboard)
                    ASSERT_NO_FATAL_FAILURE(ChooseByKeyboard(dialog, step.object - 1, step.item));
                else
                    ASSERT_NO_FATAL_FAILURE(ChooseOnScreen(dialog, step.object - 1, step.item));
                // The choice is taken, and nothing else happened.
                ASSERT_EQ(dialog.SegmentTypeComboBox->currentIndex(), step.item) << "#" << step.object;
                ASSERT_FALSE(importPressed) << "#" << step.object;
                ASSERT_EQ(opened, std::vector<std::string>()) << "#" << step.object;
                ASSERT_TRUE(dialog.isVisible());
            }
            EXPECT_EQ(SegmentTypesOnScreen(dialog.FilesList), Names(s));
        });
        EXPECT_TRUE(done);
        EXPECT_FALSE(importPressed);
        EXPECT_EQ(opened, std::vector<std::string>());
    }
}

// Where the window system hands Enter to the dialog's focus widget while the
// list is open (the keyboard's focus stays with the dialog), the list takes it
// all the same: the highlighted type is chosen, the list closes, and the
// dialog's default button "Import to series..." is not pressed.
TEST(SegmentTypeSequencesTest, EnterHandedToTheDialogWhileTheListIsOpenOnlyChoosesTheType)
{
    if (!HasDisplay() || !onscreen::CanSendInput())
        GTEST_SKIP() << "needs a display with xdotool (run under xvfb-run)";
    testenv::PresenterScope boxes;
    for (const char* file : {"case45_upper.stl", "case78_lower.stl", "case59_upper.stl"}) {
        SCOPED_TRACE(file);
        const std::string arch = RealArch(file);
        if (!std::filesystem::exists(arch))
            GTEST_SKIP() << realdata::Absent(arch);
        TempFolder folder {"/tmp", "vld-segment-enter-"};
        const std::string patient = folder.Root() + "/patient";
        std::filesystem::create_directories(patient);
        TImportGenericModelsDialog dialog(nullptr, patient, {arch});
        bool importPressed = false;
        QObject::connect(dialog.ImportButton, &QPushButton::clicked, [&] { importPressed = true; });
        std::vector<std::string> opened;
        ModalScript others([&](QWidget* modal) -> ModalScript::Action {
            auto* other = qobject_cast<QDialog*>(modal);
            if (!other || other == &dialog)
                return nullptr;
            return [&, other] {
                opened.push_back(other->windowTitle().toStdString());
                other->reject();
            };
        });
        const bool done = PlayOnceShown(dialog, [&] {
            // #6 "Right Central Incisor" on the upper arches, "Left Central
            // Incisor" on the lower one: the type its place has.
            const bool lower = std::string(file).find("lower") != std::string::npos;
            const int type = lower ? 8 : 7;
            ASSERT_NO_FATAL_FAILURE(HighlightByKeyboard(dialog, 5, Tooth(type)));
            QWidget* focus = dialog.focusWidget();
            ASSERT_NE(focus, nullptr);
            QTest::keyClick(focus, Qt::Key_Return);
            HandleInputSoFar();
            EXPECT_FALSE(dialog.SegmentTypeComboBox->view()->isVisible());
            EXPECT_EQ(dialog.SegmentTypeComboBox->currentIndex(), Tooth(type));
            EXPECT_FALSE(importPressed);
            EXPECT_EQ(opened, std::vector<std::string>());
            ASSERT_TRUE(dialog.isVisible());
            // The list shows the arch numbered from it.
            const std::vector<std::string> shown = SegmentTypesOnScreen(dialog.FilesList);
            ASSERT_GT(shown.size(), 7u);
            EXPECT_EQ(shown[5], UnderTheChooser);
            // The lower arch runs from the patient's left.
            EXPECT_EQ(shown[4], ToothNames[lower ? type + 1 : type - 1]);
            EXPECT_EQ(shown[6], ToothNames[lower ? type - 1 : type + 1]);
        });
        EXPECT_TRUE(done);
        EXPECT_FALSE(importPressed);
    }
}
