#pragma once
// VLD3D's side of the command channel to the patient information program
// VLD: requests left in a per-user registry key (and VLD brought to the
// front), or VLD started with the same request on its command line.
#include <string>
#include <vector>

class QWidget;

// The per-user key of the channel, its values and VLD's window class.
extern const char* const CommandChannel;
extern const char* const CommandValue;
extern const char* const ImportFileValue;
extern const char* const Command3DValue;
extern const char* const PatientInfoWindowClass;

enum class PatientInfoCommand { New, Open, Import };

// How a request reached VLD.
enum class CommandDelivery {
    WindowFound,    // written into the channel, VLD's window asked to come forward
    ProgramStarted, // VLD started with the request on its command line
    NotDelivered    // VLD neither runs nor is installed beside this program
};

// VLD's command line for the same request, without the program.
std::vector<std::string> PatientInfoArguments(PatientInfoCommand command, const std::string& archive);

// The full path of VLD beside this program.
std::string PatientInfoProgramPath();

// Hands a request to VLD. archivePath is used by Import only; it is passed
// on as an absolute path. The channel's "Command" and "ImportFile" are
// written in one change, so that VLD never pairs one request with another's
// path. Throws vcl::ERegistryException when the channel cannot be written and
// vcl::EOSError when VLD cannot be started.
CommandDelivery SendCommandToPatientInfo(PatientInfoCommand command, const std::string& archivePath = {});

// The main window's New Patient and Open Patient: hands the request to VLD
// and tells whether VLD has it. When VLD neither runs nor is installed
// beside this program, or cannot be started, an error box owned by owner
// says so (the damaged-installation message or the start's error).
bool HandRequestToPatientInfo(QWidget* owner, PatientInfoCommand command);

// Reads "Command3D": true when it is exactly "Reload" and a patient session
// is open, and then deletes it; any other value stays in the channel.
bool TakeReloadCommand(bool sessionOpen);
