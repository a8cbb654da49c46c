#pragma once
// The entry of the patient information program: the start-up steps, the
// patient window and the message loop. Returns the exit code (0 on every path).
int RunVld(int argc, char** argv);

// The program's own single-instance GUID (not the 3D program's).
extern const char* const VldInstanceGuid;
