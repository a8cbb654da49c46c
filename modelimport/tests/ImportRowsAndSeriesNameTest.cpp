// A person works the import windows with the mouse and the keyboard through
// the X server, on small scans made here: a tooth type given to the gum plate
// only shows on it; rows that all say "None (do not import)" save nothing;
// "Save New Scan" takes the typing in its name box, and keeps what was typed
// when it comes back after Cancel or after Abort at the integrity question;
// it refuses a date a century off another series' day, with the typing kept,
// and stays on the screen whatever the recent names.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <vtkSphereSource.h>

#include "ImportGenericModelSeriesDialog.h"
#include "ImportGenericModelsDialog.h"
#include "ImportObjectList.h"
#include "ImportTestSupport.h"
#include "MeshIntegrityErrorDialog.h"
#include "ModalScript.h"
#include "SegmentListOnScreen.h"
#include "general/Zelpopup.h"
#include "general/tests/TestEnvironment.h"
#include "patientstore/Changeseries.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/SeriesInfo.h"
#include "platform/DateTime.h"
#include "platform/WindowOnScreen.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"

using namespace importtest;
using platform::MessageBoxResult;

namespace {

// Short names for the segment values in the row expectations. None is also what TypesShown gives a
// row whose type cell matches no name in ToothNames.
constexpr int None = NoSegment;
constexpr int Soft = DentalSoftTissue;
// Offsets a segment type from FirstToothItem to get the item to choose. Tooth(DentalSoftTissue)
// picks the gum item the same way a tooth number picks a tooth item.
constexpr int Tooth(int type)
{
    return FirstToothItem + type;
}

// A closed ball of 144 triangles centred on (x, y, z).
vtkSmartPointer<vtkPolyData> Ball(double x, double y, double z, double radius)
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetCenter(x, y, z);
    sphere->SetRadius(radius);
    sphere->SetThetaResolution(12);
    sphere->SetPhiResolution(8);
    // Update runs the source now, so the returned output already holds the mesh and not an empty
    // pipeline result.
    sphere->Update();
    return sphere->GetOutput();
}

// A split lower arch as a scanner's segmentation gives it: fourteen teeth
// along a U, from the patient's right to the left, then the gum plate inside
// the arch.
void WriteArch(const std::string& path)
{
    std::vector<vtkSmartPointer<vtkPolyData>> pieces;
    for (int i = 0; i < 14; ++i) {
        // The angle falls evenly from 1.4 at i = 0 to -1.4 at i = 13. The ends therefore sit near
        // x = ±21.7, y = 5.1, and i = 6 sits near x = 2.4, y = 29.8. The z alternates ±1.5, so
        // neighbouring teeth are not on one plane.
        const double angle = 1.4 - i * 2.8 / 13;
        pieces.push_back(Ball(22 * std::sin(angle), 30 * std::cos(angle), i % 2 ? 1.5 : -1.5, 2));
    }
    // The gum plate is the fifteenth piece, the "#15" of the first test. It is larger than a tooth
    // and sits at y = 8, inside the U.
    pieces.push_back(Ball(0, 8, 3, 6));
    // All fifteen pieces go into one binary STL, so the model dialog must split them apart again;
    // the first test asserts fifteen rows.
    WriteBinaryStl(path, Combined(pieces));
}

// The types the rows show, read from the list's cells.
std::vector<int> TypesShown(QTreeWidget* list)
{
    std::vector<int> types;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        // Column 1 of each row holds the type text.
        const QString text = list->topLevelItem(row)->text(1);
        // A cell matching no name, an empty one included, stays None. Should two names match, the
        // later one in the loop wins.
        int type = None;
        for (int t = FirstToothSegment; t <= DentalSoftTissue; ++t)
            if (text == ToothNames[t])
                type = t;
        types.push_back(type);
    }
    return types;
}

