#pragma once
// The one seam through which every message box is shown. A presenter shows
// the box; the general library's ShowMessageBox sits on top of it.
//
// When the environment variable VLD_MESSAGEBOX_LOG names a file, no box is
// shown: each box is appended to that file as one line of four tab-separated
// fields, caption, icon, buttons and text (the enumerator names below, e.g.
// "Error", "YesNo"), with "\\", tab, CR and LF in the fields written as
// "\\\\", "\\t", "\\r" and "\\n", and answered with its default button.
#include <memory>
#include <string>

class QWidget;

namespace platform {

enum class MessageBoxButtons { OK = 0, OKCancel = 1, YesNoCancel = 2, YesNo = 3, RetryCancel = 4,
                               CancelTryContinue = 5 };
enum class MessageBoxIcon { None = 0, Information = 1, Warning = 2, Error = 3 };
enum class MessageBoxDefaultButton { First = 0, Second = 1, Third = 2, Fourth = 3 };
enum class MessageBoxResult { OK = 0, Cancel = 1, Abort = 2, Retry = 3, Ignore = 4, Yes = 5, No = 6,
                              TryAgain = 7, Continue = 8 };

const char* ToString(MessageBoxButtons buttons);
const char* ToString(MessageBoxIcon icon);
const char* ToString(MessageBoxResult result);

// The answer a box gives when its default button is taken: the button at
// that position, the first one when the set has fewer buttons.
MessageBoxResult DefaultResult(MessageBoxButtons buttons, MessageBoxDefaultButton defaultButton);

class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    virtual MessageBoxResult Show(QWidget* owner, const std::string& caption, const std::string& text,
                                  MessageBoxIcon icon, MessageBoxButtons buttons,
                                  MessageBoxDefaultButton defaultButton) = 0;
};

// Shows a QMessageBox (needs a QApplication). Closing the box with Escape or
// the window's close button answers Cancel when the set has a Cancel button,
// else the sole button of an OK box, else No.
class QtMessageBoxPresenter : public MessageBoxPresenter {
public:
    MessageBoxResult Show(QWidget* owner, const std::string& caption, const std::string& text,
                          MessageBoxIcon icon, MessageBoxButtons buttons,
                          MessageBoxDefaultButton defaultButton) override;
};

// Appends each box to a file (format above) and answers the default button.
// Throws vcl::EOSError when the file cannot be written.
class LogMessageBoxPresenter : public MessageBoxPresenter {
public:
    explicit LogMessageBoxPresenter(std::string path) : path_(std::move(path)) {}
    MessageBoxResult Show(QWidget* owner, const std::string& caption, const std::string& text,
                          MessageBoxIcon icon, MessageBoxButtons buttons,
                          MessageBoxDefaultButton defaultButton) override;

private:
    std::string path_;
};

// One record of the log format (without the line end).
std::string FormatMessageBoxLogRecord(const std::string& caption, MessageBoxIcon icon,
                                      MessageBoxButtons buttons, const std::string& text);

// The presenter in use: the installed one, else the log presenter when
// VLD_MESSAGEBOX_LOG is set, else the Qt presenter.
MessageBoxPresenter& CurrentMessageBoxPresenter();
// From now on every error and warning a box shows (icon Error or Warning)
// is also appended to the program's log at path (LogFile.h) as one dated
// line, "Error: <text>" or "Warning: <text>"; "" stops it.
void LogMessageBoxesTo(const std::string& path);
// Shows a box through the current presenter, after writing it to the
// program's log when it is an error or a warning. Every box of the programs
// is shown through here.
MessageBoxResult PresentMessageBox(QWidget* owner, const std::string& caption, const std::string& text,
                                   MessageBoxIcon icon, MessageBoxButtons buttons,
                                   MessageBoxDefaultButton defaultButton);

// Writes a question that a window of the program's own put to the person
// (one that is no message box) to the program's log set above, with the
// answer given: "Warning: <text>  Answer: <answer>".
void LogQuestionAndAnswer(const std::string& text, const std::string& answer);

// Installs a presenter (tests); null goes back to the default choice.
// Returns the one installed before.
std::shared_ptr<MessageBoxPresenter> SetMessageBoxPresenter(std::shared_ptr<MessageBoxPresenter> presenter);

} // namespace platform
