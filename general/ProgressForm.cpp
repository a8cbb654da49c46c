#include "ProgressForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <unistd.h>

#include "CommonDialogs.h"
#include "Cx3dtavrimo.h"
#include "Exceptions.h"
#include "HandlerFrame.h"
#include "platform/VclExceptions.h"
#include "platform/WorkDirectories.h"

namespace {
[[noreturn]] void EndProcess(int code)
{
    std::fflush(nullptr);
    _exit(code);
}
progressform::ProcessExit g_exit = nullptr;

int ClampedIndex(double f)
{
    return std::clamp(static_cast<int>(f * 1000), 0, 999);
}
} // namespace

namespace progressform {
ProcessExit SetProcessExit(ProcessExit exit)
{
    ProcessExit old = g_exit;
    g_exit = exit;
    return old;
}
} // namespace progressform

double Stopwatch::ElapsedSeconds() const
{
    const auto now = std::chrono::steady_clock::now();
    if (now < start_)
        return 0;
    return std::chrono::duration<double>(now - start_).count();
}

double EstimateTimeRemaining(double f, double elapsed, const double* buckets)
{
    if (!(f > 0))
        return 60;
    if (f <= 0.5)
        return elapsed * (1 - f) / f;
    const int lo = ClampedIndex(f - (1 - f));
    const int hi = ClampedIndex(f);
    double sum = 0;
    for (int i = lo; i <= hi; ++i)
        sum += buckets[i];
    return (1 - f) * sum / ((hi - lo + 1) * 0.001);
}

QString TimeRemainingText(double t)
{
    // A tiny first fraction gives an absurd estimate; keep it countable.
    constexpr double kLongest = 1e9;
    t = std::isnan(t) ? 0 : std::clamp(t, 0.0, kLongest);
    const int hours = static_cast<int>(t / 3600);
    const int minutes = static_cast<int>((t - hours * 3600.0) / 60);
    const int seconds = static_cast<int>(t - hours * 3600.0 - minutes * 60.0);
    if (hours >= 1)
        return QString::asprintf("About %d hours and %d minutes remaining", hours, minutes);
    if (minutes >= 1)
        return QString::asprintf("About %d minutes remaining", minutes);
    return QString::asprintf("About %d seconds remaining", seconds);
}

TProgressForm::ProgressFormCallback::ProgressFormCallback(TProgressForm* form) : form_(form) {}

bool TProgressForm::ProgressFormCallback::Report(double f, bool cancelable)
{
    f = Advance(f);
    return Finish(f, cancelable);
}

void TProgressForm::ProgressFormCallback::ReportStepEnd(double f)
{
    f = Advance(f);
    // Between steps Cancel stays as the step left it: a click taken here is
    // answered at the next cancellable report.
    form_->ProgressBar->setValue(static_cast<int>(form_->ProgressBar->maximum() * f));
    QApplication::processEvents();
}

double TProgressForm::ProgressFormCallback::Advance(double f)
{
    if (f < last_)
        throw vcl::Exception("Progress values may not go backward.");
    // A NaN fraction moves nothing; anything else is clamped into 0..1.
    f = std::isnan(f) ? last_ : std::clamp(f, 0.0, 1.0);
    last_ = f;
    const int index = ClampedIndex(f);
    const double now = stopwatch_.ElapsedSeconds();
    const double share = (now - lastElapsed_) / (index - lastIndex_ + 1);
    while (lastIndex_ < index) {
        buckets_[lastIndex_] += share;
        ++lastIndex_;
        buckets_[lastIndex_] = 0;
    }
    buckets_[lastIndex_] += share;
    lastElapsed_ = now;
    return f;
}

bool TProgressForm::ProgressFormCallback::Restart(double f, bool cancelable)
{
    f = std::isnan(f) ? last_ : std::clamp(f, 0.0, 1.0);
    last_ = f;
    const int index = ClampedIndex(f);
    buckets_[index] = 0;
    lastIndex_ = index;
    return Finish(f, cancelable);
}

bool TProgressForm::ProgressFormCallback::Finish(double f, bool cancelable)
{
    form_->ProgressBar->setValue(static_cast<int>(form_->ProgressBar->maximum() * f));
    // A click made since the last report lands on Cancel as it was shown then.
    QApplication::processEvents();
    const bool cancel = form_->FCancelRequested && cancelable;
    form_->ShowCancelable(cancelable);
    return cancel;
}

double TProgressForm::ProgressFormCallback::EstimateTimeRemaining() const
{
    return ::EstimateTimeRemaining(last_, stopwatch_.ElapsedSeconds(), buckets_);
}

