/*
 * Tests TProgressForm and RunWithProgressForm, which runs a task function while a progress window
 * is shown and hands the task a ProgressCallback tied to that window. The fixture swaps in
 * RecordingPresenter for message boxes and RecordExit for process exit, and TearDown puts both
 * back, so error paths can be checked without showing boxes or ending the test process. Each task
 * gets its state through the void* user data and finds the window with FindActiveForm, so it can
 * inspect the widgets and send input while it runs. Screen DPI is fixed at 96, which keeps
 * geometry and bar values exact.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Exceptions.h"
#include "ProgressForm.h"
#include "QtTestApp.h"
#include "platform/MessageBox.h"
#include "platform/VclExceptions.h"
#include "platform/WorkDirectories.h"

namespace {

// Stores the owner's class name instead of a pointer (empty when there is no owner), so checks
// still work after the owner is destroyed.
struct Box {
    std::string ownerClass;
    std::string caption;
    std::string text;
    platform::MessageBoxIcon icon;
};

// Records each box and answers OK, so error paths run to their end.
class RecordingPresenter : public platform::MessageBoxPresenter {
public:
    std::vector<Box> boxes;
    platform::MessageBoxResult Show(QWidget* owner, const std::string& caption, const std::string& text,
                                    platform::MessageBoxIcon icon, platform::MessageBoxButtons,
                                    platform::MessageBoxDefaultButton) override
    {
        boxes.push_back({owner ? owner->metaObject()->className() : "", caption, text, icon});
        return platform::MessageBoxResult::OK;
    }
};

// Codes the form passed to the exit hook in place of ending the process; SetUp clears the list.
std::vector<int> g_exitCodes;
void RecordExit(int code)
{
    g_exitCodes.push_back(code);
}

// qobject_cast gives nullptr when no form is active or the active one is not a TProgressForm.
TProgressForm* RunningForm()
{
    return qobject_cast<TProgressForm*>(FindActiveForm());
}

class ProgressFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The global fixes and the 96 DPI override are set before any form is built, so the tests
        // see sizes at design scale.
        EnsureTestApplication();
        TZELForm::RegisterGlobalFixes();
        TZELForm::SetScreenPixelsPerInchOverride(96);
        presenter_ = std::make_shared<RecordingPresenter>();
        // The previous presenter and exit hook are kept so TearDown can put them back.
        previousPresenter_ = platform::SetMessageBoxPresenter(presenter_);
        previousExit_ = progressform::SetProcessExit(&RecordExit);
        g_exitCodes.clear();
    }
    void TearDown() override
    {
        progressform::SetProcessExit(previousExit_);
        platform::SetMessageBoxPresenter(previousPresenter_);
        TZELForm::SetScreenPixelsPerInchOverride(0);
    }
    std::shared_ptr<RecordingPresenter> presenter_;
    std::shared_ptr<platform::MessageBoxPresenter> previousPresenter_;
    progressform::ProcessExit previousExit_ = nullptr;
};

struct Observed {
    bool ran = false;
    bool finished = false;
    QString caption;
    QString message;
    bool cancelVisible = false;
    // Starts at a pointer value no widget has, so a nullptr check passes only if the task really
    // read an ownerless parent.
    QWidget* ownerWindow = reinterpret_cast<QWidget*>(1);
    TPosition position = poDesigned;
    std::vector<int> bar;
};

// Each of four loop steps reports the middle of its quarter; the bar runs from 0 to 1000, so the
// midpoints 0.125, 0.375, 0.625 and 0.875 show as 125, 375, 625 and 875.
void CountingTask(zelutil::ProgressCallback* progress, void* userData)
{
    auto* o = static_cast<Observed*>(userData);
    o->ran = true;
    TProgressForm* form = RunningForm();
    // The form is null-checked so the task still runs if no progress window is found, leaving the
    // observed fields at their starting values.
    if (form) {
        o->caption = form->windowTitle();
        o->message = form->MessageLabel->text();
        o->cancelVisible = !form->CancelButton->isHidden();
        o->ownerWindow = form->parentWidget();
        o->position = form->Position();
    }
    for (int i = 0; i < 4; ++i) {
        zelutil::LoopProgressCallback step(progress, i, 4, true);
        step.Progress(0.5);
        if (form)
            o->bar.push_back(form->ProgressBar->value());
    }
    o->finished = true;
}

TEST_F(ProgressFormTest, RunsTaskToCompletionOwnerless)
{
    ASSERT_EQ(FindActiveForm(), nullptr);
    Observed o;
    RunWithProgressForm(&CountingTask, &o, "Converting the model...", true);
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.caption, "VLD Model Conversion Utility");
    EXPECT_EQ(o.message, "Converting the model...");
    EXPECT_TRUE(o.cancelVisible);
    EXPECT_EQ(o.ownerWindow, nullptr);
    // With no owner, the window centres on the screen.
    EXPECT_EQ(o.position, poScreenCenter);
    EXPECT_EQ(o.bar, (std::vector<int>{125, 375, 625, 875}));
    EXPECT_TRUE(presenter_->boxes.empty());
    EXPECT_TRUE(g_exitCodes.empty());
    EXPECT_EQ(FindActiveForm(), nullptr); // the window is gone
}

// A plain form at a fixed size, finished with Loaded(), used as the visible main form.
class OwnerForm : public TZELForm {
public:
    OwnerForm() : TZELForm(nullptr)
    {
        setObjectName("OwnerForm");
        SetScaled(false);
        SetClientWidth(600);
        SetClientHeight(400);
        Loaded();
    }
};

TEST_F(ProgressFormTest, ActiveFormOwnsTheWindow)
{
    OwnerForm main;
    TZELForm::Application().MainForm = &main;
    main.show();
    Observed o;
    // The shown main form becomes the owner and the window centres on it; false hides the Cancel
    // button.
    RunWithProgressForm(&CountingTask, &o, "Saving", false);
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.ownerWindow, &main);
    EXPECT_EQ(o.position, poOwnerFormCenter);
    EXPECT_FALSE(o.cancelVisible);
    main.hide();
    // Cleared so later tests start with no active form.
    TZELForm::Application().MainForm = nullptr;
}

struct CancelRun {
    bool reachedEnd = false;
    bool closeRefused = false;
    int requestsAfterEsc = 0;
    bool buttonEnabledAfterEsc = true;
};

// close() and reject() do not close the window while the task runs; they ask for cancellation
// instead. Building the next step then throws CanceledException, so reachedEnd stays false.
void CancelledTask(zelutil::ProgressCallback* progress, void* userData)
{
    auto* r = static_cast<CancelRun*>(userData);
    TProgressForm* form = RunningForm();
    // Closing the window only asks for cancellation.
    form->close();
    form->reject();
    r->closeRefused = form->isVisible() && form->CancelRequested();
    for (int i = 0; i < 3; ++i) {
        zelutil::LoopProgressCallback step(progress, i, 3, true);
        step.Progress(1.0);
    }
    r->reachedEnd = true;
}

// Escape works like one Cancel click: the first request disables the button, so two presses count
// as a single click.
void EscapeTask(zelutil::ProgressCallback* progress, void* userData)
{
    auto* r = static_cast<CancelRun*>(userData);
    TProgressForm* form = RunningForm();
    int requests = 0;
    QObject::connect(form->CancelButton, &QPushButton::clicked, [&requests] { ++requests; });
    for (int i = 0; i < 2; ++i) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &esc);
    }
    r->requestsAfterEsc = requests;
    r->buttonEnabledAfterEsc = form->CancelButton->isEnabled();
    zelutil::LoopProgressCallback step(progress, 0, 1, true); // throws: cancel pending
    r->reachedEnd = true;
}

TEST_F(ProgressFormTest, CancelledTaskEndsQuietly)
{
    // A cancelled task ends RunWithProgressForm normally, with no error box and no exit.
    CancelRun byClose;
    RunWithProgressForm(&CancelledTask, &byClose, "Working", true);
    EXPECT_TRUE(byClose.closeRefused);
    EXPECT_FALSE(byClose.reachedEnd);

    CancelRun byEsc;
    RunWithProgressForm(&EscapeTask, &byEsc, "Working", true);
    EXPECT_EQ(byEsc.requestsAfterEsc, 1);
    EXPECT_FALSE(byEsc.buttonEnabledAfterEsc);
    EXPECT_FALSE(byEsc.reachedEnd);

    EXPECT_TRUE(presenter_->boxes.empty());
    EXPECT_TRUE(g_exitCodes.empty());
}

// Reports with cancelable false answer false even after Escape and close(); the first report that
// allows cancelling answers true, because the close request was kept.
void NonCancelableReports(zelutil::ProgressCallback* progress, void* userData)
{
    auto* answers = static_cast<std::vector<bool>*>(userData);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(RunningForm(), &esc); // no Cancel button to press
    answers->push_back(progress->Report(0.4, false));
    RunningForm()->close();
    answers->push_back(progress->Report(0.5, false));
    answers->push_back(progress->Report(0.6, true)); // the window's cancel still counts
}

TEST_F(ProgressFormTest, NonCancelableWindowHasNoCancelOrCloseBox)
{
    TProgressForm form(nullptr, nullptr, nullptr, "Saving", false);
    EXPECT_TRUE(form.CancelButton->isHidden());
    // Without Cancel, the client area is 33 design pixels shorter than the cancelable 129, and the
    // title bar has no close button.
    EXPECT_EQ(form.ClientHeight(), 129 - 33);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);

    std::vector<bool> answers;
    RunWithProgressForm(&NonCancelableReports, &answers, "Saving", false);
    EXPECT_EQ(answers, (std::vector<bool>{false, false, true}));
}

// A click on Cancel as the user makes it between two reports: queued, and
// taken by the window when the next report lets events run.
void ClickCancelBeforeTheNextReport(TProgressForm* form)
{
    QPushButton* cancel = form->CancelButton;
    const QPoint centre = cancel->rect().center();
    // A press and then a release at the button's centre make one click; the release carries no
    // held buttons.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(cancel, new QMouseEvent(type, centre, cancel->mapToGlobal(centre),
                                                             Qt::LeftButton, type == QEvent::MouseButtonPress
                                                                                 ? Qt::LeftButton
                                                                                 : Qt::NoButton,
                                                             Qt::NoModifier));
}

struct CancelableStretches {
    // Per report: Cancel enabled once the report has returned, and its answer.
    std::vector<bool> enabled;
    std::vector<bool> answers;
    bool enabledAfterTheTask = true;
};

// Takes the answer first, then the button state once the report has returned.
void ReportAndNote(zelutil::ProgressCallback* progress, CancelableStretches& s, double f, bool cancelable)
{
    s.answers.push_back(progress->Report(f, cancelable));
    s.enabled.push_back(RunningForm()->CancelButton->isEnabled());
}

// Cancel is enabled only while the latest report allowed cancelling, so a click lands only then. A
// click that lands is kept until a cancelable report answers it, and after that answer the button
// is disabled.
void StretchesTask(zelutil::ProgressCallback* progress, void* userData)
{
    auto& s = *static_cast<CancelableStretches*>(userData);
    TProgressForm* form = RunningForm();
    ReportAndNote(progress, s, 0.1, false); // work that cannot stop
    ClickCancelBeforeTheNextReport(form);   // on the disabled button: nothing
    ReportAndNote(progress, s, 0.2, true);
    ReportAndNote(progress, s, 0.3, true);  // the earlier click was not kept
    ClickCancelBeforeTheNextReport(form);   // on the enabled button
    ReportAndNote(progress, s, 0.4, false); // taken, but this work cannot stop
    ReportAndNote(progress, s, 0.5, true);  // answered at the next report that can
}

void NoteTheEnd(zelutil::ProgressCallback* progress, void* userData)
{
    progress->Report(0.5, true);
    TProgressForm* form = RunningForm();
    // Read when the window finishes, after the task has returned.
    QObject::connect(form, &QDialog::finished, [form, userData] {
        static_cast<CancelableStretches*>(userData)->enabledAfterTheTask = form->CancelButton->isEnabled();
    });
}

TEST_F(ProgressFormTest, CancelIsEnabledOnlyWhileTheWorkCanStopOnIt)
{
    CancelableStretches s;
    RunWithProgressForm(&StretchesTask, &s, "Saving", true);
    EXPECT_EQ(s.enabled, (std::vector<bool>{false, true, true, false, false}));
    EXPECT_EQ(s.answers, (std::vector<bool>{false, false, false, false, true}));

    // Once the task has ended nothing can be cancelled any more.
    CancelableStretches end;
    RunWithProgressForm(&NoteTheEnd, &end, "Saving", true);
    EXPECT_FALSE(end.enabledAfterTheTask);
}

struct BetweenSteps {
    bool enabledAfterTheChild = false; // an unknown-length run (a child process) has ended
    bool enabledBetweenSteps = false;
    bool canceledAtTheNextStep = false;
};

// A child run ends inside step 0, and then step 0 itself ends; the test expects Cancel to stay
// enabled after both ends, and a click between steps to stop the next step as it is built.
void ClickBetweenStepsTask(zelutil::ProgressCallback* progress, void* userData)
{
    auto& b = *static_cast<BetweenSteps*>(userData);
    TProgressForm* form = RunningForm();
    {
        zelutil::LoopProgressCallback step(progress, 0, 2, true);
        {
            zelutil::UnknownProgressCallback child(&step, 60, 0.75);
            child.Step(true);
        }
        b.enabledAfterTheChild = form->CancelButton->isEnabled();
    }
    b.enabledBetweenSteps = form->CancelButton->isEnabled();
    ClickCancelBeforeTheNextReport(form);
    try {
        zelutil::LoopProgressCallback step(progress, 1, 2, true);
    } catch (const zelutil::CanceledException&) {
        b.canceledAtTheNextStep = true;
        // Rethrown so RunWithProgressForm sees the cancellation just as it would without this
        // catch.
        throw;
    }
}

TEST_F(ProgressFormTest, BetweenStepsCancelStaysEnabledAndAClickThereStopsTheNextStep)
{
    BetweenSteps b;
    RunWithProgressForm(&ClickBetweenStepsTask, &b, "Opening patient archive...", true);
    EXPECT_TRUE(b.enabledAfterTheChild);
    EXPECT_TRUE(b.enabledBetweenSteps);
    EXPECT_TRUE(b.canceledAtTheNextStep);
}

// Carries a case's body through the void* user data, because the task must be a plain function.
struct FailingTask {
    std::function<void(zelutil::ProgressCallback*)> body;
};

void RunFailing(zelutil::ProgressCallback* progress, void* userData)
{
    static_cast<FailingTask*>(userData)->body(progress);
}

// Any exception other than a cancellation shows one error box owned by the progress window,
// removes the registered work directories and calls the exit hook with 0.
TEST_F(ProgressFormTest, TaskErrorIsShownThenWorkFoldersGoAndProcessEnds)
{
    struct Case {
        const char* what;
        std::function<void(zelutil::ProgressCallback*)> body;
        std::string text;
    };
    const Case cases[] = {
        {"standard error", [](zelutil::ProgressCallback*) { throw std::runtime_error("Disk full."); },
         "Disk full."},
        {"class-library error", [](zelutil::ProgressCallback*) { throw vcl::EConvertError("Not a number."); },
         "Not a number."},
        {"progress going backward",
         [](zelutil::ProgressCallback* p) {
             // A report below the previous one is itself an error raised from the callback.
             p->Report(0.2, false);
             p->Report(0.1, false);
         },
         "Progress values may not go backward."},
    };
    for (const Case& c : cases) {
        presenter_->boxes.clear();
        g_exitCodes.clear();
        QTemporaryDir parent;
        // A work directory inside a temporary parent, registered so the error path must delete it;
        // QTemporaryDir removes the parent afterwards.
        const std::string work = (parent.path() + "/KOBLEX-{0}").toStdString();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(work)));
        platform::RegisterWorkDirectory(work);

        FailingTask task{c.body};
        RunWithProgressForm(&RunFailing, &task, "Working", true);

        ASSERT_EQ(presenter_->boxes.size(), 1u) << c.what;
        EXPECT_EQ(presenter_->boxes[0].text, c.text) << c.what;
        EXPECT_EQ(presenter_->boxes[0].caption, "VLD Model Conversion Utility");
        EXPECT_EQ(presenter_->boxes[0].icon, platform::MessageBoxIcon::Error);
        EXPECT_EQ(presenter_->boxes[0].ownerClass, "TProgressForm") << c.what;
        EXPECT_EQ(g_exitCodes, (std::vector<int>{0})) << c.what;
        EXPECT_FALSE(QDir(QString::fromStdString(work)).exists()) << c.what;
    }
}

TEST_F(ProgressFormTest, SinkClampsFractions)
{
    TProgressForm form(nullptr, nullptr, nullptr, "Working", true);
    auto& sink = form.Callback();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Report refuses any fraction below the last one; last starts at 0, so even a first negative
    // value is refused. NaN is ignored, values above 1 clamp to 1, and the bar shows last times
    // 1000.
    EXPECT_THROW(sink.Report(-0.5, true), vcl::Exception); // last starts at 0
    sink.Report(0.3, true);
    sink.Report(nan, true);
    EXPECT_DOUBLE_EQ(sink.Last(), 0.3);
    EXPECT_EQ(form.ProgressBar->value(), 300);
    sink.Report(1.5, true);
    EXPECT_DOUBLE_EQ(sink.Last(), 1.0);
    EXPECT_EQ(form.ProgressBar->value(), 1000);
    // 0.5 is below the clamped 1.0, so it counts as going backward.
    EXPECT_THROW(sink.Report(0.5, true), vcl::Exception);
    // Restart may go back; values below 0 clamp to 0, and NaN leaves last at 0.
    sink.Restart(0.1, true);
    EXPECT_DOUBLE_EQ(sink.Last(), 0.1);
    sink.Restart(-3, true);
    EXPECT_DOUBLE_EQ(sink.Last(), 0.0);
    sink.Restart(nan, true);
    EXPECT_DOUBLE_EQ(sink.Last(), 0.0);
    sink.Report(std::numeric_limits<double>::infinity(), true);
    EXPECT_EQ(form.ProgressBar->value(), 1000);
    // Even after an infinite report, the estimate stays a finite number.
    EXPECT_TRUE(std::isfinite(sink.EstimateTimeRemaining()));
}

TEST_F(ProgressFormTest, TimeRemainingShowsFromTheFirstTick)
{
    TProgressForm form(nullptr, nullptr, nullptr, "Working", true);
    form.Callback().Report(0.25, true);
    EXPECT_TRUE(form.TimeRemaining->isHidden());
    // The label stays hidden until the timer fires; invoking its timeout signal directly shows it
    // at once.
    QMetaObject::invokeMethod(form.TimeRemainingTimer, "timeout");
    EXPECT_FALSE(form.TimeRemaining->isHidden());
    EXPECT_TRUE(form.TimeRemaining->text().startsWith("About "));
}

TEST_F(ProgressFormTest, WindowAt144)
{
    // At 144 DPI the cancelable client height of 129 becomes 194, and the 33-pixel strip without
    // Cancel becomes 49.
    TZELForm::SetScreenPixelsPerInchOverride(144);
    TProgressForm cancelable(nullptr, nullptr, nullptr, "Working", true);
    EXPECT_EQ(cancelable.ClientWidth(), 518);
    EXPECT_EQ(cancelable.ClientHeight(), 194);
    EXPECT_EQ(cancelable.CancelButton->geometry(), QRect(203, 132, 113, 38));
    EXPECT_EQ(cancelable.font().pixelSize(), 16);
    TProgressForm fixed(nullptr, nullptr, nullptr, "Working", false);
    EXPECT_EQ(fixed.ClientHeight(), 194 - 49); // 33 design pixels, scaled with the form
}

TEST(TimeRemainingTest, EstimatesAndTexts)
{
    std::vector<double> buckets(1000, 0.0);
    // With an empty table the estimate follows the elapsed rate: 10 seconds for a quarter leaves
    // 30 for the other three quarters; at zero progress it gives 60.
    EXPECT_DOUBLE_EQ(EstimateTimeRemaining(0, 5, buckets.data()), 60);
    EXPECT_DOUBLE_EQ(EstimateTimeRemaining(0.25, 10, buckets.data()), 30);
    for (int i = 600; i <= 800; ++i)
        buckets[i] = 1;
    // With buckets filled, the result no longer follows the elapsed time: 99 seconds at 0.8 gives
    // 200.
    EXPECT_NEAR(EstimateTimeRemaining(0.8, 99, buckets.data()), 200, 1e-9);
    EXPECT_DOUBLE_EQ(EstimateTimeRemaining(1.0, 99, buckets.data()), 0);

    struct Case {
        double t;
        const char* text;
    };
    // Times are cut off, not rounded: 59.9 shows 59 seconds and 200 shows 3 minutes. Minutes start
    // at 60 seconds and hours at one hour. NaN shows 0 seconds, and 1e300 is capped to a finite
    // number of hours.
    const Case cases[] = {{30, "About 30 seconds remaining"},
                          {200, "About 3 minutes remaining"},
                          {3725, "About 1 hours and 2 minutes remaining"},
                          {59.9, "About 59 seconds remaining"},
                          {60, "About 1 minutes remaining"},
                          {1e300, "About 277777 hours and 46 minutes remaining"},
                          {std::numeric_limits<double>::quiet_NaN(), "About 0 seconds remaining"}};
    for (const Case& c : cases)
        EXPECT_EQ(TimeRemainingText(c.t).toStdString(), c.text);
}

} // namespace
