#pragma once
// VTK's own messages (errors, warnings and texts of its classes) belong in the
// program's log, not on the terminal: this output window appends each one,
// after its local date and time, to a log file.
#include <string>

#include <vtkOutputWindow.h>

class vtkZELLogOutputWindow : public vtkOutputWindow {
public:
    static vtkZELLogOutputWindow* New();
    vtkTypeMacro(vtkZELLogOutputWindow, vtkOutputWindow);

    void SetFileName(const std::string& path) { FileName = path; }
    const std::string& GetFileName() const { return FileName; }
    void DisplayText(const char* text) override;

protected:
    vtkZELLogOutputWindow() = default;
    ~vtkZELLogOutputWindow() override = default;

private:
    std::string FileName;

    vtkZELLogOutputWindow(const vtkZELLogOutputWindow&) = delete;
    void operator=(const vtkZELLogOutputWindow&) = delete;
};

// The log of a program of the suite: "<program>.log" in the folder
// "Calyxa 3D" of the user's state folder ($XDG_STATE_HOME, ~/.local/state).
std::string ProgramLogPath(const std::string& program);

// From now on VTK's messages go to the log at path and its logger writes
// nothing to standard error. The folder is made with the first message; a log
// grown beyond 1 MiB is first moved to path + ".old", so two logs at most are kept.
void RouteVtkMessagesToLog(const std::string& path);
