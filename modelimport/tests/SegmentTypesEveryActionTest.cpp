// A person works the "Segment Type" column of "Import Models" on two real
// arches (read in place; skipped when absent) with the mouse through the X
// server, and imports the first one in between. After every single action
// each file's rows show the numbering counted from the tooth types set by
// hand that still show on that file's teeth, whatever was imported, skipped or
// given to the gum plate before, and a row's tick follows its group at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ImportGenericModelsDialog.h"
#include "ImportObjectList.h"
#include "ImportScript.h"
#include "ImportTestSupport.h"
#include "ModalScript.h"
#include "SegmentListOnScreen.h"
#include "general/tests/TestEnvironment.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RealTestData.h"

using namespace importtest;

namespace {

const char* const Upper45 = "case45_upper.stl"; // 13 teeth, "Right 2nd Molar" to "Left 2nd Molar", the gum last
const char* const Lower78 = "case78_lower.stl"; // 12 teeth, "Left 2nd Molar" to "Right 1st Molar", the gum last

// Builds the path of a real arch under the test data folder; the file may be absent, so every use
// first checks that it exists.
std::string RealArch(const std::string& file)
{
    return std::string(VLD_TESTDATA_REAL) + "/sjtu-dental/" + file;
}

// Short names for the values of a row as Shown records them, so the expected tables below stay
// readable; Skipped (-1) stands for a row that shows "<Skip>".
constexpr int None = NoSegment;
constexpr int Soft = DentalSoftTissue;
constexpr int Skipped = -1;
// The *Item names are indices into the "Segment Type" list and go into Action::item, while None,
// Soft and Skipped are tooth types read back from a row and go into Shown::types.
constexpr int SkipItem = SkipSegmentItem;
constexpr int SoftItem = FirstToothItem + DentalSoftTissue;
constexpr int ClearItem = ClearSegmentItem;
// Tick and Select are negative, so they never equal an index of the list, which starts at 0; Tick
// shares -1 with Skipped, but the two live in different fields.
constexpr int Tick = -1;   // a click on the object's check box, not a type
constexpr int Select = -2; // a click on the object's name: selected, nothing chosen
// Maps a tooth type to its entry in the list by the offset FirstToothItem; for example, Tooth(7)
// is entry FirstToothItem + 7.
constexpr int Tooth(int type)
{
    return FirstToothItem + type;
}

// One action of the person: a choice in the "Segment Type" list of object #n
// of a file, a click on its check box (Tick) or on its name (Select), or
// "Import to series..." (file empty).
struct Action {
    const char* file;
    int object;
    int item;
};
// An empty file name marks the import; Describe and the step loop test file[0], so file must never
// be null in any Action.
const Action ImportToSeries {"", 0, 0};

// What a file's rows show after an action: a type, None, or Skipped; and,
// when given, their ticks ('x' ticked, '.' not).
struct Shown {
    const char* file;
    std::vector<int> types;
    // Left empty, the ticks are not checked: ShownFor then returns an empty string as well, so the
    // comparison of ticks always passes.
    std::string ticks = "";
};

// Any leaves the button unchecked after a step; Grey and Enabled compare isEnabled() against false
// and true.
enum class Button { Any, Grey, Enabled };

struct Step {
    Action action;
    std::vector<Shown> shown;
    Button import = Button::Any; // "Import to series..." afterwards
};

struct Sequence {
    const char* what;
    std::vector<const char*> files;
    std::vector<Step> steps;
};

// The numbering of the whole upper arch when it is counted from a type set by hand: 13 teeth with
// types 2 to 14, then None for the gum plate in row 14.
const std::vector<int> Upper45Arch = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, None};
// The lower arch runs from the patient's left, so its types fall from 13 to 2, with the gum plate
// in row 13 again showing None.
const std::vector<int> Lower78Arch = {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, None};

// The arch with some rows changed (object #n, from 1).
std::vector<int> With(std::vector<int> types, const std::map<int, int>& changed)
{
    for (const auto& [object, type] : changed)
        types[object - 1] = type;
    return types;
}

// A file whose rows show no type at all, with the listed rows changed; rows must be the file's
// full row count (up or low) for the comparison to match.
std::vector<int> Nothing(int rows, const std::map<int, int>& changed = {})
{
    return With(std::vector<int>(rows, None), changed);
}

