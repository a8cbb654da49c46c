/*
 * Drives the TChangeSeries and TEditSeriesNames dialogs through their controls and click handlers.
 * The fixture gives each test a temporary home and a patient directory holding two series. It also
 * holds a PresenterScope whose presenter records every message box into boxes and answers it with
 * its answer field instead of showing it. Tests that need real focus or keys show the dialog, set
 * FSkipOwnerCheck and wait until it is active. The others call the handlers such as OKButtonClick
 * directly. Accepted names land in the MRU list "SeriesNames", read back by Recent().
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "Changeseries.h"
#include "Editseriesnames.h"
#include "ModelNaming.h"
#include "SeriesInfo.h"
#include "general/Zelpopup.h"
#include "general/ZELForm.h"
#include "general/tests/TestEnvironment.h"

namespace {

using platform::EncodeDate;
using platform::MessageBoxButtons;
using platform::MessageBoxDefaultButton;
using platform::MessageBoxIcon;
using platform::MessageBoxResult;

// The question shown before a saved scan would replace an existing series' models. It is compared
// word for word.
const char* const ReplaceQuestion =
    "This series already exists.  Would you like to replace existing models with the new models?\r\n\r\n"
    "WARNING:  Any old data replaced by the new models will be deleted.  This cannot be undone.";

class SeriesDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An application must exist before any widget is built.
        testenv::EnsureApplication();
        TZELForm::RegisterGlobalFixes();
        // A fixed short date format makes captions and date boxes read like "5/24/2021" whatever
        // the machine's locale is. TearDown clears it so later tests start from the default.
        platform::SetShortDateFormat("m/d/yyyy");
        dir = home.Root() + "/patient";
        std::filesystem::create_directories(dir);
        // Two series: Final on 24 May 2021 and an unnamed one on 25 May 2021.
        WriteWholeFile(dir + "/Upper210524000000-00.ply", "x");
        WriteWholeFile(dir + "/Lower210525000000-00.ply", "x");
        WriteSeriesNames(dir, {SeriesInfo("Final", May(24)), SeriesInfo("", May(25))});
    }
    void TearDown() override { platform::SetShortDateFormat(""); }

    static platform::TDateTime May(int day) { return EncodeDate(2021, 5, day); }
    // Capacity 5 is the length SixthNamePushesTheOldestOut shows the dialog keeping.
    static std::vector<std::string> Recent() { return MRUList("SeriesNames", 5).Load(); }
    // Sets the date control directly, without typing, for tests that only care about the value.
    static void SetDate(TChangeSeries& d, int day) { d.SeriesDate->setDate(QDate(2021, 5, day)); }

    testenv::TempHome home;
    // Holds the recording presenter for the test's lifetime. Each test reads boxes and sets answer
    // through it.
    testenv::PresenterScope boxes;
    std::string dir;
};

} // namespace

TEST_F(SeriesDialogsTest, ChangeSeriesShowsItsControls)
{
    // A date of 0 stands for no series here: the box shows today, the name is empty and the
    // caption has no date.
    TChangeSeries d(nullptr, dir, 0, TChangeSeries::RenameSeriesMode);
    EXPECT_EQ(d.DirectionsLabel->text(), "What &series name and date should be used?");
    EXPECT_EQ(d.DirectionsLabel->buddy(), d.ImageSeriesList);
    EXPECT_EQ(d.SeriesNameLabel->text(), "Series &Name:");
    EXPECT_EQ(d.SeriesNameLabel->buddy(), d.SeriesName);
    EXPECT_EQ(d.SeriesDateLabel->text(), "Series &Date:");
    EXPECT_EQ(d.SeriesDateLabel->buddy(), d.SeriesDate);
    EXPECT_EQ(d.OKButton->text(), "&Save");
    EXPECT_TRUE(d.OKButton->isDefault());
    EXPECT_EQ(d.CancelButton->text(), "Cancel");
    // The controls must carry these object names so findChild can reach them.
    for (const char* name : {"DirectionsLabel", "ImageSeriesList", "SeriesNameLabel", "SeriesName",
                             "SeriesDateLabel", "SeriesDate", "OKButton", "CancelButton"})
        EXPECT_NE(d.findChild<QWidget*>(name), nullptr) << name;
    // No date: today, no name, the generic caption.
    EXPECT_EQ(d.windowTitle(), "Rename Series");
    EXPECT_EQ(d.SeriesName->currentText(), "");
    EXPECT_EQ(d.SeriesDate->date(), QDate::currentDate());
}

// Each locale gives the same text, because the date box follows the platform short date format and
// not the Qt locale.
TEST_F(SeriesDialogsTest, TheDateBoxShowsTheShortDateAsTheCaptionDoes)
{
    // Qt's own formats would show "24 May 2021" and "5/24/21" here.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        QLocale::setDefault(locale);
        TChangeSeries d(nullptr, dir, May(24), TChangeSeries::RenameSeriesMode);
        EXPECT_EQ(d.SeriesDate->text().toStdString(), "5/24/2021") << locale.name().toStdString();
        EXPECT_EQ(d.windowTitle(), "Rename Final (5/24/2021)");
    }
    // After the format changes, both the box and the caption switch to day.month.year.
    platform::SetShortDateFormat("dd.mm.yyyy");
    TChangeSeries d(nullptr, dir, May(24), TChangeSeries::RenameSeriesMode);
    EXPECT_EQ(d.SeriesDate->text().toStdString(), "24.05.2021");
    EXPECT_EQ(d.windowTitle(), "Rename Final (24.05.2021)");
    // Restores the default locale so later tests do not inherit the last one set here.
    QLocale::setDefault(QLocale::system());
}

TEST_F(SeriesDialogsTest, ADateTypedIntoTheDateBoxIsTheSeriesDate)
{
    TChangeSeries d(nullptr, dir, May(24), TChangeSeries::RenameSeriesMode);
    // Set before show, as in each test here that shows the dialog and sends keys.
    d.FSkipOwnerCheck = true;
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));

    // Alt+D goes to the date box with its text selected; a whole date typed
    // over it is that date, and so is the next one.
    QTest::keyClick(&d, Qt::Key_D, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), d.SeriesDate);
    QTest::keyClicks(d.SeriesDate, "12/14/2026");
    EXPECT_EQ(d.SeriesDate->date(), QDate(2026, 12, 14));
    // Ctrl+A selects the first typed date so the second typing replaces it. The saved date then
    // shows the later entry won.
    QTest::keyClick(d.SeriesDate, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(d.SeriesDate, "1/2/2027");
    // Enter saves.
    QTest::keyClick(d.SeriesDate, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // GetSeriesInfo returns the date typed last, and the box keeps its text after Enter.
    EXPECT_EQ(d.GetSeriesInfo().Date, EncodeDate(2027, 1, 2));
    EXPECT_EQ(d.SeriesDate->text(), "1/2/2027");
}

TEST_F(SeriesDialogsTest, RenameModeStartsFromTheSeries)
{
    TChangeSeries d(nullptr, dir, May(24), TChangeSeries::RenameSeriesMode);
    EXPECT_EQ(d.windowTitle(), "Rename Final (5/24/2021)");
    EXPECT_EQ(d.SeriesName->currentText(), "Final");
    EXPECT_EQ(d.SeriesDate->date(), QDate(2021, 5, 24));
    // Rename mode does not fill the list of series.
    EXPECT_EQ(d.ImageSeriesList->count(), 0);

    // Only the name changes: Save closes at once and remembers the name.
    d.SeriesName->setEditText("Final 2");
    // The date is unchanged, so no box is shown. The new name becomes the only remembered name.
    d.OKButtonClick();
    EXPECT_TRUE(boxes.presenter->boxes.empty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.GetSeriesInfo().Name, "Final 2");
    EXPECT_EQ(d.GetSeriesInfo().Date, May(24));
    EXPECT_EQ(Recent(), std::vector<std::string>{"Final 2"});
}

TEST_F(SeriesDialogsTest, RenameModeRefusesTheDayOfAnotherSeries)
{
    TChangeSeries d(nullptr, dir, May(24), TChangeSeries::RenameSeriesMode);
    // The 25th belongs to the unnamed series from SetUp.
    SetDate(d, 25);
    d.OKButtonClick();
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    const auto& box = boxes.presenter->boxes[0];
    EXPECT_EQ(box.text, "Another series already exists with the same date.  Please choose a different date.");
    EXPECT_EQ(box.icon, MessageBoxIcon::Error);
    EXPECT_EQ(box.buttons, MessageBoxButtons::OK);
    // The refusal box is owned by the dialog, and nothing is remembered.
    EXPECT_EQ(box.owner, &d);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(Recent().empty());

    // A free day is accepted.
    SetDate(d, 26);
    d.OKButtonClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.GetSeriesInfo().Date, May(26));
}

TEST_F(SeriesDialogsTest, EmptyNameIsRefusedBeforeTheDateTest)
{
    // Both modes are given by number, and both check the name before anything else.
    for (int mode : {0, 1}) {
        boxes.presenter->boxes.clear();
        TChangeSeries d(nullptr, dir, May(24), mode);
        d.SeriesName->setEditText("");
        SetDate(d, 25); // another series' day, which would ask otherwise
        d.OKButtonClick();
        ASSERT_EQ(boxes.presenter->boxes.size(), 1u) << mode;
        EXPECT_EQ(boxes.presenter->boxes[0].text, "Please enter a name for the series.");
        EXPECT_EQ(boxes.presenter->boxes[0].icon, MessageBoxIcon::Error);
        EXPECT_NE(d.result(), QDialog::Accepted);
    }
}

TEST_F(SeriesDialogsTest, ANameOfBlanksIsNoName)
{
    for (int mode : {0, 1}) {
        // Each entry, including the UTF-8 bytes decoded by fromUtf8, must count as no name.
        for (const char* blanks : {" ", "   ", "\t ", "\xc2\xa0\xe3\x80\x80"}) {
            SCOPED_TRACE(std::to_string(mode) + " \"" + blanks + "\"");
            boxes.presenter->boxes.clear();
            TChangeSeries d(nullptr, dir, May(24), mode);
            d.FSkipOwnerCheck = true;
            d.show();
            d.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            d.SeriesName->setEditText(QString::fromUtf8(blanks));
            // A real mouse click checks the path through the button as well as the handler.
            QTest::mouseClick(d.OKButton, Qt::LeftButton);
            ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
            EXPECT_EQ(boxes.presenter->boxes[0].text, "Please enter a name for the series.");
            EXPECT_EQ(boxes.presenter->boxes[0].icon, MessageBoxIcon::Error);
            EXPECT_NE(d.result(), QDialog::Accepted);
            EXPECT_TRUE(d.isVisible());
            // Focus goes back to the name box, which may sit on the combo box or on its line edit.
            EXPECT_TRUE(QApplication::focusWidget() == d.SeriesName ||
                        QApplication::focusWidget() == static_cast<QWidget*>(d.SeriesName->lineEdit()));
            EXPECT_TRUE(Recent().empty());
        }
    }
    // Blanks around a name are no reason to refuse it.
    TChangeSeries d(nullptr, dir, May(24), TChangeSeries::RenameSeriesMode);
    // Surrounding blanks do not stop the name from being accepted.
    d.SeriesName->setEditText(" Final 2 ");
    d.OKButtonClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(SeriesDialogsTest, ADateTheFileNamesCannotHoldIsRefusedAndTheTypingKept)
{
    // The files name a series' year with two digits: a day a century off
    // (5/24/2121 is named as 5/24/2021) would take another series' files.
    const SeriesDateYears years = SeriesDateRange();
    const std::string first = "1/1/" + std::to_string(years.First);
    const std::vector<std::string> refused = {"5/24/2121", "5/25/2121", "5/24/1921", "1/1/1970",
                                              "12/31/" + std::to_string(years.First - 1),
                                              "1/1/" + std::to_string(years.Last + 1), "7/4/1700"};
    const std::string rangeText =
        "Please choose a series date from " + first + " to 12/31/" + std::to_string(years.Last) + ".";
    // Checks the refusal text against the helper before using it as the expected message.
    ASSERT_EQ(SeriesDateRangeText(), rangeText);
    for (int mode : {0, 1}) {
        for (const std::string& typed : refused) {
            SCOPED_TRACE(std::to_string(mode) + " " + typed);
            boxes.presenter->boxes.clear();
            boxes.presenter->answer = MessageBoxResult::OK;
            // Mode 0 starts on an existing series and mode 1 starts with no date.
            TChangeSeries d(nullptr, dir, mode == 0 ? May(24) : 0, mode);
            d.FSkipOwnerCheck = true;
            d.show();
            d.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            // Alt+N reaches the name box through its label. Ctrl+A then lets "Scan A" replace
            // whatever the box held.
            QTest::keyClick(&d, Qt::Key_N, Qt::AltModifier);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), "Scan A");
            QTest::keyClick(&d, Qt::Key_D, Qt::AltModifier);
            ASSERT_EQ(QApplication::focusWidget(), d.SeriesDate);
            QTest::keyClicks(d.SeriesDate, QString::fromStdString(typed));
            QTest::keyClick(d.SeriesDate, Qt::Key_Return);

            ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
            EXPECT_EQ(boxes.presenter->boxes[0].text, rangeText);
            EXPECT_EQ(boxes.presenter->boxes[0].icon, MessageBoxIcon::Error);
            EXPECT_EQ(boxes.presenter->boxes[0].buttons, MessageBoxButtons::OK);
            EXPECT_EQ(boxes.presenter->boxes[0].owner, &d);
            // Open, with the typing as it was, the date box to mend.
            EXPECT_NE(d.result(), QDialog::Accepted);
            EXPECT_TRUE(d.isVisible());
            // The refused text stays exactly as typed, and focus stays on the date box for
            // mending.
            EXPECT_EQ(d.SeriesDate->text().toStdString(), typed);
            EXPECT_EQ(d.SeriesName->currentText(), "Scan A");
            EXPECT_EQ(QApplication::focusWidget(), d.SeriesDate);
            EXPECT_TRUE(Recent().empty());

            // The first day the names hold is taken.
            QTest::keyClick(d.SeriesDate, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(d.SeriesDate, QString::fromStdString(first));
            QTest::keyClick(d.SeriesDate, Qt::Key_Return);
            // Still one box, the earlier refusal: the first allowed day passes without a new one.
            EXPECT_EQ(boxes.presenter->boxes.size(), 1u);
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_EQ(d.GetSeriesInfo().Date, EncodeDate(years.First, 1, 1));
            EXPECT_EQ(d.GetSeriesInfo().Name, "Scan A");
            // Empties the remembered names so the next loop pass can again expect Recent() to be
            // empty.
            MRUList("SeriesNames", 5).Save({});
        }
    }
}

TEST_F(SeriesDialogsTest, NewScanModeListsTheSeriesAndAsksBeforeReplacing)
{
    // New-scan mode lists every series of the directory: named ones as "name (date)", unnamed ones
    // as the date alone.
    TChangeSeries d(nullptr, dir, 0, TChangeSeries::SaveNewScanMode);
    EXPECT_EQ(d.windowTitle(), "Save New Scan");
    ASSERT_EQ(d.ImageSeriesList->count(), 2);
    EXPECT_EQ(d.ImageSeriesList->item(0)->text(), "Final (5/24/2021)");
    EXPECT_EQ(d.ImageSeriesList->item(1)->text(), "5/25/2021");
    EXPECT_TRUE(d.ImageSeriesList->selectedItems().isEmpty());

    // Choosing a row fills name and date.
    d.ImageSeriesList->setCurrentRow(0);
    // The click handler is what copies the chosen row into the name and date.
    d.ImageSeriesListClick();
    EXPECT_EQ(d.SeriesName->currentText(), "Final");
    EXPECT_EQ(d.SeriesDate->date(), QDate(2021, 5, 24));
    EXPECT_EQ(d.ImageSeriesList->currentRow(), 0);

    // Typing another name drops the selection; typing it back selects again.
    d.SeriesName->setEditText("Other");
    EXPECT_TRUE(d.ImageSeriesList->selectedItems().isEmpty());
    d.SeriesName->setEditText("Final");
    EXPECT_EQ(d.ImageSeriesList->currentRow(), 0);

    // With No, the dialog stays open and nothing is remembered.
    boxes.presenter->answer = MessageBoxResult::No;
    d.OKButtonClick();
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    const auto& box = boxes.presenter->boxes[0];
    EXPECT_EQ(box.text, ReplaceQuestion);
    EXPECT_EQ(box.icon, MessageBoxIcon::Warning);
    EXPECT_EQ(box.buttons, MessageBoxButtons::YesNo);
    // The second button, No, is the default, so Enter on the question keeps the old data.
    EXPECT_EQ(box.defaultButton, MessageBoxDefaultButton::Second);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(Recent().empty());

    // The same click answered Yes accepts and remembers the name.
    boxes.presenter->answer = MessageBoxResult::Yes;
    d.OKButtonClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(Recent(), std::vector<std::string>{"Final"});
}

TEST_F(SeriesDialogsTest, SixthNamePushesTheOldestOut)
{
    // Each name is saved from its own dialog and goes to the front of the list.
    for (const char* name : {"One", "Two", "Three", "Four", "Five", "Six"}) {
        TChangeSeries d(nullptr, dir, May(24), TChangeSeries::RenameSeriesMode);
        d.SeriesName->setEditText(name);
        d.OKButtonClick();
        ASSERT_EQ(d.result(), QDialog::Accepted);
    }
    // Five entries are kept, newest first, so "One" falls out.
    const std::vector<std::string> expected{"Six", "Five", "Four", "Three", "Two"};
    EXPECT_EQ(Recent(), expected);
    // The next dialog offers them, most recent first, and keeps the series' name.
    TChangeSeries d(nullptr, dir, May(24), TChangeSeries::RenameSeriesMode);
    ASSERT_EQ(d.SeriesName->count(), 5);
    EXPECT_EQ(d.SeriesName->itemText(0), "Six");
    EXPECT_EQ(d.SeriesName->itemText(4), "Two");
    // The remembered names fill the drop-down, while the edit text is still the series' own name.
    EXPECT_EQ(d.SeriesName->currentText(), "Final");
}

TEST_F(SeriesDialogsTest, RemoveNamesDialogEditsItsCopy)
{
    // Works on a copy of the names given. GetSeriesNames returns the edited copy.
    TEditSeriesNames d(nullptr, {"a", "b", "c"});
    EXPECT_EQ(d.windowTitle(), "Remove Series Names");
    EXPECT_EQ(d.DirectionsLabel->text(),
              "Select one or more series names you want to remove, and click the Delete button.");
    EXPECT_EQ(d.DeleteButton->text(), "&Delete");
    EXPECT_EQ(d.DeleteAllButton->text(), "Delete &All");
    EXPECT_EQ(d.OKButton->text(), "&Save");
    // Delete needs a selection, while Delete All only needs a non-empty list.
    EXPECT_FALSE(d.DeleteButton->isEnabled());
    EXPECT_TRUE(d.DeleteAllButton->isEnabled());

    d.SeriesNamesListBox->item(0)->setSelected(true);
    d.SeriesNamesListBox->item(2)->setSelected(true);
    EXPECT_TRUE(d.DeleteButton->isEnabled());
    // Both selected rows go in one click, leaving "b" with nothing selected.
    d.DeleteButtonClick();
    EXPECT_EQ(d.GetSeriesNames(), std::vector<std::string>{"b"});
    EXPECT_EQ(d.SeriesNamesListBox->count(), 1);
    EXPECT_FALSE(d.DeleteButton->isEnabled());
    EXPECT_TRUE(d.DeleteAllButton->isEnabled());

    // The answer No leaves the list as it was.
    boxes.presenter->answer = MessageBoxResult::No;
    d.DeleteAllButtonClick();
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    EXPECT_EQ(boxes.presenter->boxes[0].text,
              "This will clear the entire list of default series names.  No existing patients will be affected "
              "by this.\r\n\r\nDo you wish to proceed?");
    EXPECT_EQ(boxes.presenter->boxes[0].icon, MessageBoxIcon::Warning);
    EXPECT_EQ(boxes.presenter->boxes[0].buttons, MessageBoxButtons::YesNo);
    // Here the default is the first button, Yes.
    EXPECT_EQ(boxes.presenter->boxes[0].defaultButton, MessageBoxDefaultButton::First);
    EXPECT_EQ(d.GetSeriesNames().size(), 1u);

    boxes.presenter->answer = MessageBoxResult::Yes;
    d.DeleteAllButtonClick();
    EXPECT_TRUE(d.GetSeriesNames().empty());
    EXPECT_EQ(d.SeriesNamesListBox->count(), 0);
    EXPECT_FALSE(d.DeleteButton->isEnabled());
    EXPECT_FALSE(d.DeleteAllButton->isEnabled());

    // An empty list starts with Delete All disabled.
    TEditSeriesNames empty(nullptr, {});
    EXPECT_FALSE(empty.DeleteAllButton->isEnabled());
}

TEST_F(SeriesDialogsTest, RemovedNamesAreStoredOnlyAfterSave)
{
    // Seeds the remembered names the name box and the remove dialog start from.
    MRUList("SeriesNames", 5).Save({"a", "b", "c"});
    TChangeSeries d(nullptr, dir, May(24), TChangeSeries::RenameSeriesMode);
    // The remove dialog centres over it, so it must be on screen (as it is
    // when the user double-clicks its name box).
    d.FSkipOwnerCheck = true;
    d.show();

    // Delete "a", then cancel: the list stays as it was.
    QTimer::singleShot(0, [] {
        auto* editor = qobject_cast<TEditSeriesNames*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        editor->SeriesNamesListBox->item(0)->setSelected(true);
        editor->DeleteButtonClick();
        // Cancel discards the deletion made in the editor.
        editor->CancelButton->click();
    });
    d.SeriesNameDblClick();
    // Neither the stored list nor the name box changed.
    EXPECT_EQ(Recent(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(d.SeriesName->count(), 3);

    // The same with Save stores the rest and refills the name box.
    QTimer::singleShot(0, [] {
        auto* editor = qobject_cast<TEditSeriesNames*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        editor->SeriesNamesListBox->item(0)->setSelected(true);
        editor->DeleteButtonClick();
        // Save stores the remaining names, and the name box is refilled from them.
        editor->OKButton->click();
    });
    d.SeriesNameDblClick();
    EXPECT_EQ(Recent(), (std::vector<std::string>{"b", "c"}));
    ASSERT_EQ(d.SeriesName->count(), 2);
    EXPECT_EQ(d.SeriesName->itemText(0), "b");
    // Refilling leaves the edit text on the series' name.
    EXPECT_EQ(d.SeriesName->currentText(), "Final");
}
