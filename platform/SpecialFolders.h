#pragma once
// The folders the programs keep their settings, data and work in. Everything
// follows HOME and XDG_* at each call, so tests isolate themselves by
// pointing those at a temporary folder. Paths are returned without a
// trailing slash.
#include <optional>
#include <string>

namespace platform {

// Shell folder identifiers the programs ask for.
constexpr int CSIDL_PROFILE = 0x28;
constexpr int CSIDL_PERSONAL = 0x05;
constexpr int CSIDL_APPDATA = 0x1A;
constexpr int CSIDL_LOCAL_APPDATA = 0x1C;
constexpr int CSIDL_COMMON_APPDATA = 0x23;

std::string HomeDirectory();      // $HOME, else the password database's entry
std::string DataHomeDirectory();  // $XDG_DATA_HOME (absolute), else ~/.local/share
std::string ConfigHomeDirectory(); // $XDG_CONFIG_HOME (absolute), else ~/.config
std::string StateHomeDirectory();  // $XDG_STATE_HOME (absolute), else ~/.local/state: logs
// $XDG_RUNTIME_DIR when usable, else /tmp/vld-runtime-<uid> made with mode
// 0700 (and refused when another user owns it). Throws vcl::EOSError when no
// private folder can be had.
std::string RuntimeDirectory();
// QDir::tempPath().
std::string TempDirectory();

// Common and local application data both map to the data home; roaming
// application data to the config home; profile and documents to HOME.
// Empty for an identifier without a folder.
std::optional<std::string> SpecialFolderPath(int csidl);

} // namespace platform