// Cuts at the last dot, so "case45_upper.stl" gives "case45_upper"; a name without a dot comes
// back whole, because rfind yields npos and substr(0, npos) keeps everything.
std::string FileStem(const std::string& file)
{
    return file.substr(0, file.rfind('.'));
}

// The list row of object #n of a file (-1 when it is not in the list).
int RowOf(QTreeWidget* list, const std::string& file, int object)
{
    const QString name = QString::fromStdString(FileStem(file) + " (object #" + std::to_string(object) + ")");
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        if (list->topLevelItem(row)->text(0) == name)
            return row;
    return -1;
}

// What the rows of a file that are still in the list show, in the Shown form.
Shown ShownFor(QTreeWidget* list, const std::string& file, bool withTicks)
{
    // The file field stays null; only types and ticks are compared by the caller.
    Shown shown {nullptr, {}, ""};
    std::string ticks;
    for (int object = 1; object <= 64; ++object) {
        const int row = RowOf(list, file, object);
        if (row < 0)
            continue;
        const std::string text = list->topLevelItem(row)->text(1).toStdString();
        int type = text == SkipSegmentText ? Skipped : None;
        for (int t = FirstToothSegment; t <= DentalSoftTissue; ++t)
            if (text == ToothNames[t])
                type = t;
        shown.types.push_back(type);
        ticks += list->topLevelItem(row)->checkState(0) == Qt::Checked ? 'x' : '.';
    }
    // Ticks are gathered for every row but returned only when the expectation gives them, matching
    // the empty default of Shown::ticks.
    if (withTicks)
        shown.ticks = ticks;
    return shown;
}

// Produces the text of the SCOPED_TRACE for a step; the empty file is tested first because
// ImportToSeries also has item 0, which would otherwise read as a list entry.
std::string Describe(const Action& a)
{
    if (!a.file[0])
        return "Import to series...";
    if (a.item == Tick)
        return std::string(a.file) + " #" + std::to_string(a.object) + " check box";
    if (a.item == Select)
        return std::string(a.file) + " #" + std::to_string(a.object) + " name";
    return std::string(a.file) + " #" + std::to_string(a.object) + "=" + SegmentItemText(a.item);
}

} // namespace