// Every file under folder with its content.
std::map<std::string, std::string> FolderContent(const std::string& folder)
{
    // Keys are full paths, so comparing a snapshot taken before with one taken after catches files
    // added, removed or changed. Only regular files count, so a new empty directory would not
    // show.
    std::map<std::string, std::string> content;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        content[entry.path().string()] = text.str();
    }
    return content;
}

// A click through the X server on a button of a window a person could work.
void ClickButton(QPushButton* button)
{
    // A failed wait or click returns from this function only. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE where a failure must stop them too.
    ASSERT_TRUE(onscreen::WaitUntilTakesInput(button)) << button->objectName().toStdString();
    ASSERT_NO_FATAL_FAILURE(ClickOnScreen(button->mapToGlobal(button->rect().center())));
}

// A key pressed through the X server once the widget's window takes input.
void PressKey(QWidget* window, const char* key)
{
    ASSERT_TRUE(onscreen::WaitUntilTakesInput(window)) << window->objectName().toStdString();
    // The key goes to whichever window has the X server's focus, so the wait for the window to
    // take input comes first.
    ASSERT_TRUE(onscreen::Xdotool({"key", key}));
}

// Set while a step of the person runs, whichever way it ends.
struct Busy {
    // The destructor clears the flag even when an ASSERT inside the step returns early. The modal
    // scripts read the flag to leave alone any window that shows while a step is still running.
    explicit Busy(bool& flag) : flag_(flag) { flag_ = true; }
    ~Busy() { flag_ = false; }
    bool& flag_;
};

bool NameBoxHasFocus(TChangeSeries* series)
{
    QWidget* focus = QApplication::focusWidget();
    // The name box is an editable combo whose line edit can hold the focus itself, so focus on
    // either one counts.
    return focus && (focus == series->SeriesName || focus == series->SeriesName->lineEdit());
}

class ImportRowsAndSeriesNameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        // Skipping in SetUp skips the test body too; the patient folder is made only when the test
        // will run.
        if (!HasDisplay() || !onscreen::CanSendInput())
            GTEST_SKIP() << "needs a display with xdotool (run under xvfb-run)";
        patient = MakePatientFolder(folder.Root());
    }

    // Each test gets a fresh folder under /tmp. The tests read the message boxes shown from
    // boxes.presenter->boxes and set the reply through its answer field.
    TempFolder folder {"/tmp", "vld-import-rows-"};
    testenv::PresenterScope boxes;
    std::string patient;
};

} // namespace

TEST_F(ImportRowsAndSeriesNameTest, ATypeOnTheGumPlateOnlyShowsOnIt)
{
    const std::string arch = folder.Root() + "/arch.stl";
    WriteArch(arch);
    struct Step {
        // item is the entry chosen in that row's type box; shown is all fifteen types expected
        // once that choice is made.
        int object; // #n, from 1; #15 is the gum plate
        int item;
        std::vector<int> shown;
    };
    // The expected list when the teeth carry 1 to 14 in order and the plate has none. The first
    // step gives object 7 the type it already shows, so the list must stay exactly this.
    const std::vector<int> counted = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, None};
    // Expectations in which only the plate's type differs from counted: no tooth row may lose or
    // change its type when the plate takes one.
    const auto with = [&](int plate) {
        std::vector<int> types = counted;
        types[14] = plate;
        return types;
    };
    // After the plate alone is given type 7, every tooth row is expected to still show none.
    std::vector<int> plateOnly(15, None);
    plateOnly[14] = 7;
    // The fifth step of the first sequence gives tooth 4 its own type again while the plate holds
    // 9, and the plate must keep 9. The next step then gives the plate 4 while tooth 4 still shows
    // 4.
    const std::vector<std::pair<const char*, std::vector<Step>>> sequences = {
        {"a counted tooth's type and a hand-set tooth's type given to the plate",
         {{7, Tooth(7), counted},
          {15, Tooth(7), with(7)},
          {15, Tooth(DentalSoftTissue), with(Soft)},
          {15, Tooth(9), with(9)},
          {4, Tooth(4), with(9)},
          {15, Tooth(4), with(4)},
          {15, Tooth(DentalSoftTissue), with(Soft)}}},
        {"the plate typed first, then the tooth of that type",
         {{15, Tooth(7), plateOnly}, {7, Tooth(7), with(7)}, {15, Tooth(2), with(2)}}},
    };
    for (const auto& [what, steps] : sequences) {
        SCOPED_TRACE(what);
        // A fresh dialog for each sequence, so each one starts from the arch as loaded.
        TImportGenericModelsDialog dialog(nullptr, patient, {arch});
        ASSERT_EQ(dialog.FilesList->topLevelItemCount(), 15);
        // The returned flag is checked, so a dialog that never showed fails the test instead of
        // passing with no step run.
        const bool played = PlayOnceShown(dialog, [&] {
            for (const Step& step : steps) {
                SCOPED_TRACE("#" + std::to_string(step.object) + " = " + SegmentItemText(step.item));
                // Objects are numbered from 1 and rows from 0.
                ASSERT_NO_FATAL_FAILURE(ChooseOnScreen(dialog, step.object - 1, step.item));
                // The whole column is compared after every choice, so a type that spreads to
                // another row fails at the step that caused it.
                EXPECT_EQ(TypesShown(dialog.FilesList), step.shown);
            }
        });
        EXPECT_TRUE(played);
    }
}

