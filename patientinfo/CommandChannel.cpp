#include "CommandChannel.h"

#include "platform/Registry.h"

namespace cxchannel {

const char* const CommandChannelKey = "\\Software\\Fennimore Video\\CXD";
const char* const CommandValue = "Command";
const char* const ImportFileValue = "ImportFile";

std::optional<ChannelCommand> TakeChannelCommand()
{
    platform::Registry registry(platform::RegistryHive::CurrentUser);
    registry.OpenKey(CommandChannelKey, true);
    if (!registry.ValueExists(CommandValue))
        return std::nullopt;
    ChannelCommand command;
    command.Command = registry.ReadString(CommandValue);
    registry.DeleteValue(CommandValue);
    if (command.Command == "Import") {
        command.ImportFile = registry.ReadString(ImportFileValue);
        registry.DeleteValue(ImportFileValue);
    }
    return command;
}

} // namespace cxchannel
