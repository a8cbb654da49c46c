#pragma once
// What Waypost tells the user: a warning box captioned "Setup" with only an
// OK button, its text also written to standard error as one line, so a run
// without a display still says why it failed.
#include <string>

namespace waypost {

constexpr const char* kSetupCaption = "Setup";
constexpr const char* kItaniumMessage = "This product is not supported on Intel Itanium processors.";
constexpr const char* kUnsupportedProcessorMessage = "This product is not supported on this processor.";

// "Waypost failed with error <step>, <error>."
std::string FailureMessage(int step, int error);

// Writes the text to standard error and shows it through the message-box
// seam. The box needs a display unless the message-box log is in use;
// without one only standard error carries the text.
void ShowSetupMessage(const std::string& text);

} // namespace waypost