TEST_F(ImportRowsAndSeriesNameTest, RowsThatAllSayNoneSaveNothingAndStay)
{
    const std::string a = folder.Root() + "/a.stl", b = folder.Root() + "/b.stl";
    WriteBinaryStl(a, Strip(60, 0));
    WriteBinaryStl(b, Strip(60, 0));
    // A named series and one of its files exist, so the snapshot has content that any save would
    // change.
    WriteSeriesNames(patient, {SeriesInfo("Progress", platform::EncodeDate(2025, 1, 14))});
    WriteWholeFile(patient + "/Upper250114000000-00.ply", "x");
    const std::map<std::string, std::string> before = FolderContent(patient);

    TImportGenericModelsDialog dialog(nullptr, patient, {a, b});
    ASSERT_EQ(dialog.Entries().size(), 2u);
    // rolesShown counts showings of the role dialog, and only the first showing is scripted.
    // rolesDone tells the outer wait that the script has finished.
    int rolesShown = 0, seriesShown = 0;
    bool rolesDone = false;
    std::vector<std::string> rolesSeen;
    // For each modal window, the callback returns what to do with it, or nullptr to leave it
    // alone.
    ModalScript others([&](QWidget* modal) -> ModalScript::Action {
        if (auto* series = qobject_cast<TChangeSeries*>(modal))
            return [&, series] {
                ++seriesShown;
                series->reject();
            };
        auto* roles = qobject_cast<TImportGenericModelSeriesDialog*>(modal);
        // The post-increment lets showing 0 through; every later showing gets nullptr.
        if (!roles || rolesShown++ > 0)
            return nullptr;
        return [&, roles] {
            // Whatever fails, the role dialog does not stay open.
            struct Leave {
                // Its destructor runs however the step ends, an early return from an ASSERT
                // included. It closes the role dialog if it is still open and sets rolesDone, so
                // the outer wait does not run out.
                TImportGenericModelSeriesDialog* roles;
                bool& done;
                ~Leave()
                {
                    if (roles->isVisible())
                        roles->reject();
                    done = true;
                }
            } leave {roles, rolesDone};
            // Both rows "None (do not import)", with the mouse.
            for (int row = 0; row < 2; ++row) {
                // Each click gives the current row "None (do not import)". The wait below shows it
                // also moves the selection on to the next row.
                ASSERT_NO_FATAL_FAILURE(ClickButton(roles->IgnoreButton));
                if (row == 0) {
                    // After the first click, wait for row 1 to become current, so the second click
                    // cannot land on row 0 again.
                    ASSERT_TRUE(onscreen::WaitUntil([roles] { return roles->FilesList->currentRow() == 1; }, 10000));
                }
            }
            // After the last row the dialog is expected to show a message box, given up to 30 s.
            EXPECT_TRUE(onscreen::WaitUntil([&] { return !boxes.presenter->boxes.empty(); }, 30000))
                << "no word after the last row's \"None (do not import)\"";
            // Row texts are read while the dialog is still open. They are later expected to be ":
            // a" and ": b": the file names with no role before the colon.
            for (int i = 0; i < roles->FilesList->count(); ++i)
                rolesSeen.push_back(roles->FilesList->item(i)->text().toStdString());
            EXPECT_TRUE(roles->isVisible()) << "the rows are still there to be given a role";
            // Not wrapped in ASSERT_NO_FATAL_FAILURE, so the check of visibility below still runs
            // if this click fails.
            ClickButton(roles->CancelButton);
            EXPECT_TRUE(onscreen::WaitUntil([roles] { return !roles->isVisible(); }, 30000));
        };
    });
    const bool played = PlayOnceShown(dialog, [&] {
        ASSERT_NO_FATAL_FAILURE(ClickButton(dialog.ImportButton));
        // Waits up to 120 s for the scripted step to finish and for the model dialog to be the
        // active modal window again.
        ASSERT_TRUE(onscreen::WaitUntil(
            [&] { return rolesDone && QApplication::activeModalWidget() == &dialog; }, 120000))
            << "the role dialog never came back; roles shown " << rolesShown;
    });
    EXPECT_TRUE(played);
    EXPECT_EQ(rolesSeen, (std::vector<std::string> {": a", ": b"}));
    EXPECT_EQ(seriesShown, 0) << "\"Save New Scan\" opened with nothing to save";
    // Exactly one message box, and it says there is nothing to import.
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    EXPECT_EQ(boxes.presenter->boxes[0].text, NothingToImportText);
    EXPECT_EQ(FolderContent(patient), before) << "something was written";
    // The model dialog keeps both entries and does not mark anything as imported.
    EXPECT_EQ(dialog.Entries().size(), 2u);
    EXPECT_FALSE(dialog.Imported);
}

