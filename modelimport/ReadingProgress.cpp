/*
 * Adapts progress callbacks to model reading. ForwardOnlyProgress keeps reports from ever falling.
 * RangedProgress and ReportProgress wrap ranged and cancellable reports. UpdateWithProgress runs a
 * VTK algorithm while ForwardedProgress, alive only for that one Update, passes its progress
 * events on. A cancel or an exception from the callback sets the algorithm's abort flag instead of
 * unwinding through VTK, and ThrowIfStopped raises it once Update has returned.
 */
#include "ReadingProgress.h"

#include <algorithm>
#include <exception>

#include <vtkAlgorithm.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkSmartPointer.h>

#include "general/Exceptions.h"

namespace {

// Forwards the progress events of one algorithm for the length of its update.
class ForwardedProgress {
public:
    ForwardedProgress(vtkAlgorithm* algorithm, zelutil::ProgressCallback* progress)
        : Algorithm(algorithm), Progress(progress)
    {
        if (!progress)
            return;
        Observer = vtkSmartPointer<vtkCallbackCommand>::New();
        // The callback lambda captures nothing, so the object travels as client data; it must
        // outlive the observer, which the destructor removes.
        Observer->SetClientData(this);
        Observer->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
            static_cast<ForwardedProgress*>(self)->Forward();
        });
        Tag = algorithm->AddObserver(vtkCommand::ProgressEvent, Observer);
    }
    ~ForwardedProgress()
    {
        if (Observer)
            Algorithm->RemoveObserver(Tag);
    }
    // After the update: what the reports asked for, thrown.
    void ThrowIfStopped() const
    {
        if (Error)
            std::rethrow_exception(Error);
        if (Cancel)
            throw zelutil::CanceledException();
    }

private:
    // No exception may pass through VTK: a cancel request, or an error of
    // the report, stops the algorithm and is answered after its update.
    void Forward()
    {
        if (Cancel || Error)
            return;
        // Clamping and max keep the forwarded value within 0..1 and never falling: a report of 0.4
        // after 0.6 is sent again as 0.6.
        Last = std::max(Last, std::clamp(Algorithm->GetProgress(), 0.0, 1.0));
        try {
            Cancel = Progress->Report(Last, true);
        } catch (...) {
            Error = std::current_exception();
        }
        // The abort flag stops the algorithm when it next checks it, so Update returns and the
        // stored request is answered afterwards.
        if (Cancel || Error)
            Algorithm->SetAbortExecute(1);
    }

    vtkAlgorithm* Algorithm;
    zelutil::ProgressCallback* Progress;
    vtkSmartPointer<vtkCallbackCommand> Observer;
    unsigned long Tag = 0;
    double Last = 0;
    bool Cancel = false;
    std::exception_ptr Error;
};

} // namespace

bool ForwardOnlyProgress::Report(double x, bool c)
{
    Highest = std::max(Highest, x);
    // Without a parent nothing is reported and no cancel is ever asked for.
    return Parent && Parent->Report(Highest, c);
}

void ForwardOnlyProgress::ReportStepEnd(double x)
{
    Highest = std::max(Highest, x);
    if (Parent)
        Parent->ReportStepEnd(Highest);
}

std::unique_ptr<zelutil::ProgressCallback> RangedProgress(zelutil::ProgressCallback* progress, double lo, double hi)
{
    return std::make_unique<zelutil::RangedProgressCallback>(progress, lo, hi, true);
}

void ReportProgress(zelutil::ProgressCallback* progress, double f)
{
    if (progress)
        zelutil::LoopProgressCallback::ThrowIfCanceled(progress->Report(f, true));
}

void UpdateWithProgress(vtkAlgorithm* algorithm, zelutil::ProgressCallback* progress)
{
    ForwardedProgress forwarded(algorithm, progress);
    algorithm->Update();
    forwarded.ThrowIfStopped();
}
