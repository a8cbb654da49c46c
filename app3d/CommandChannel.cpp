/*
 * Passes New, Open and Import requests to the patient information program, and reads its Reload
 * request back. SendCommandToPatientInfo prefers a running instance found by its window class: it
 * writes the request into the per-user registry key and brings that window forward. Otherwise it
 * starts the program beside this one with PatientInfoArguments. HandRequestToPatientInfo wraps
 * this for the toolbar, and TakeReloadCommand consumes the Command3D value.
 */
#include "CommandChannel.h"

#include <filesystem>
#include <vector>

#include "general/CommonDialogs.h"
#include "general/Cx3dtavrimo.h"
#include "general/HandlerFrame.h"
#include "general/SharedUtility.h"
#include "platform/FileNames.h"
#include "platform/LocalWindow.h"
#include "platform/ProcessRunner.h"
#include "platform/Registry.h"

const char* const CommandChannel = "\\Software\\Fennimore Video\\CXD";
const char* const CommandValue = "Command";
const char* const ImportFileValue = "ImportFile";
const char* const Command3DValue = "Command3D";
const char* const PatientInfoWindowClass = "TAppCX";

namespace {

// The registry spelling of each command. Import breaks out of the switch to the shared return, so
// every enum value yields a text without a default case.
const char* CommandText(PatientInfoCommand command)
{
    switch (command) {
    case PatientInfoCommand::New:
        return "New";
    case PatientInfoCommand::Open:
        return "Open";
    case PatientInfoCommand::Import:
        break;
    }
    return "Import";
}

} // namespace

// New passes "-New" and Open passes the single argument "0". Only Import carries the path, as a
// separate argument after "-Import", so a path with spaces stays one argument.
std::vector<std::string> PatientInfoArguments(PatientInfoCommand command, const std::string& archive)
{
    switch (command) {
    case PatientInfoCommand::New:
        return {"-New"};
    case PatientInfoCommand::Open:
        return {"0"};
    case PatientInfoCommand::Import:
        break;
    }
    return {"-Import", archive};
}

std::string PatientInfoProgramPath()
{
    return GetApplicationDirectory() + "vld";
}

CommandDelivery SendCommandToPatientInfo(PatientInfoCommand command, const std::string& archivePath)
{
    // Absolute, so that no path can be read as a switch or a response file.
    const std::string archive =
        archivePath.empty() ? std::string() : std::filesystem::absolute(archivePath).lexically_normal().string();
    // A running instance always takes priority over starting a new one. Import writes Command and
    // ImportFile in one WriteStringValues call. Other commands write only Command and leave any
    // earlier ImportFile as it is.
    if (platform::FindWindowByClass(PatientInfoWindowClass)) {
        platform::Registry registry(platform::RegistryHive::CurrentUser);
        registry.OpenKey(CommandChannel, true);
        if (command == PatientInfoCommand::Import)
            registry.WriteStringValues({{CommandValue, CommandText(command)}, {ImportFileValue, archive}});
        else
            registry.WriteString(CommandValue, CommandText(command));
        platform::ActivateWindowByClass(PatientInfoWindowClass);
        return CommandDelivery::WindowFound;
    }
    const std::string program = PatientInfoProgramPath();
    // Only a missing program file gives NotDelivered. A failed start is left to StartDetached.
    if (!platform::IsRegularFile(program))
        return CommandDelivery::NotDelivered;
    platform::StartDetached(program, PatientInfoArguments(command, archive));
    return CommandDelivery::ProgramStarted;
}

bool HandRequestToPatientInfo(QWidget* owner, PatientInfoCommand command)
{
    CommandDelivery delivery = CommandDelivery::NotDelivered;
    // When RunAction reports failure, this returns without showing the damaged-installation box.
    if (!zelutil::RunAction(owner, [&] { delivery = SendCommandToPatientInfo(command); }))
        return false;
    if (delivery == CommandDelivery::NotDelivered) {
        ShowMessageBox(owner, DamagedInstallationMessage(), MessageBoxIcon::Error, MessageBoxButtons::OK,
                       MessageBoxDefaultButton::First);
        return false;
    }
    return true;
}

// Each early return leaves the value in place. A non-string value, a text other than "Reload", or
// a Reload while no session is open all stay for a later call. Only an accepted Reload is deleted.
bool TakeReloadCommand(bool sessionOpen)
{
    platform::Registry registry(platform::RegistryHive::CurrentUser);
    if (!registry.OpenKey(CommandChannel, true) || !registry.ValueExists(Command3DValue))
        return false;
    if (registry.GetDataType(Command3DValue) != platform::RegistryDataType::String)
        return false;
    if (registry.ReadString(Command3DValue) != "Reload" || !sessionOpen)
        return false;
    registry.DeleteValue(Command3DValue);
    return true;
}