TEST_F(ImportRowsAndSeriesNameTest, SaveNewScanTakesTheTypingAndKeepsItAfterCancelAndAfterAbort)
{
    // The name is among the recent names too (a save tried before).
    MRUList("SeriesNames", 5).Add("Post-op");
    // A series to be chosen by mistake, were the typing to go into the list.
    WriteSeriesNames(patient, {SeriesInfo("Progress", platform::EncodeDate(2025, 1, 14))});
    WriteWholeFile(patient + "/Upper250114000000-00.ply", "x");
    // Two open strips: the upper model has voids, so the integrity question comes.
    TImportGenericModelSeriesDialog roles(nullptr, patient, {{"jaw", Combined({Strip(100, 0), Strip(100, 100)})}},
                                          {nullptr}, {{}});
    roles.SetPopupMode(pmExplicit);
    roles.SetPopupParent(nullptr);

    // listRow starts at -2, so a value that was never written cannot pass for -1, no list row
    // selected.
    struct Seen {
        bool nameBoxFocused = false;
        std::string name;
        QDate date;
        int listRow = -2;
    };
    std::vector<Seen> seen; // each time "Save New Scan" shows
    QDate typedDate;
    int roleVisits = 0, questions = 0;
    // Set while a step runs. The callback then returns nothing, so a window that opens mid-step is
    // picked up only after the step returns.
    bool busy = false;
    ModalScript script([&](QWidget* modal) -> ModalScript::Action {
        if (busy || !modal || !onscreen::TakesInput(modal))
            return nullptr;
        if (modal == &roles) {
            // The visit number is taken before the step increments roleVisits, and the lambda
            // keeps it by value.
            const int visit = roleVisits;
            // Visit n waits until "Save New Scan" has been seen n times. After visit 0 clicks,
            // roleVisits is 1; if the role dialog is polled again before the series dialog shows,
            // 0 >= 1 + 0 is true and it waits.
            if (visit >= 1 + static_cast<int>(seen.size()))
                return nullptr; // back too soon: wait for the dialog the last key opened
            return [&, visit] {
                Busy hold(busy);
                ++roleVisits;
                // Visit 0 clicks Upper Model. Visits 1 and 2 reopen "Save New Scan" after the
                // Cancel and after the Abort. Visit 3 presses Escape, which makes ShowModal return
                // Rejected.
                if (visit == 0)
                    ClickButton(roles.UpperModelButton); // the last row: on to "Save New Scan"
                else if (visit < 3)
                    PressKey(&roles, "Return"); // "Save New Scan..." again
                else
                    PressKey(&roles, "Escape");
            };
        }
        if (auto* series = qobject_cast<TChangeSeries*>(modal))
            return [&, series] {
                Busy hold(busy);
                Seen s;
                // Recorded before any key is sent, so it shows what the dialog opened with.
                s.nameBoxFocused = NameBoxHasFocus(series);
                s.name = series->SeriesName->currentText().toStdString();
                s.date = series->SeriesDate->date();
                s.listRow = series->ImageSeriesList->currentRow();
                seen.push_back(s);
                if (seen.size() == 1) {
                    // A new name typed, and the date one step back with the arrow key.
                    ASSERT_TRUE(onscreen::Xdotool({"type", "--delay", "50", "Post-op"}));
                    EXPECT_TRUE(onscreen::WaitUntil(
                        [series] { return series->SeriesName->currentText() == "Post-op"; }, 30000))
                        << "the name box shows \"" << series->SeriesName->currentText().toStdString() << "\"";
                    // "Progress" is in the series list, so a typed "P" could select it. The row
                    // must stay -1.
                    EXPECT_EQ(series->ImageSeriesList->currentRow(), -1) << "the typing chose a series";
                    // Tab moves focus to the date box; the wait confirms it before the arrow key
                    // is sent.
                    ASSERT_TRUE(onscreen::Xdotool({"key", "Tab"}));
                    ASSERT_TRUE(onscreen::WaitUntil(
                        [series] { return QApplication::focusWidget() == series->SeriesDate; }, 30000));
                    const QDate today = series->SeriesDate->date();
                    ASSERT_TRUE(onscreen::Xdotool({"key", "Down"}));
                    ASSERT_TRUE(onscreen::WaitUntil([&] { return series->SeriesDate->date() != today; }, 30000));
                    // The date after the arrow key. Later showings must bring it back, and no file
                    // may be written for it.
                    typedDate = series->SeriesDate->date();
                    ClickButton(series->CancelButton);
                } else if (seen.size() == 2) {
                    // Save with the typed name; the open upper strips lead to the integrity
                    // question.
                    PressKey(series, "Return"); // Save: on to the integrity question
                } else {
                    ClickButton(series->CancelButton);
                }
            };
        if (auto* question = qobject_cast<TMeshIntegrityErrorDialog*>(modal))
            return [&, question] {
                Busy hold(busy);
                ++questions;
                PressKey(question, "Return"); // Abort
            };
        return nullptr;
    });
    // The final Escape from the role dialog gives Rejected.
    EXPECT_EQ(roles.ShowModal(), QDialog::Rejected);
    ASSERT_EQ(seen.size(), 3u);
    // Only the second showing saved, so the integrity question came only once.
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(typedDate.isValid());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("\"Save New Scan\" shown the " + std::to_string(i + 1) + ". time");
        EXPECT_TRUE(seen[i].nameBoxFocused);
        EXPECT_EQ(seen[i].listRow, -1);
        if (i == 0) {
            // The first showing has an empty name and today's date.
            EXPECT_EQ(seen[i].name, "");
            EXPECT_EQ(seen[i].date, QDate::currentDate());
        } else {
            // The later showings, after Cancel and after Abort, keep both the typed name and the
            // typed date.
            EXPECT_EQ(seen[i].name, "Post-op");
            EXPECT_EQ(seen[i].date, typedDate);
        }
    }
    // File names are "Upper" + yyMMdd + "000000-00.ply", e.g. 14 January 2025 gives
    // Upper250114000000-00.ply as written above. Nothing may exist for the typed day.
    EXPECT_FALSE(std::filesystem::exists(patient + "/Upper" + typedDate.toString("yyMMdd").toStdString() +
                                         "000000-00.ply"));
}

