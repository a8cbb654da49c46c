#pragma once
// The VLD3D process from start to end: preparation, single instance,
// graphics-adapter check, command line, configuration step, the session's
// patient directory, the main window and the message loop. The result is 0
// on every path.
#include <string>
#include <vector>

namespace zelutil {
class ProgressCallback;
}

int RunVld3d(int argc, char** argv);

// The progress task that creates the main window and opens the patient;
// userData points to the start-up's std::unique_ptr<CX3D::PatientDirectoryHandle>.
void OpenStartupPatientTask(zelutil::ProgressCallback* progress, void* userData);

// True when an argument is "REGSERVER" or "UNREGSERVER" after "-" or "/",
// in any case: the COM registration switches, answered by ending at once.
bool HasComServerSwitch(const std::vector<std::string>& arguments);

// The GUID of VLD3D's single-instance lock (VLD has its own).
extern const char* const Vld3dInstanceGuid;
