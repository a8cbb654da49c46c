// The program's log keeps what its boxes said: a box is gone once answered,
// and the log is where the practice's support looks afterwards.
#include "LogFile.h"
#include "MessageBox.h"

#include <mutex>

namespace platform {

namespace {

std::mutex g_logMutex;
std::string& LogPath()
{
    static std::string path;
    return path;
}

// A box's text on one line: its line breaks become blanks.
std::string OneLine(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace

void LogMessageBoxesTo(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    LogPath() = path;
}

namespace {

std::string ProgramLog()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return LogPath();
}

} // namespace

void LogQuestionAndAnswer(const std::string& text, const std::string& answer)
{
    const std::string path = ProgramLog();
    if (!path.empty())
        AppendLogLine(path, "Warning: " + OneLine(text) + "  Answer: " + answer);
}

MessageBoxResult PresentMessageBox(QWidget* owner, const std::string& caption, const std::string& text,
                                   MessageBoxIcon icon, MessageBoxButtons buttons,
                                   MessageBoxDefaultButton defaultButton)
{
    if (icon == MessageBoxIcon::Error || icon == MessageBoxIcon::Warning) {
        const std::string path = ProgramLog();
        if (!path.empty())
            AppendLogLine(path, std::string(icon == MessageBoxIcon::Error ? "Error: " : "Warning: ") + OneLine(text));
    }
    return CurrentMessageBoxPresenter().Show(owner, caption, text, icon, buttons, defaultButton);
}

} // namespace platform
