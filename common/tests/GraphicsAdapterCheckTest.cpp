/*
 * Tests the start-up check that warns about listed display adapters and records in the current
 * user's registry when it last ran. The fixture replaces the adapter source with a lambda that
 * counts calls in probes_ and returns adapter_, so each test decides what the check sees without
 * needing a real OpenGL context. Store and Stored write and read the date value directly, so tests
 * can set an age beforehand and see afterwards whether the check wrote one. The boxes_ presenter
 * records every message box and supplies the answer the check receives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "GraphicsAdapterCheck.h"
#include "QtApp.h"
#include "general/Cx3dtavrimo.h"
#include "general/Threadcleanup.h"
#include "general/tests/TestEnvironment.h"
#include "platform/Registry.h"

namespace {

using platform::MessageBoxResult;

class GraphicsAdapterCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureQtApplication();
        // The lambda captures this, so a test can change adapter_ after SetUp and before calling
        // the check, and probes_ shows whether the check asked for the adapter at all.
        SetGraphicsAdapterSource([this]() -> std::optional<GraphicsAdapterStrings> {
            ++probes_;
            return adapter_;
        });
    }
    // The source lambda holds this, so it must be cleared before the fixture is destroyed or a
    // later caller would reach a dead object.
    void TearDown() override { SetGraphicsAdapterSource(nullptr); }

    // ASSERT_TRUE inside a void helper only returns from the helper on failure; the calling test
    // carries on.
    void Store(double value)
    {
        platform::Registry registry(platform::RegistryHive::CurrentUser);
        ASSERT_TRUE(registry.OpenKey(GraphicsAdapterCheckKey, true));
        registry.WriteDateTime(GraphicsAdapterCheckValue, value);
    }
    // The stored date, or NaN when there is none.
    double Stored()
    {
        platform::Registry registry(platform::RegistryHive::CurrentUser);
        // A missing key and a missing value both come back as NaN, so callers test with std::isnan
        // rather than comparing.
        if (!registry.OpenKeyReadOnly(GraphicsAdapterCheckKey) || !registry.ValueExists(GraphicsAdapterCheckValue))
            return std::numeric_limits<double>::quiet_NaN();
        return registry.ReadDateTime(GraphicsAdapterCheckValue);
    }

    testenv::TempHome home_;
    testenv::PresenterScope boxes_;
    // The default pair is not on the list, which is why the timing tests expect no boxes.
    std::optional<GraphicsAdapterStrings> adapter_ = GraphicsAdapterStrings { "Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)" };
    int probes_ = 0;
};

// Matching is exact on both strings: letter case, a trailing space or a longer vendor name each
// stop a match, and "Intel HD Graphics 4000" shows that sharing a vendor is not enough.
TEST_F(GraphicsAdapterCheckTest, BlacklistNeedsTheExactVendorAndRenderer)
{
    struct Case {
        const char* vendor;
        const char* renderer;
        bool listed;
    };
    for (const Case& c : { Case { "Intel", "Intel 945G", true }, Case { "Intel", "Intel 945GM", true },
                           Case { "Intel", "Intel Bear Lake B", true },
                           Case { "Intel", "Intel 965/963 Graphics Media Accelerator", true },
                           Case { "Intel", "Intel HD Graphics 4000", false },
                           Case { "Intel", "intel 945G", false }, Case { "Intel", "Intel 945G ", false },
                           Case { "intel", "Intel 945G", false },
                           Case { "Intel Open Source Technology Center", "Intel 945G", false },
                           Case { "Mesa", "llvmpipe", false } }) {
        EXPECT_EQ(IsBlacklistedAdapter({ c.vendor, c.renderer }), c.listed) << c.vendor << " / " << c.renderer;
    }
}

// Ages are in days. 1.99 days is skipped and 2.0 probes, so the two-day boundary counts as due. A
// date in the future is skipped, while NaN is treated like no value.
TEST_F(GraphicsAdapterCheckTest, TheCheckRunsAtMostEveryTwoDays)
{
    struct Case {
        const char* what;
        std::optional<double> age; // days before now; none: no value
        bool probes;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : { Case { "no value", std::nullopt, true }, Case { "one day", 1.0, false },
                           Case { "just under two days", 1.99, false }, Case { "two days", 2.0, true },
                           Case { "a year", 365.0, true }, Case { "in the future", -5.0, false },
                           Case { "not a number", nan, true } }) {
        SCOPED_TRACE(c.what);
        // Each case starts with no key, so the date written by the previous case cannot decide
        // this one.
        platform::Registry(platform::RegistryHive::CurrentUser).DeleteKey(GraphicsAdapterCheckKey);
        probes_ = 0;
        if (c.age)
            Store(zelutil::NowUTC() - *c.age);
        const double stored = Stored();
        // With an unlisted adapter the check returns false whether or not it probes.
        EXPECT_FALSE(CheckGraphicsAdapterBlacklist());
        EXPECT_EQ(probes_, c.probes ? 1 : 0);
        if (c.probes) {
            // 1.0 / 24 / 60 is one minute expressed in days, the unit of these dates.
            EXPECT_NEAR(Stored(), zelutil::NowUTC(), 1.0 / 24 / 60);
        } else {
            // Only finite dates reach this branch: both cases that store NaN or nothing probe, and
            // NaN would never compare equal.
            EXPECT_EQ(Stored(), stored); // nothing written
        }
    }
    EXPECT_TRUE(boxes_.presenter->boxes.empty());
}

// A value of another type counts as no date: the check probes once and overwrites the string with
// a date.
TEST_F(GraphicsAdapterCheckTest, AValueOfAnotherTypeMeansCheckNow)
{
    platform::Registry registry(platform::RegistryHive::CurrentUser);
    ASSERT_TRUE(registry.OpenKey(GraphicsAdapterCheckKey, true));
    registry.WriteString(GraphicsAdapterCheckValue, "yesterday");
    EXPECT_FALSE(CheckGraphicsAdapterBlacklist());
    EXPECT_EQ(probes_, 1);
    EXPECT_NEAR(Stored(), zelutil::NowUTC(), 1.0 / 24 / 60);
}

// Answering Yes cancels: the check returns true and writes no date, so the warning comes again.
// Answering No returns false and stores the date, so a third call neither probes nor shows a box.
TEST_F(GraphicsAdapterCheckTest, AListedAdapterWarnsAndLetsTheUserCancel)
{
    adapter_ = GraphicsAdapterStrings { "Intel", "Intel 945GM" };
    const std::string product = GetProductDisplayName();
    const std::string text =
        "WARNING:  The display adapter on this computer is not compatible with " + product +
        ".  It is strongly recommended that you upgrade your display adapter drivers to the newest version available.  "
        "If no newer drivers are available, then you should replace your display adapter with an alternate adapter.  "
        "Contact technical support for a list of recommended display adapters.\r\n\r\n"
        "WARNING:  If you choose to proceed, it is likely that " + product +
        " will crash, malfunction, or display unexpected behavior.  Do you wish to cancel the current operation?";

    boxes_.presenter->answer = MessageBoxResult::Yes;
    EXPECT_TRUE(CheckGraphicsAdapterBlacklist());
    ASSERT_EQ(boxes_.presenter->boxes.size(), 1u);
    const testenv::ShownBox& box = boxes_.presenter->boxes[0];
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, product);
    EXPECT_EQ(box.icon, platform::MessageBoxIcon::Error);
    EXPECT_EQ(box.buttons, platform::MessageBoxButtons::YesNo);
    EXPECT_EQ(box.defaultButton, platform::MessageBoxDefaultButton::First);
    EXPECT_TRUE(std::isnan(Stored())); // the next start warns again

    boxes_.presenter->answer = MessageBoxResult::No;
    EXPECT_FALSE(CheckGraphicsAdapterBlacklist());
    EXPECT_EQ(boxes_.presenter->boxes.size(), 2u);
    EXPECT_NEAR(Stored(), zelutil::NowUTC(), 1.0 / 24 / 60);
    // Now remembered: no probe, no box.
    EXPECT_FALSE(CheckGraphicsAdapterBlacklist());
    EXPECT_EQ(probes_, 2);
}

// A source that yields nothing is still counted as one probe, but no date is written, so the next
// start tries again.
TEST_F(GraphicsAdapterCheckTest, WithoutAnOpenGLContextTheCheckIsSkipped)
{
    adapter_.reset();
    EXPECT_FALSE(CheckGraphicsAdapterBlacklist());
    EXPECT_EQ(probes_, 1);
    EXPECT_TRUE(std::isnan(Stored()));
    EXPECT_TRUE(boxes_.presenter->boxes.empty());
}

TEST_F(GraphicsAdapterCheckTest, AStoreThatCannotBeWrittenIsIgnored)
{
    // The user's registry file cannot be made: its folder is a file.
    const std::string hive = platform::RegistryHiveFile(platform::RegistryHive::CurrentUser);
    const std::string folder = hive.substr(0, hive.find_last_of('/'));
    // The folder holding the user's registry file is replaced by an ordinary file, so the date can
    // never be written.
    std::filesystem::remove_all(folder);
    WriteWholeFile(folder, "not a folder");
    EXPECT_FALSE(CheckGraphicsAdapterBlacklist());
    EXPECT_FALSE(CheckGraphicsAdapterBlacklist());
    // Because nothing could be remembered, both calls probe, and neither call fails.
    EXPECT_EQ(probes_, 2);
}

// With a display, both strings must be present. Without one, the context may give nothing, but any
// answer it does give must name a renderer.
TEST(GraphicsAdapterStringsTest, RealContextGivesTheStringsOrNothing)
{
    EnsureQtApplication();
    const std::optional<GraphicsAdapterStrings> adapter = ReadGraphicsAdapterStrings();
    if (HasDisplay()) {
        ASSERT_TRUE(adapter.has_value());
        EXPECT_FALSE(adapter->vendor.empty());
        EXPECT_FALSE(adapter->renderer.empty());
    } else if (adapter) {
        EXPECT_FALSE(adapter->renderer.empty());
    }
}

} // namespace
