/*
 * Tests the message box layer: the answer given by a default button, the log mode that records
 * boxes instead of showing them (checked in a child probe process), a presenter swapped in to take
 * every box, the Qt presenter's mapping of buttons, icons and keys, and the copy of errors and
 * warnings written to the program's log. The log-mode tests set VLD_MESSAGEBOX_LOG before any box
 * and unset it at the end; TestHome keeps every file they write inside a temporary home.
 */
#include "platform/AtomicFile.h"
#include "platform/MessageBox.h"
#include "platform/ProcessRunner.h"

#include "QtTestApp.h"
#include "TestHome.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace platform;

TEST(MessageBox, DefaultButtonGivesTheAnswer)
{
    using B = MessageBoxButtons;
    using D = MessageBoxDefaultButton;
    using R = MessageBoxResult;
    // One row of the table: the buttons a box has, the button marked as default, and the answer
    // DefaultResult must give for them.
    struct Case {
        B buttons;
        D def;
        R expected;
    } cases[] = {{B::OK, D::First, R::OK},           {B::OK, D::Third, R::OK},
                 {B::OKCancel, D::Second, R::Cancel}, {B::YesNoCancel, D::Third, R::Cancel},
                 {B::YesNo, D::Second, R::No},        {B::RetryCancel, D::First, R::Retry},
                 {B::CancelTryContinue, D::Second, R::TryAgain}, {B::YesNo, D::Fourth, R::Yes}};
    // The last row shows that a default past the last button falls back to the first: YesNo with
    // Fourth gives Yes, as OK with Third gives OK.
    for (const Case& c : cases)
        EXPECT_EQ(DefaultResult(c.buttons, c.def), c.expected) << ToString(c.buttons);
}

TEST(MessageBox, LogModeRecordsEveryBoxOfAWholeProcess)
{
    TestHome home;
    const std::string log = home.Path("boxes.log");
    ::setenv("VLD_MESSAGEBOX_LOG", log.c_str(), 1);
    // The probe is built next to the test binaries and shows one box taken from its arguments:
    // caption, three numbers, then the text.
    const std::string probe = std::string(VLD_TEST_BINARY_DIR) + "/messagebox_probe";
    ProcessOptions options;
    options.output = ProcessOutput::Capture;
    // A box shown instead of logged would wait for good: the probe is
    // stopped after a minute.
    const auto withinAMinute = [] {
        const auto started = std::chrono::steady_clock::now();
        return [started] { return std::chrono::steady_clock::now() - started > std::chrono::minutes(1); };
    };
    // In log mode the probe gets the default button's answer: it prints that answer's name and
    // exits with its value, which the checks below compare.
    const ProcessResult first = RunProcess(
        probe, {"VLD Model Conversion Utility", "2", "3", "1", "Delete the series?\n\nIt has\t2 models."}, options,
        withinAMinute());
    const ProcessResult second = RunProcess(probe, {"Caption", "3", "0", "0", "C:\\path"}, options, withinAMinute());
    EXPECT_FALSE(first.canceled) << "still running after a minute";
    EXPECT_FALSE(second.canceled) << "still running after a minute";
    ::unsetenv("VLD_MESSAGEBOX_LOG");

    EXPECT_EQ(first.exitCode, static_cast<int>(MessageBoxResult::No));
    EXPECT_EQ(first.output, "No\n");
    EXPECT_EQ(second.exitCode, static_cast<int>(MessageBoxResult::OK));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(log, text));
    // Each box is one line of tab-separated fields (caption, icon, buttons, text). Newlines, tabs
    // and backslashes in the text are escaped, so "\n" becomes a backslash and an n, and C:\path
    // becomes C:\\path.
    EXPECT_EQ(text, "VLD Model Conversion Utility\tWarning\tYesNo\tDelete the series?\\n\\nIt has\\t2 models.\n"
                    "Caption\tError\tOK\tC:\\\\path\n");
}

namespace {
// Takes the place of the real presenter: every box is answered with Retry, and its caption and
// text are appended to shown as "caption:text;".
class RecordingPresenter : public MessageBoxPresenter {
public:
    MessageBoxResult Show(QWidget*, const std::string& caption, const std::string& text, MessageBoxIcon,
                          MessageBoxButtons, MessageBoxDefaultButton) override
    {
        shown += caption + ":" + text + ";";
        return MessageBoxResult::Retry;
    }
    std::string shown;
};
} // namespace

