#pragma once
// Progress while a model file is read: stages report their share of the
// reading, VTK algorithms forward their progress events, and a cancel request
// stops the running algorithm and ends the reading with
// zelutil::CanceledException. Every report pumps the events of the progress
// window, so it stays painted while a large scan is read.
#include <memory>

#include "general/ProgressCallback.h"

class vtkAlgorithm;

// Passes reports on, never below the highest one so far: the stages of a
// reading may overlap when it falls back to another way.
class ForwardOnlyProgress : public zelutil::ProgressCallback {
public:
    explicit ForwardOnlyProgress(zelutil::ProgressCallback* parent) : Parent(parent) {}
    bool Report(double x, bool c) override;
    bool Restart(double x, bool c) override { return Report(x, c); }
    void ReportStepEnd(double x) override;
    zelutil::ProgressCallback* GetParent() override { return Parent; }

private:
    zelutil::ProgressCallback* Parent;
    double Highest = 0;
};

// lo..hi of progress, cancellable; progress may be null (nothing is reported).
std::unique_ptr<zelutil::ProgressCallback> RangedProgress(zelutil::ProgressCallback* progress, double lo, double hi);

// Reports f cancellably; throws CanceledException on a cancel request.
void ReportProgress(zelutil::ProgressCallback* progress, double f);

// Updates the algorithm, its progress reported as 0..1 of progress; throws
// CanceledException when a cancel was requested meanwhile.
void UpdateWithProgress(vtkAlgorithm* algorithm, zelutil::ProgressCallback* progress);
