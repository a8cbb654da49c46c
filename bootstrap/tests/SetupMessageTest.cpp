/*
 * Checks the failure text built from a step code and an error code, and that ShowSetupMessage
 * writes its text both to stderr and to a message box. A recording presenter takes the box's place
 * so that nothing is shown on screen.
 */
#include "SetupMessage.h"

#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct RecordedBox {
    std::string caption, text;
    platform::MessageBoxIcon icon;
    platform::MessageBoxButtons buttons;
};

// Keeps every box it is asked to show and answers OK, as if the user had clicked.
class RecordingPresenter : public platform::MessageBoxPresenter {
public:
    platform::MessageBoxResult Show(QWidget*, const std::string& caption, const std::string& text,
                                    platform::MessageBoxIcon icon, platform::MessageBoxButtons buttons,
                                    platform::MessageBoxDefaultButton) override
    {
        boxes.push_back({caption, text, icon, buttons});
        return platform::MessageBoxResult::OK;
    }
    std::vector<RecordedBox> boxes;
};

} // namespace

TEST(SetupMessage, TextsAndTheWarningBox)
{
    // The text is "Waypost failed with error <step>, <error>.", with negative numbers printed as
    // they are.
    EXPECT_EQ(waypost::FailureMessage(135, 0), "Waypost failed with error 135, 0.");
    EXPECT_EQ(waypost::FailureMessage(60, 2), "Waypost failed with error 60, 2.");
    EXPECT_EQ(waypost::FailureMessage(105, -1), "Waypost failed with error 105, -1.");

    auto presenter = std::make_shared<RecordingPresenter>();
    // SetMessageBoxPresenter returns the previous presenter, which is put back afterwards so that
    // other tests are not affected.
    auto before = platform::SetMessageBoxPresenter(presenter);
    testing::internal::CaptureStderr();
    waypost::ShowSetupMessage(waypost::kItaniumMessage);
    const std::string errorOutput = testing::internal::GetCapturedStderr();
    platform::SetMessageBoxPresenter(before);

    // On stderr the message ends with a newline; in the box it does not.
    EXPECT_EQ(errorOutput, "This product is not supported on Intel Itanium processors.\n");
    ASSERT_EQ(presenter->boxes.size(), 1u);
    EXPECT_EQ(presenter->boxes[0].caption, "Setup");
    EXPECT_EQ(presenter->boxes[0].text, "This product is not supported on Intel Itanium processors.");
    EXPECT_EQ(presenter->boxes[0].icon, platform::MessageBoxIcon::Warning);
    EXPECT_EQ(presenter->boxes[0].buttons, platform::MessageBoxButtons::OK);
    EXPECT_STREQ(waypost::kUnsupportedProcessorMessage, "This product is not supported on this processor.");
}

