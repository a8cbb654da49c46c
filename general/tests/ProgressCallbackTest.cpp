/*
 * Tests how progress callbacks nest. RangedProgressCallback maps a child's 0..1 onto a sub-range
 * of its parent, LoopProgressCallback covers step i of n, and UnknownProgressCallback moves toward
 * an asymptote for work of unknown length. RecordingSink sits at the root and logs every fraction
 * and cancel flag, asking to cancel only when cancelPending is set and the report allows it. A
 * step reports its lower end when built and its upper end when it goes out of scope, so the scopes
 * decide the order of reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Exceptions.h"
#include "ProgressCallback.h"

using namespace zelutil;

namespace {
struct RecordingSink : ProgressCallback {
    std::vector<double> fractions;
    std::vector<bool> flags;
    bool cancelPending = false;
    bool Report(double x, bool c) override
    {
        fractions.push_back(x);
        flags.push_back(c);
        return cancelPending && c;
    }
    bool Restart(double x, bool c) override { return Report(x, c); }
};
} // namespace

TEST(ProgressCallbackTest, NestedStepMapsOntoParentRange)
{
    RecordingSink sink;
    // Step 2 of 4 covers 0.5 to 0.75 of ranged, which covers 0.1 to 0.9 of the sink. So
    // Progress(0.5) is 0.625 of ranged, or 0.1 + 0.8 * 0.625 = 0.6 at the sink.
    RangedProgressCallback ranged(&sink, 0.1, 0.9, true);
    {
        LoopProgressCallback step(&ranged, 2, 4, true);
        step.Progress(0.5);
        EXPECT_DOUBLE_EQ(sink.fractions.back(), 0.6);
    }
    EXPECT_DOUBLE_EQ(sink.fractions.front(), 0.1 + 0.8 * 0.5);
    EXPECT_DOUBLE_EQ(sink.fractions.back(), 0.1 + 0.8 * 0.75);
    EXPECT_FALSE(sink.flags.back());
    EXPECT_EQ(ranged.GetParent(), &sink);
}

// With cancelable false, the range sends false to the sink and returns false, so a pending cancel
// never reaches the caller.
TEST(ProgressCallbackTest, NonCancelableRangeHidesCancelRequests)
{
    RecordingSink sink;
    sink.cancelPending = true;
    RangedProgressCallback ranged(&sink, 0, 1, false);
    EXPECT_FALSE(ranged.Report(0.3, true));
    EXPECT_FALSE(ranged.Restart(0.1, true));
    EXPECT_FALSE(sink.flags[0]);
    EXPECT_FALSE(sink.flags[1]);
}

TEST(ProgressCallbackTest, PendingCancelThrowsFromLoopStepConstruction)
{
    RecordingSink sink;
    sink.cancelPending = true;
    // Step 1 of 4 reports its lower end, 0.25, while it is being built; the cancel throws there,
    // before any object exists, so no end report follows.
    EXPECT_THROW(LoopProgressCallback(&sink, 1, 4, true), CanceledException);
    ASSERT_EQ(sink.fractions.size(), 1u); // only the step's lower end
    EXPECT_DOUBLE_EQ(sink.fractions[0], 0.25);
}

TEST(ProgressCallbackTest, CancelDuringStepUnwindsWithoutSecondCancel)
{
    RecordingSink sink;
    try {
        LoopProgressCallback step(&sink, 0, 2, true);
        sink.cancelPending = true;
        // After this cancel throws, the step's destructor reports its end of 0.5 with flag false,
        // so unwinding does not ask to cancel a second time.
        step.Progress(0.5);
        FAIL() << "expected a cancellation";
    } catch (const CanceledException& e) {
        EXPECT_STREQ(e.what(), "The operation was canceled by the user.");
    }
    EXPECT_DOUBLE_EQ(sink.fractions.back(), 0.5);
    EXPECT_FALSE(sink.flags.back());
}

TEST(ProgressCallbackTest, UnknownLengthSlowsDown)
{
    RecordingSink sink;
    {
        // With 60 expected steps and asymptote 0.75, the first step reports 1/21, 60 steps reach
        // 0.75 and 180 reach 0.9; the destructor then finishes at 1.0.
        UnknownProgressCallback unknown(&sink, 60, 0.75);
        unknown.Step(true);
        EXPECT_NEAR(sink.fractions.back(), 1.0 / 21.0, 1e-12);
        for (int i = 1; i < 60; ++i)
            unknown.Step(true);
        EXPECT_NEAR(sink.fractions.back(), 0.75, 1e-12);
        for (int i = 60; i < 180; ++i)
            unknown.Step(true);
        EXPECT_NEAR(sink.fractions.back(), 0.9, 1e-12);
    }
    EXPECT_DOUBLE_EQ(sink.fractions.back(), 1.0);
}

namespace {
// Notes each report as "r<flag>" and each step end as "e".
struct StepEndSink : RecordingSink {
    std::vector<std::string> kinds;
    bool Report(double x, bool c) override
    {
        kinds.push_back(c ? "r1" : "r0");
        return RecordingSink::Report(x, c);
    }
    void ReportStepEnd(double x) override
    {
        kinds.push_back("e");
        fractions.push_back(x);
    }
};
} // namespace

// The report that ends a step says neither "cancel" nor "cannot stop", unless
// the step lies in work that cannot stop; it reaches the sink at the step's end.
TEST(ProgressCallbackTest, StepsEndWithAStepEndReportUnlessTheirWorkCannotStop)
{
    struct Case {
        const char* name;
        bool rangeCancelable;
        std::vector<std::string> kinds; // a loop step, then an unknown-length run of one step
    };
    // Under a cancelable range, each step end arrives as ReportStepEnd ("e"); under a range that
    // cannot stop, it is an ordinary report with flag false. Step 0 of 2 in the range 0.5 to 1.0
    // ends at 0.75.
    for (const Case& c : std::vector<Case>{
             {"cancellable work", true, {"r1", "e", "r1", "e"}},
             {"work that cannot stop", false, {"r0", "r0", "r0", "r0"}},
         }) {
        SCOPED_TRACE(c.name);
        StepEndSink sink;
        RangedProgressCallback range(&sink, 0.5, 1.0, c.rangeCancelable);
        {
            LoopProgressCallback step(&range, 0, 2, true);
            sink.cancelPending = true; // a step end never throws, and never answers it
        }
        {
            UnknownProgressCallback unknown(&range, 60, 0.75);
            // Step(true) answers the pending cancel only when the range passes cancel requests on.
            EXPECT_EQ(unknown.Step(true), c.rangeCancelable);
        }
        EXPECT_EQ(sink.kinds, c.kinds);
        EXPECT_DOUBLE_EQ(sink.fractions[1], 0.75);
        EXPECT_DOUBLE_EQ(sink.fractions.back(), 1.0);
    }
}
