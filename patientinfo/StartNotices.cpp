// What the start has to tell the person (a database server that wants a
// password, a password moved out of the settings) waits for the window:
// the first activation shows it over the window, before the typing kept at
// the last session's end.
#include "Main1.h"
#include "common/graphics/vtkZELLogOutputWindow.h"
#include "platform/LogFile.h"

void TAppCX::KeepStartNotice(const std::string& text, MessageBoxIcon icon) { FStartNotices.emplace_back(text, icon); }

void TAppCX::KeepSettledChangeNotice(const std::string& text, bool finished)
{
    // A warning's box writes its own line when it is shown.
    if (finished)
        platform::AppendLogLine(ProgramLogPath("vld"), "Information: " + text);
    KeepStartNotice(text, finished ? MessageBoxIcon::Information : MessageBoxIcon::Warning);
}

void TAppCX::ShowStartNotices()
{
    for (const auto& [text, icon] : std::exchange(FStartNotices, {}))
        ShowMessageBox(this, text, icon, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    ShowKeptTyping();
}
