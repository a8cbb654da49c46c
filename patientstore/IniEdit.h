#pragma once
// Several changes to an INI file as one: they are made on a copy beside the
// file, which then takes its place, so a failure part-way (full disk, a value
// the file cannot hold) leaves the file as it was.
#include <functional>
#include <string>

namespace platform {
class IniFile;
}

// text as one INI value: line breaks (which would end the value, and which the
// file refuses) become blanks. For texts people type, such as names.
std::string OneIniLine(std::string text);

// Throws vcl::EIniFileException "Unable to write to <path>" on failure.
void EditIniFileAtomically(const std::string& path, const std::function<void(platform::IniFile&)>& edit);
