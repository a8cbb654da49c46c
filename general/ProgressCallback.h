#pragma once
// Progress reporting for long tasks: a sink takes fractions 0..1 and answers
// whether the user asked to cancel; adapters map a sub-task onto its share of
// the parent's range. Adapters hold plain pointers to parents that outlive them.

namespace zelutil {

class ProgressCallback {
public:
    // Reports fraction x; true when a cancel was requested (and c is true).
    virtual bool Report(double x, bool c) = 0;
    // As Report, but x may be lower than the last one (a step starts again).
    virtual bool Restart(double x, bool c) = 0;
    // Reports x as the end of a step: the work goes on with its next step, so
    // this report neither answers a cancel request nor says that the work
    // cannot stop (a request made now is answered at the next cancellable
    // report). A sink that tells no such difference takes it as Report(x, false).
    virtual void ReportStepEnd(double x) { Report(x, false); }
    virtual ProgressCallback* GetParent() { return nullptr; }
    virtual ~ProgressCallback() = default;
};

// Maps this callback's 0..1 onto lo..hi of the parent. A non-cancelable one
// never answers "cancel" and reports non-cancelable to its parent.
class RangedProgressCallback : public ProgressCallback {
public:
    RangedProgressCallback(ProgressCallback* parent, double lo, double hi, bool cancelable);
    bool Report(double x, bool c) override;
    bool Restart(double x, bool c) override;
    // Within work that cannot stop, the end of a step is such work too.
    void ReportStepEnd(double x) override;
    ProgressCallback* GetParent() override { return parent_; }
    ~RangedProgressCallback() override;

private:
    ProgressCallback* parent_;
    double lo_;
    double hi_;
    bool cancelable_;
};

// Step i (from 0) of n of a loop. Reports 0 when made (throwing
// CanceledException if a cancel is pending) and, as the end of a step, 1 when
// it dies.
class LoopProgressCallback : public RangedProgressCallback {
public:
    LoopProgressCallback(ProgressCallback* parent, int i, int n, bool cancelable);
    ~LoopProgressCallback() override;
    // Reports x of this step; throws CanceledException on a cancel request.
    void Progress(double x);
    // Throws CanceledException when a report's answer is true.
    static void ThrowIfCanceled(bool canceled);
};

// An ever-slowing fraction for work of unknown length: after N steps it shows
// F, and approaches 1 without reaching it. Reports 1 as the end of a step when
// it dies.
class UnknownProgressCallback {
public:
    UnknownProgressCallback(ProgressCallback* target, int N, double F);
    virtual bool Step(bool cancelable);
    virtual ~UnknownProgressCallback();
    virtual ProgressCallback* GetTarget() { return target_; }

    UnknownProgressCallback(const UnknownProgressCallback&) = delete;
    UnknownProgressCallback& operator=(const UnknownProgressCallback&) = delete;

private:
    ProgressCallback* target_;
    double offset_;
    int steps_ = 0;
};

} // namespace zelutil