TProgressForm::TProgressForm(QWidget* owner, ProgressTask task, void* userData,
                             const std::string& message, bool cancelable)
    : TZELForm(owner), FCallback(this), FTask(task), FUserData(userData)
{
    // The design, at 96 pixels per inch.
    setObjectName("ProgressForm");
    // Its role tells the window apart on the desktop from the box that often
    // follows it under the same title.
    setWindowRole("ProgressForm");
    SetScaled(false);
    SetClientWidth(345);
    SetClientHeight(129);
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poOwnerFormCenter);
    QFont font("Tahoma");
    font.setPixelSize(11);
    setFont(font);

    MessageLabel = new QLabel(this);
    MessageLabel->setObjectName("MessageLabel");
    MessageLabel->setGeometry(16, 16, 313, 16);
    TimeRemaining = new QLabel(this);
    TimeRemaining->setObjectName("TimeRemaining");
    TimeRemaining->setGeometry(16, 40, 313, 16);
    TimeRemaining->setVisible(false);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setGeometry(16, 65, 313, 15);
    ProgressBar->setRange(0, 1000);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");
    CancelButton->setGeometry(135, 88, 75, 25);
    CancelButton->setAutoDefault(false);
    TimeRemainingTimer = new QTimer(this);
    TimeRemainingTimer->setObjectName("TimeRemainingTimer");
    TimeRemainingTimer->setInterval(1000);
    connect(CancelButton, &QPushButton::clicked, this, &TProgressForm::CancelButtonClick);
    SetCancel(CancelButton);
    connect(TimeRemainingTimer, &QTimer::timeout, this, &TProgressForm::TimeRemainingTimerTimer);
    TimeRemainingTimer->start();

    Loaded();

    setWindowTitle(QString::fromStdString(GetProductDisplayName()));
    MessageLabel->setText(QString::fromStdString(message));
    CancelButton->setVisible(cancelable);
    if (!cancelable) {
        const int gap = CancelButton->geometry().bottom() - ProgressBar->geometry().bottom();
        SetClientHeight(ClientHeight() - gap);
        SetBorderIcons(BorderIcons() & ~biSystemMenu);
    }
}

TProgressForm::~TProgressForm() = default;

void TProgressForm::showEvent(QShowEvent* e)
{
    TZELForm::showEvent(e);
    if (!FActivated) {
        FActivated = true;
        QMetaObject::invokeMethod(this, "StartTask", Qt::QueuedConnection);
    }
}

void TProgressForm::ShowWhole()
{
    // The task keeps the event loop busy, so the window is shown whole before
    // it starts: mapped by the window manager, which frames and places a new
    // window a few round trips after show(), at the place the screen shows
    // it, and painted there. A window manager that never answers delays the
    // task a few seconds at most.
    constexpr int kLongestWait = 5000;
    QElapsedTimer waited;
    waited.start();
    QTimer tick;
    tick.start(10); // wakes the wait below while nothing else happens
    while (!OnScreenInPlace() && waited.elapsed() < kLongestWait)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tick.stop();
    repaint();
    QGuiApplication::sync();
    QApplication::processEvents();
}

void TProgressForm::StartTask()
{
    if (FTask) {
        ShowWhole();
        try {
            zelutil::RunInInnerHandler([this] { FTask(&FCallback, FUserData); });
        } catch (const zelutil::CanceledException&) {
            // A cancelled task simply ends.
        } catch (const std::exception& e) {
            // The task's work folders must not outlive the process.
            platform::DeleteRegisteredWorkDirectories();
            try {
                ShowMessageBoxForActiveForm(e.what(), MessageBoxIcon::Error, MessageBoxButtons::OK,
                                            MessageBoxDefaultButton::First);
            } catch (...) {
                // The process ends the same way when not even the box can be shown.
            }
            if (g_exit)
                g_exit(0);
            else
                EndProcess(0);
        }
    }
    // Nothing can be cancelled any more.
    ShowCancelable(false);
    FCanClose = true;
    close();
}

void TProgressForm::ShowCancelable(bool cancelable)
{
    // Cancel is enabled only while the work can still stop on it; the new
    // state is on screen at once, as the work goes on without painting.
    const bool enabled = cancelable && !FCancelRequested;
    if (CancelButton->isEnabled() == enabled)
        return;
    CancelButton->setEnabled(enabled);
    if (CancelButton->isVisible())
        CancelButton->repaint();
}

void TProgressForm::RequestCancel()
{
    FCancelRequested = true;
    CancelButton->setEnabled(false);
}

void TProgressForm::CancelButtonClick()
{
    RequestCancel();
}

void TProgressForm::reject()
{
    // Nothing closes the window while its task runs: Esc presses the Cancel
    // button (the form's Cancel) and the close box asks to cancel (closeEvent).
    if (FCanClose)
        TZELForm::reject();
}

void TProgressForm::closeEvent(QCloseEvent* e)
{
    RequestCancel();
    if (!FCanClose) {
        e->ignore();
        return;
    }
    TZELForm::closeEvent(e);
}

void TProgressForm::TimeRemainingTimerTimer()
{
    const QString text = TimeRemainingText(FCallback.EstimateTimeRemaining());
    if (text != TimeRemaining->text()) {
        TimeRemaining->setText(text);
        TimeRemaining->setVisible(true);
    }
}

void RunWithProgressForm(ProgressTask task, void* userData, const std::string& message,
                         bool cancelable)
{
    TZELForm* owner = FindActiveForm();
    auto form = std::make_unique<TProgressForm>(owner, task, userData, message, cancelable);
    if (!owner) {
        form->SetPopupMode(pmExplicit);
        form->SetPopupParent(nullptr);
    }
    form->ShowModal();
}
