/*
 * Tests SplitCommandLine and RunProgramAndWait: the exit code it returns, the progress it reports,
 * cancelling through the progress callback, and failing to start a missing program.
 */
#include <gtest/gtest.h>

#include "general/Exceptions.h"
#include "general/ProcessUtility.h"
#include "general/ProgressCallback.h"

using zelutil::SplitCommandLine;

TEST(ProcessUtility, SplitCommandLineKeepsQuotedTextWhole)
{
    // Quotes group text and are removed, whitespace of any kind separates arguments, and an empty
    // pair of quotes gives an empty argument.
    struct Case {
        const char* text;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        { "", {} },
        { "   ", {} },
        { "a -t7z  -mx5", { "a", "-t7z", "-mx5" } },
        { "a \"/tmp/my file.vld\" \"@/tmp/K/Files.txt\"", { "a", "/tmp/my file.vld", "@/tmp/K/Files.txt" } },
        { "e \"-o/tmp/out dir\" -y \"/a/b.vld\"", { "e", "-o/tmp/out dir", "-y", "/a/b.vld" } },
        { "\"/ends with\\\\\" x", { "/ends with\\\\", "x" } }, // backslashes stay as they are
        { "\"\" b", { "", "b" } },
        { "\t\"ümlaut é\"\t", { "ümlaut é" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.text), c.args) << c.text;
}

namespace {
// Keeps the last fraction and the number of reports; with cancelAfter set, it asks to cancel on
// any cancelable report once the count exceeds cancelAfter.
class Recorder : public zelutil::ProgressCallback {
public:
    explicit Recorder(int cancelAfter = -1) : cancelAfter_(cancelAfter) {}
    bool Report(double x, bool c) override
    {
        last = x;
        ++reports;
        return c && cancelAfter_ >= 0 && reports > cancelAfter_;
    }
    bool Restart(double x, bool c) override { return Report(x, c); }
    double last = -1;
    int reports = 0;

private:
    int cancelAfter_;
};
} // namespace

TEST(ProcessUtility, RunProgramAndWaitGivesExitCodeAndEndsAtOne)
{
    Recorder progress;
    // The quotes make "exit 3" one argument to sh -c; the last report must be 1.0 even on a
    // nonzero exit.
    EXPECT_EQ(zelutil::RunProgramAndWait("/bin/sh", "-c \"exit 3\"", "", false, &progress), 3);
    EXPECT_DOUBLE_EQ(progress.last, 1.0);
    EXPECT_GE(progress.reports, 2);
}

TEST(ProcessUtility, RunProgramAndWaitCancelEndsTheProgram)
{
    Recorder progress(2);
    // The third report asks to cancel, which must stop sleep long before it ends and raise
    // CanceledException.
    EXPECT_THROW(zelutil::RunProgramAndWait("/bin/sleep", "30", "", false, &progress), zelutil::CanceledException);
}

TEST(ProcessUtility, RunProgramAndWaitRefusesAMissingProgram)
{
    // A program that cannot start raises EOSError instead of returning an exit code.
    EXPECT_THROW(zelutil::RunProgramAndWait("/nonexistent/program", "", "", false, nullptr), vcl::EOSError);
}