namespace {

// The patient of the report: "Initial records (3/5/2024)", upper and lower,
// and "Progress (1/14/2025)".
void WriteTwoSeries(const std::string& patient)
{
    // File names encode the series day as yyMMdd; 5 March 2024 gives 240305.
    WriteWholeFile(patient + "/Upper240305000000-00.ply", "old upper");
    WriteWholeFile(patient + "/Lower240305000000-00.ply", "old lower");
    WriteWholeFile(patient + "/Upper250114000000-00.ply", "progress upper");
    WriteSeriesNames(patient, {SeriesInfo("Initial records", platform::EncodeDate(2024, 3, 5)),
                               SeriesInfo("Progress", platform::EncodeDate(2025, 1, 14))});
}

// Dates shown and typed as in the US.
struct UsDates {
    // The destructor resets the format to "" at scope end, whichever way the test ends.
    UsDates() { platform::SetShortDateFormat("m/d/yyyy"); }
    ~UsDates() { platform::SetShortDateFormat(""); }
};

// The exact text expected, with two spaces after each full stop and CR LF line breaks.
const char* const ReplaceQuestion =
    "This series already exists.  Would you like to replace existing models with the new models?\r\n\r\n"
    "WARNING:  Any old data replaced by the new models will be deleted.  This cannot be undone.";

} // namespace