TEST(SegmentTypesEveryActionTest, EachFileShowsTheNumberingOfTheTypesSetByHandThatStillShow)
{
    // Clicks and list choices go through the X server with xdotool, so without a display or input
    // the whole test is skipped.
    if (!HasDisplay() || !onscreen::CanSendInput())
        GTEST_SKIP() << "needs a display with xdotool (run under xvfb-run)";
    testenv::PresenterScope boxes;
    // Row counts of the two arches, 14 and 13, for Nothing() in the tables below.
    const int up = static_cast<int>(Upper45Arch.size()), low = static_cast<int>(Lower78Arch.size());
    const std::vector<Sequence> sequences = {
        {"after the first file was imported, the second file's only type set by hand is skipped",
         {Upper45, Lower78},
         {{{Upper45, 1, Tooth(2)}, {{Upper45, Upper45Arch}, {Lower78, Nothing(low)}}},
          {{Lower78, 6, Tooth(8)}, {{Upper45, Upper45Arch}, {Lower78, Lower78Arch}}},
          {ImportToSeries, {{Lower78, Lower78Arch}}},
          {{Lower78, 6, SkipItem}, {{Lower78, Nothing(low, {{6, Skipped}})}}}}},
        {"after the first file was imported, the second file's three types set by hand become soft tissue",
         {Upper45, Lower78},
         {{{Upper45, 1, Tooth(2)}, {{Upper45, Upper45Arch}}},
          {{Lower78, 6, Tooth(8)}, {{Lower78, Lower78Arch}}},
          {{Lower78, 3, Tooth(11)}, {{Lower78, Lower78Arch}}},
          {{Lower78, 9, Tooth(5)}, {{Lower78, Lower78Arch}}},
          {ImportToSeries, {{Lower78, Lower78Arch}}},
          {{Lower78, 6, SoftItem}, {{Lower78, With(Lower78Arch, {{6, Soft}})}}},
          {{Lower78, 3, SoftItem}, {{Lower78, With(Lower78Arch, {{3, Soft}, {6, Soft}})}}},
          {{Lower78, 9, SoftItem}, {{Lower78, Nothing(low, {{3, Soft}, {6, Soft}, {9, Soft}})}}}}},
        {"the gum plate holds a type when the only tooth set by hand becomes soft tissue",
         {Upper45},
         {{{Upper45, 6, Tooth(7)}, {{Upper45, Upper45Arch}}},
          {{Upper45, 14, Tooth(15)}, {{Upper45, With(Upper45Arch, {{14, 15}})}}},
          {{Upper45, 6, SoftItem}, {{Upper45, Nothing(up, {{6, Soft}, {14, 15}})}}},
          {{Upper45, 3, Tooth(4)}, {{Upper45, With(Upper45Arch, {{6, Soft}, {14, 15}})}}}}},
        {"the gum plate holds a type when the only tooth set by hand is skipped",
         {Lower78},
         {{{Lower78, 13, Tooth(0)}, {{Lower78, Nothing(low, {{13, 0}})}}},
          {{Lower78, 5, Tooth(9)}, {{Lower78, With(Lower78Arch, {{13, 0}})}}},
          {{Lower78, 5, SkipItem}, {{Lower78, Nothing(low, {{5, Skipped}, {13, 0}})}}}}},
        {"a type on the gum plate takes no type from a tooth and changes no count",
         {Lower78},
         {{{Lower78, 7, Tooth(7)}, {{Lower78, Lower78Arch}}},
          {{Lower78, 13, Tooth(7)}, {{Lower78, With(Lower78Arch, {{13, 7}})}}},
          {{Lower78, 13, SoftItem}, {{Lower78, With(Lower78Arch, {{13, Soft}})}}},
          {{Lower78, 13, Tooth(6)}, {{Lower78, With(Lower78Arch, {{13, 6}})}}},
          {{Lower78, 11, Tooth(3)}, {{Lower78, With(Lower78Arch, {{13, 6}})}}},
          {{Lower78, 13, Tooth(3)}, {{Lower78, With(Lower78Arch, {{13, 3}})}}},
          {{Lower78, 13, SoftItem}, {{Lower78, With(Lower78Arch, {{13, Soft}})}}}}},
        {"a gum plate typed first keeps its type beside the tooth given the same type",
         {Lower78},
         {{{Lower78, 13, Tooth(7)}, {{Lower78, Nothing(low, {{13, 7}})}}},
          {{Lower78, 7, Tooth(7)}, {{Lower78, With(Lower78Arch, {{13, 7}})}}}}},
        {"after <Clear>, a skipped row given a type again takes its file's tick",
         {Upper45},
         {{{Upper45, 1, Tooth(2)}, {{Upper45, Upper45Arch, "xxxxxxxxxxxxxx"}}},
          {{Upper45, 4, SkipItem}, {{Upper45, With(Upper45Arch, {{4, Skipped}}), "xxx.xxxxxxxxxx"}}},
          {{Upper45, 1, ClearItem}, {{Upper45, Nothing(up, {{4, Skipped}}), "xxx.xxxxxxxxxx"}}},
          {{Upper45, 4, Tooth(5)}, {{Upper45, Upper45Arch, "xxxxxxxxxxxxxx"}}, Button::Enabled}}},
        {"after an import, the rows the person unticked or skipped stay unticked",
         {Upper45, Lower78},
         {{{Upper45, 1, Tooth(2)}, {{Upper45, Upper45Arch, "xxxxxxxxxxxxxx"}, {Lower78, Nothing(low), "............."}}},
          {{Lower78, 7, Tooth(7)}, {{Lower78, Lower78Arch, "............."}}},
          {{Lower78, 1, Tick}, {{Lower78, Lower78Arch, "xxxxxxxxxxxxx"}}},
          {{Lower78, 13, SkipItem}, {{Lower78, With(Lower78Arch, {{13, Skipped}}), "xxxxxxxxxxxx."}}},
          {{Lower78, 2, Tick}, {{Lower78, With(Lower78Arch, {{13, Skipped}}), "............."}}},
          {ImportToSeries, {{Lower78, With(Lower78Arch, {{13, Skipped}}), "............."}}, Button::Grey}}},
        {"ticked <Skip> rows alone are nothing to import, and a <Skip> row is never imported",
         {Lower78},
         {{{Lower78, 3, Tooth(11)}, {{Lower78, Lower78Arch, "xxxxxxxxxxxxx"}}},
          {{Lower78, 1, SkipItem}, {{Lower78, With(Lower78Arch, {{1, Skipped}}), ".xxxxxxxxxxxx"}}},
          {{Lower78, 2, SkipItem}, {{Lower78, With(Lower78Arch, {{1, Skipped}, {2, Skipped}}), "..xxxxxxxxxxx"}}},
          {{Lower78, 3, Tick}, {{Lower78, With(Lower78Arch, {{1, Skipped}, {2, Skipped}}), "............."}},
           Button::Grey},
          {{Lower78, 1, Tick}, {{Lower78, With(Lower78Arch, {{1, Skipped}, {2, Skipped}}), "x............"}},
           Button::Grey},
          {{Lower78, 2, Tick}, {{Lower78, With(Lower78Arch, {{1, Skipped}, {2, Skipped}}), "xx..........."}},
           Button::Grey},
          {{Lower78, 3, Tick}, {{Lower78, With(Lower78Arch, {{1, Skipped}, {2, Skipped}}), "xxxxxxxxxxxxx"}},
           Button::Enabled},
          // Left behind, the "<Skip>" rows lose their ticks: nothing is left to import.
          {ImportToSeries, {{Lower78, {Skipped, Skipped}, ".."}}, Button::Grey}}},
        {"after an import, a ticked <Skip> row left behind is unticked and the next file's first two are ticked",
         {Upper45, Lower78},
         {{{Upper45, 1, Tooth(2)}, {{Upper45, Upper45Arch, "xxxxxxxxxxxxxx"}, {Lower78, Nothing(low), "............."}}},
          {{Upper45, 14, SkipItem}, {{Upper45, With(Upper45Arch, {{14, Skipped}}), "xxxxxxxxxxxxx."}}},
          {{Upper45, 14, Tick}, {{Upper45, With(Upper45Arch, {{14, Skipped}}), "xxxxxxxxxxxxxx"}}},
          {ImportToSeries, {{Upper45, {Skipped}, "."}, {Lower78, Nothing(low), "xx..........."}}, Button::Enabled}}},
        {"after an import, rows only selected by a click on their names are offered ticked",
         {Upper45, Lower78},
         {{{Upper45, 1, Tooth(2)}, {{Upper45, Upper45Arch, "xxxxxxxxxxxxxx"}, {Lower78, Nothing(low), "............."}}},
          {{Lower78, 1, Select}, {{Lower78, Nothing(low), "............."}}},
          {{Lower78, 2, Select}, {{Lower78, Nothing(low), "............."}}},
          {ImportToSeries, {{Lower78, Nothing(low), "xx..........."}}, Button::Enabled}}},
        {"after an import, the first two rows of a file given a type while unticked are ticked",
         {Upper45, Lower78},
         {{{Upper45, 1, Tooth(2)}, {{Upper45, Upper45Arch, "xxxxxxxxxxxxxx"}, {Lower78, Nothing(low), "............."}}},
          {{Lower78, 7, Tooth(7)}, {{Lower78, Lower78Arch, "............."}}},
          {ImportToSeries, {{Lower78, Lower78Arch, "xx..........."}}, Button::Enabled}}},
        {"a type given to a file keeps unticked by hand only the row the person unticked",
         {Upper45, Lower78},
         {{{Lower78, 1, Tick}, {{Lower78, Nothing(low), "x............"}}},
          {{Lower78, 1, Tick}, {{Lower78, Nothing(low), "............."}}},
          {{Lower78, 7, Tooth(7)}, {{Lower78, Lower78Arch, "............."}}},
          {{Upper45, 1, Tooth(2)}, {{Upper45, Upper45Arch, "xxxxxxxxxxxxxx"}}},
          {ImportToSeries, {{Lower78, Lower78Arch, ".xx.........."}}, Button::Enabled}}},
        {"a skipped row given a type again takes its group's tick",
         {Upper45},
         {{{Upper45, 1, Tooth(2)}, {{Upper45, Upper45Arch, "xxxxxxxxxxxxxx"}}},
          {{Upper45, 4, SkipItem}, {{Upper45, With(Upper45Arch, {{4, Skipped}}), "xxx.xxxxxxxxxx"}}},
          {{Upper45, 4, Tooth(5)}, {{Upper45, Upper45Arch, "xxxxxxxxxxxxxx"}}}}},
    };
    // Each sequence gets its own patient folder and a fresh dialog, so no state carries over from
    // the sequence before.
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.what);
        // The dialog is given a set of paths, so a file named twice in a sequence is opened once.
        std::set<std::string> paths;
        for (const char* file : s.files) {
            paths.insert(RealArch(file));
            // GTEST_SKIP returns from the test body, so a missing file also ends every later
            // sequence, not just this one.
            if (!std::filesystem::exists(RealArch(file)))
                GTEST_SKIP() << realdata::Absent(RealArch(file));
        }
        TempFolder folder {"/tmp", "vld-segment-actions-"};
        const std::string patient = MakePatientFolder(folder.Root());
        TImportGenericModelsDialog dialog(nullptr, patient, paths);
        // The windows of an import play along: the upper model, a series,
        // Ignore at the integrity question.
        std::vector<std::string> results;
        int imports = 0;
        // Lets the windows of an import answer as ImportEverything scripts them, while counting
        // series dialogs so that an import step can tell that an import has really run.
        ModalScript others([&](QWidget* modal) -> ModalScript::Action {
            if (!modal || modal == &dialog)
                return nullptr;
            if (qobject_cast<TImportGenericModelSeriesDialog*>(modal))
                ++imports;
            return ImportEverything(modal, results);
        });
        // The steps run only once the dialog is shown; done reports that the script ran to its
        // end.
        const bool done = PlayOnceShown(dialog, [&] {
            for (const Step& step : s.steps) {
                SCOPED_TRACE(Describe(step.action));
                const Action& a = step.action;
                if (!a.file[0]) {
                    // The series count and the entry count are taken before the click, so the wait
                    // can see both of them change.
                    const int before = imports;
                    const auto rows = dialog.Entries().size();
                    ASSERT_NO_FATAL_FAILURE(ClickOnScreen(
                        dialog.ImportButton->mapToGlobal(dialog.ImportButton->rect().center())));
                    // All three conditions are needed: a series dialog was seen, entries left the
                    // list, and the import dialog is the active modal again. Waiting on fewer
                    // could move on while the import is still running. The limit is 120 seconds.
                    ASSERT_TRUE(onscreen::WaitUntil(
                        [&] {
                            return imports > before && dialog.Entries().size() < rows &&
                                   QApplication::activeModalWidget() == &dialog;
                        },
                        120000))
                        << "the import never came back";
                } else {
                    // Looked up afresh at every step, since an import removes rows and shifts the
                    // rest.
                    const int row = RowOf(dialog.FilesList, a.file, a.object);
                    ASSERT_GE(row, 0);
                    // Scrolled into sight first, as a person scrolls to it.
                    QTreeWidget* list = dialog.FilesList;
                    list->scrollToItem(list->topLevelItem(row));
                    // The click lands on screen coordinates, so the row must lie wholly inside the
                    // viewport before any click is sent.
                    ASSERT_TRUE(onscreen::WaitUntil(
                        [&] { return list->viewport()->rect().contains(list->visualItemRect(list->topLevelItem(row))); },
                        10000));
                    if (a.item == Tick) {
                        ASSERT_NO_FATAL_FAILURE(ClickTick(dialog, row));
                    } else if (a.item == Select) {
                        ASSERT_NO_FATAL_FAILURE(ClickRow(list, row));
                    } else {
                        ASSERT_NO_FATAL_FAILURE(ChooseOnScreen(dialog, row, a.item));
                        // An object "<Clear>" left without a group shows no type.
                        if (a.item != ClearItem) {
                            ASSERT_EQ(dialog.SegmentTypeComboBox->currentIndex(), a.item);
                        }
                    }
                }
                // Checked before the rows, right after the action; Any skips this check.
                if (step.import != Button::Any) {
                    EXPECT_EQ(dialog.ImportButton->isEnabled(), step.import == Button::Enabled)
                        << "\"Import to series...\" after this step";
                }
                // Only the files named in the step are compared; the other files' rows go
                // unchecked at that step.
                for (const Shown& expected : step.shown) {
                    const Shown seen = ShownFor(dialog.FilesList, expected.file, !expected.ticks.empty());
                    EXPECT_EQ(seen.types, expected.types) << expected.file;
                    EXPECT_EQ(seen.ticks, expected.ticks) << expected.file;
                }
            }
        });
        EXPECT_TRUE(done);
    }
}
