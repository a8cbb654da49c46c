#pragma once
// The modal progress window that runs a long task on the GUI thread: the task
// starts from a queued call once the window is shown, every report moves the
// bar, estimates the time left and pumps the event queue, and Cancel (or
// closing the window) asks cancellable reports to answer "cancel". After a
// report that cannot be cancelled, Cancel is disabled until one that can: the
// window says when the work cannot stop. The report that ends a step leaves
// Cancel as it is.
#include <chrono>
#include <string>

#include "ProgressCallback.h"
#include "ZELForm.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// A long piece of work: reports through progress; userData is the caller's.
using ProgressTask = void (*)(zelutil::ProgressCallback* progress, void* userData);

// Shows a TProgressForm owned by the active form (or ownerless and screen
// centred when none is active) and runs task in it. Returns when the task
// ended or was cancelled; any other error in the task is shown and ends the
// process with exit code 0.
void RunWithProgressForm(ProgressTask task, void* userData, const std::string& message,
                         bool cancelable);

// Seconds still to go at fraction f, elapsed seconds since the window was
// made, and the seconds spent in each per-mille of progress (1000 values).
double EstimateTimeRemaining(double f, double elapsed, const double* buckets);
// "About ... remaining" for t seconds.
QString TimeRemainingText(double t);

class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    double ElapsedSeconds() const;

private:
    std::chrono::steady_clock::time_point start_;
};

class TProgressForm : public TZELForm {
    Q_OBJECT
public:
    class ProgressFormCallback : public zelutil::ProgressCallback {
    public:
        explicit ProgressFormCallback(TProgressForm* form);
        bool Report(double f, bool cancelable) override;
        bool Restart(double f, bool cancelable) override;
        void ReportStepEnd(double f) override;

        double Last() const { return last_; }
        double EstimateTimeRemaining() const;

    private:
        // Books the time up to fraction f (refused below the last one) and
        // returns f as stored.
        double Advance(double f);
        bool Finish(double f, bool cancelable);
        TProgressForm* form_;
        double last_ = 0;
        double buckets_[1000] = {};
        int lastIndex_ = 0;
        double lastElapsed_ = 0;
        Stopwatch stopwatch_;
    };

    TProgressForm(QWidget* owner, ProgressTask task, void* userData, const std::string& message,
                  bool cancelable);
    ~TProgressForm() override;

    QLabel* MessageLabel = nullptr;
    QLabel* TimeRemaining = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* CancelButton = nullptr;
    QTimer* TimeRemainingTimer = nullptr;

    ProgressFormCallback& Callback() { return FCallback; }
    bool CancelRequested() const { return FCancelRequested; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private slots:
    void StartTask();
    void CancelButtonClick();
    void TimeRemainingTimerTimer();

private:
    void RequestCancel();
    // Enables Cancel exactly while a request would be answered: the work's
    // last report was cancellable and no request is pending.
    void ShowCancelable(bool cancelable);
    // Waits (a few seconds at most) until the window is on screen where the
    // form put it, then paints it.
    void ShowWhole();

    ProgressFormCallback FCallback;
    ProgressTask FTask;
    void* FUserData;
    bool FActivated = false;
    bool FCanClose = false;
    bool FCancelRequested = false;
};

// Seams for the end of the process after a task's fatal error.
namespace progressform {
// Called with exit code 0 after the error box; by default ends the process at
// once. Tests install a recorder (which returns; the window then closes).
using ProcessExit = void (*)(int code);
ProcessExit SetProcessExit(ProcessExit exit);
} // namespace progressform