TEST_F(ImportRowsAndSeriesNameTest, ADateACenturyOffIsRefusedWithTheTypingKeptAndNothingWritten)
{
    UsDates us;
    WriteTwoSeries(patient);
    const std::map<std::string, std::string> before = FolderContent(patient);
    // A single closed ball, so no integrity question comes between Save and the replace question.
    TImportGenericModelSeriesDialog roles(nullptr, patient, {{"jaw", Ball(0, 0, 0, 10)}}, {nullptr}, {{}});
    roles.SetPopupMode(pmExplicit);
    roles.SetPopupParent(nullptr);

    // box is the text of a message shown after Save, left empty when none came. open tells whether
    // "Save New Scan" was still on screen afterwards.
    struct Seen {
        std::string box;
        bool open = false;
        std::string name, date;
        bool dateBoxFocused = false;
    };
    std::vector<Seen> seen; // after each Save
    int roleVisits = 0, seriesShown = 0;
    bool busy = false;
    ModalScript script([&](QWidget* modal) -> ModalScript::Action {
        if (busy || !modal || !onscreen::TakesInput(modal))
            return nullptr;
        if (modal == &roles) {
            // The role dialog acts a second time only after "Save New Scan" has been shown once.
            if (roleVisits > seriesShown)
                return nullptr; // back too soon: wait for the dialog the click opened
            return [&] {
                Busy hold(busy);
                if (roleVisits++ == 0)
                    ClickButton(roles.UpperModelButton); // the last row: on to "Save New Scan"
                else
                    PressKey(&roles, "Escape");
            };
        }
        if (auto* series = qobject_cast<TChangeSeries*>(modal))
            return [&, series] {
                Busy hold(busy);
                ++seriesShown;
                // The answer is set before Return, so the message box gets it. The box count
                // before lets a new box be told from an old one.
                const auto save = [&](const char* date, MessageBoxResult answer) {
                    boxes.presenter->answer = answer;
                    const std::size_t boxesBefore = boxes.presenter->boxes.size();
                    // ctrl+a selects the whole date text, so the typing replaces it instead of
                    // being inserted into it.
                    ASSERT_TRUE(onscreen::Xdotool({"key", "ctrl+a"}));
                    ASSERT_TRUE(onscreen::Xdotool({"type", "--delay", "50", date}));
                    // The check compares text exactly, so it holds only while dates are shown as
                    // m/d/yyyy (UsDates).
                    ASSERT_TRUE(onscreen::WaitUntil([&] { return series->SeriesDate->text() == date; }, 30000))
                        << "the date box shows \"" << series->SeriesDate->text().toStdString() << "\"";
                    ASSERT_TRUE(onscreen::Xdotool({"key", "Return"}));
                    // Up to 60 s for either a new message box or the dialog closing.
                    ASSERT_TRUE(onscreen::WaitUntil(
                        [&] { return boxes.presenter->boxes.size() > boxesBefore || !series->isVisible(); }, 60000));
                    Seen s;
                    if (boxes.presenter->boxes.size() > boxesBefore)
                        s.box = boxes.presenter->boxes.back().text;
                    s.open = series->isVisible();
                    s.name = series->SeriesName->currentText().toStdString();
                    s.date = series->SeriesDate->text().toStdString();
                    // After a refusal the date box is expected to keep the focus, so the date can
                    // be corrected at once.
                    s.dateBoxFocused = QApplication::focusWidget() == series->SeriesDate;
                    seen.push_back(s);
                };
                // The typing lands in the name box, which has the focus when the dialog opens.
                ASSERT_TRUE(onscreen::Xdotool({"type", "--delay", "50", "Scan A"}));
                ASSERT_TRUE(onscreen::WaitUntil([&] { return series->SeriesName->currentText() == "Scan A"; }, 30000));
                ASSERT_TRUE(onscreen::Xdotool({"key", "Tab"}));
                ASSERT_TRUE(onscreen::WaitUntil([&] { return QApplication::focusWidget() == series->SeriesDate; }, 30000));
                // One slip of a digit; then the day of "Initial records".
                ASSERT_NO_FATAL_FAILURE(save("3/5/2124", MessageBoxResult::OK));
                // If the dialog closed, the second save is not tried; seen then has one entry and
                // the size check fails.
                if (!series->isVisible())
                    return;
                // The day of an existing series brings the replace question; answering No must
                // leave the dialog open.
                ASSERT_NO_FATAL_FAILURE(save("3/5/2024", MessageBoxResult::No));
                if (series->isVisible())
                    ClickButton(series->CancelButton);
            };
        return nullptr;
    });
    EXPECT_EQ(roles.ShowModal(), QDialog::Rejected);
    ASSERT_EQ(seen.size(), 2u);
    // The first Save brings the date range message, the second the replace question.
    EXPECT_EQ(seen[0].box, SeriesDateRangeText());
    EXPECT_EQ(seen[1].box, ReplaceQuestion);
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.date);
        EXPECT_TRUE(s.open);
        EXPECT_EQ(s.name, "Scan A");
        EXPECT_TRUE(s.dateBoxFocused);
    }
    EXPECT_EQ(seen[0].date, "3/5/2124");
    EXPECT_EQ(seen[1].date, "3/5/2024");
    EXPECT_EQ(FolderContent(patient), before) << "a series' files or names changed";
}

