// What the start has to tell the person (a database server that wants a
// password, a password moved out of the settings) waits for the window:
// the first activation shows it over the window, before the typing kept at
// the last session's end.
#include "Main1.h"

void TAppCX::KeepStartNotice(const std::string& text, MessageBoxIcon icon) { FStartNotices.emplace_back(text, icon); }

void TAppCX::ShowStartNotices()
{
    for (const auto& [text, icon] : std::exchange(FStartNotices, {}))
        ShowMessageBox(this, text, icon, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    ShowKeptTyping();
}
