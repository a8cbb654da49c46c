/*
 * Adapters that forward progress to a parent sink, mapping the fraction linearly and passing on or
 * masking cancel answers. A missing parent makes every report a no-op that answers no cancel. Loop
 * steps and unknown-length work both report 1.0 as a step end from their destructors, swallowing
 * any exception.
 */
#include "ProgressCallback.h"

#include "Exceptions.h"

namespace zelutil {

RangedProgressCallback::RangedProgressCallback(ProgressCallback* parent, double lo, double hi,
                                               bool cancelable)
    : parent_(parent), lo_(lo), hi_(hi), cancelable_(cancelable)
{
}

RangedProgressCallback::~RangedProgressCallback() = default;

bool RangedProgressCallback::Report(double x, bool c)
{
    if (!parent_)
        return false;
    // Example: lo 0.2, hi 0.6 and x 0.5 report 0.4 to the parent; a non-cancelable adapter both
    // asks non-cancelable and masks the answer.
    return parent_->Report(lo_ + (hi_ - lo_) * x, c && cancelable_) && cancelable_;
}

bool RangedProgressCallback::Restart(double x, bool c)
{
    if (!parent_)
        return false;
    return parent_->Restart(lo_ + (hi_ - lo_) * x, c && cancelable_) && cancelable_;
}

void RangedProgressCallback::ReportStepEnd(double x)
{
    if (!parent_)
        return;
    const double mapped = lo_ + (hi_ - lo_) * x;
    if (cancelable_)
        parent_->ReportStepEnd(mapped);
    else
        parent_->Report(mapped, false);
}

LoopProgressCallback::LoopProgressCallback(ProgressCallback* parent, int i, int n, bool cancelable)
    : RangedProgressCallback(parent, static_cast<double>(i) / n, static_cast<double>(i + 1) / n,
                             cancelable)
{
    Progress(0.0);
}

LoopProgressCallback::~LoopProgressCallback()
{
    // Leaves the bar at the end of the step however it ends; never throws.
    try {
        ReportStepEnd(1.0);
    } catch (...) {
    }
}

void LoopProgressCallback::Progress(double x)
{
    ThrowIfCanceled(Report(x, true));
}

void LoopProgressCallback::ThrowIfCanceled(bool canceled)
{
    if (canceled)
        throw CanceledException();
}

// offset = N(1/F - 1) makes step N report N/(N + offset) = F; with N 60 and F 0.75 the offset is
// 20.
UnknownProgressCallback::UnknownProgressCallback(ProgressCallback* target, int N, double F)
    : target_(target), offset_(N * (1.0 / F - 1.0))
{
}

bool UnknownProgressCallback::Step(bool cancelable)
{
    ++steps_;
    if (!target_)
        return false;
    return target_->Report(steps_ / (steps_ + offset_), cancelable);
}

UnknownProgressCallback::~UnknownProgressCallback()
{
    try {
        if (target_)
            target_->ReportStepEnd(1.0);
    } catch (...) {
    }
}

} // namespace zelutil