TEST_F(ImportRowsAndSeriesNameTest, SaveNewScanStaysOnTheScreenWhateverTheRecentNames)
{
    // A 300-character name among the recent names, together with a short one; the dialog and its
    // drop-down list must still fit on the screen.
    MRUList("SeriesNames", 5).Add(std::string(300, 'W'));
    MRUList("SeriesNames", 5).Add("Post-op");
    TImportGenericModelSeriesDialog roles(nullptr, patient, {{"jaw", Ball(0, 0, 0, 10)}}, {nullptr}, {{}});
    roles.SetPopupMode(pmExplicit);
    roles.SetPopupParent(nullptr);

    struct Seen {
        QRect available, frame, list;
        std::map<std::string, QRect> buttons;
        bool listShown = false;
        std::string box;
    };
    // Set once the series dialog has been looked at, whether or not it could be worked.
    std::optional<Seen> seen;
    int roleVisits = 0;
    bool busy = false;
    ModalScript script([&](QWidget* modal) -> ModalScript::Action {
        // Unlike the other tests, a series dialog is not required to take input here, so one that
        // stands off the screen is still measured.
        if (busy || !modal)
            return nullptr;
        if (modal == &roles) {
            // The second role visit, which presses Escape, comes only once seen is set.
            if (roleVisits > (seen ? 1 : 0) || !onscreen::TakesInput(modal))
                return nullptr;
            return [&] {
                Busy hold(busy);
                if (roleVisits++ == 0)
                    ClickButton(roles.UpperModelButton);
                else
                    PressKey(&roles, "Escape");
            };
        }
        auto* series = qobject_cast<TChangeSeries*>(modal);
        if (series && series->isVisible())
            return [&, series] {
                Busy hold(busy);
                Seen s;
                s.available = series->screen()->availableGeometry();
                // The frame as the X server shows it, once the window manager
                // has framed and placed the window (in its own time).
                const auto frame = [series] {
                    const std::optional<platform::WindowOnScreen> shown = platform::ShownWindow(series);
                    return shown && shown->framed ? shown->Frame() : QRect();
                };
                // The wait's outcome is not checked here; the frame is checked after ShowModal
                // returns.
                onscreen::WaitUntil([&] { return s.available.contains(frame()); }, 180000);
                s.frame = frame();
                for (QPushButton* button : {series->OKButton, series->CancelButton})
                    s.buttons[button->objectName().toStdString()] =
                        button->isVisible() ? onscreen::ScreenRect(button) : QRect();
                // A dialog off the available area, or one that never takes input, is recorded as
                // it is and closed. The test then reports positions instead of waiting on it.
                if (!s.available.contains(s.frame) || !onscreen::WaitUntilTakesInput(series)) {
                    // Not for a person to work: seen as it is, and closed.
                    seen = s;
                    series->reject();
                    return;
                }
                // The list of recent names, opened from the keyboard.
                ASSERT_TRUE(onscreen::Xdotool({"key", "alt+Down"}));
                s.listShown = onscreen::WaitUntil([&] { return series->SeriesName->view()->isVisible(); }, 30000);
                if (s.listShown) {
                    // The rect of the popup's own window, which is what must fit on the screen.
                    s.list = onscreen::ScreenRect(series->SeriesName->view()->window());
                    ASSERT_TRUE(onscreen::Xdotool({"key", "Escape"}));
                    ASSERT_TRUE(
                        onscreen::WaitUntil([&] { return !series->SeriesName->view()->isVisible(); }, 30000));
                }
                // Save is there to be clicked: with no name it asks for one.
                ClickButton(series->OKButton);
                if (onscreen::WaitUntil([&] { return !boxes.presenter->boxes.empty(); }, 60000))
                    s.box = boxes.presenter->boxes.back().text;
                seen = s;
                // Cancel returns to the role dialog, whose next visit presses Escape.
                ClickButton(series->CancelButton);
            };
        return nullptr;
    });
    EXPECT_EQ(roles.ShowModal(), QDialog::Rejected);
    ASSERT_TRUE(seen.has_value());
    // Formats a rect as "x,y wxh" for the failure messages.
    const auto where = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    };
    EXPECT_TRUE(seen->available.contains(seen->frame))
        << "the dialog stands at " << where(seen->frame) << " on a screen of " << where(seen->available);
    for (const auto& [name, rect] : seen->buttons) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(rect.isNull()) << "not shown";
        // Each button must lie both within the dialog's frame and within the available area.
        EXPECT_TRUE(seen->frame.contains(rect) && seen->available.contains(rect)) << where(rect);
    }
    EXPECT_TRUE(seen->listShown);
    EXPECT_TRUE(seen->available.contains(seen->list)) << "the list of names stands at " << where(seen->list);
    EXPECT_EQ(seen->box, "Please enter a name for the series.");
}