TEST(MessageBox, AnInstalledPresenterTakesEveryBox)
{
    auto recorder = std::make_shared<RecordingPresenter>();
    // The presenter that was installed before is put back right after the one call, so later tests
    // show boxes as usual.
    auto previous = SetMessageBoxPresenter(recorder);
    EXPECT_EQ(CurrentMessageBoxPresenter().Show(nullptr, "c", "t", MessageBoxIcon::None, MessageBoxButtons::OK,
                                                MessageBoxDefaultButton::First),
              MessageBoxResult::Retry);
    SetMessageBoxPresenter(previous);
    EXPECT_EQ(recorder->shown, "c:t;");
}

TEST(MessageBox, QtPresenterMapsButtonsAndKeys)
{
    TestApp();
    QtMessageBoxPresenter presenter;
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Presses the default button (or Escape) of the box once it is up.
    const auto answer = [&](bool escape) {
        // Queued before Show and run from inside Show's modal loop, when the box is already up as
        // the active modal widget.
        QTimer::singleShot(0, [&, escape] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            if (escape)
                QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            else
                box->defaultButton()->click();
        });
    };
    answer(false);
    // YesNo with the second button as default answers No; the two blanks in the text reach the box
    // unchanged.
    EXPECT_EQ(presenter.Show(nullptr, "Title", "Text  two blanks.", MessageBoxIcon::Warning, MessageBoxButtons::YesNo,
                             MessageBoxDefaultButton::Second),
              MessageBoxResult::No);
    EXPECT_EQ(caption, "Title");
    EXPECT_EQ(text, "Text  two blanks.");
    EXPECT_EQ(icon, QMessageBox::Warning);

    answer(false);
    EXPECT_EQ(presenter.Show(nullptr, "T", "x", MessageBoxIcon::Error, MessageBoxButtons::CancelTryContinue,
                             MessageBoxDefaultButton::Third),
              MessageBoxResult::Continue);
    EXPECT_EQ(icon, QMessageBox::Critical);

    // Escape answers Cancel on a box that has a Cancel button; on the lone OK box below it answers
    // OK.
    answer(true);
    EXPECT_EQ(presenter.Show(nullptr, "T", "x", MessageBoxIcon::None, MessageBoxButtons::YesNoCancel,
                             MessageBoxDefaultButton::First),
              MessageBoxResult::Cancel);
    answer(true);
    EXPECT_EQ(presenter.Show(nullptr, "T", "x", MessageBoxIcon::Information, MessageBoxButtons::OK,
                             MessageBoxDefaultButton::First),
              MessageBoxResult::OK);
}

// Errors and warnings go to the program's log, one dated line each, before
// the box; other boxes (questions without a warning, notes) do not.
TEST(MessageBox, ErrorsAndWarningsAreWrittenToTheProgramsLog)
{
    TestHome home;
    const std::string boxes = home.Path("boxes.log");
    const std::string log = home.Path("state/vld.log");
    ::setenv("VLD_MESSAGEBOX_LOG", boxes.c_str(), 1);
    LogMessageBoxesTo(log);
    using I = MessageBoxIcon;
    const struct {
        I icon;
        const char* text;
        const char* logged; // "" when not logged
    } cases[] = {
        {I::Error, "The patient folder /p/0003/ no longer exists.", "Error: The patient folder /p/0003/ no longer exists."},
        {I::Warning, "The series Final already exists.\r\nDo you want to replace it?",
         "Warning: The series Final already exists. Do you want to replace it?"},
        {I::Information, "The settings were saved.", ""},
        {I::None, "Select a location for storing patient models.", ""},
    };
    // The log file is removed before each case, so written holds only that case's line, or
    // nothing.
    for (const auto& c : cases) {
        ::unlink(log.c_str());
        PresentMessageBox(nullptr, "Caption", c.text, c.icon, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
        std::string written;
        ReadWholeFile(log, written);
        if (!*c.logged) {
            EXPECT_EQ(written, "") << c.text;
            continue;
        }
        // "YYYY-MM-DD hh:mm:ss " and the line.
        ASSERT_EQ(written.size(), 20 + std::string(c.logged).size() + 1) << written;
        EXPECT_EQ(written.substr(20), std::string(c.logged) + "\n");
        EXPECT_EQ(written[4], '-');
        EXPECT_EQ(written[13], ':');
    }
    // An empty path turns the program's log off, so the error below creates no log file.
    LogMessageBoxesTo("");
    PresentMessageBox(nullptr, "Caption", "not logged", I::Error, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    std::string written;
    EXPECT_FALSE(ReadWholeFile(log, written));
    ::unsetenv("VLD_MESSAGEBOX_LOG");
}
