#pragma once
// The reader side of the command channel from the 3D program: a request left
// under a per-user registry key, read and deleted at the next activation.
#include <optional>
#include <string>

namespace cxchannel {

// The per-user key and its values.
extern const char* const CommandChannelKey; // "\Software\Fennimore Video\CXD"
extern const char* const CommandValue;      // "Command": "New", "Open" or "Import"
extern const char* const ImportFileValue;   // "ImportFile": the archive of "Import"

struct ChannelCommand {
    std::string Command;
    std::string ImportFile; // read (and deleted) only for "Import"
};

// Reads and deletes "Command" (and, for "Import", "ImportFile"); nothing
// when "Command" is absent.
std::optional<ChannelCommand> TakeChannelCommand();

} // namespace cxchannel
