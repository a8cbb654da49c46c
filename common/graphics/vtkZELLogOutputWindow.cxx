/*
 * Lets VTK's output window append each message to a log file and re-emit it as a MessageEvent.
 * RouteVtkMessagesToLog rotates an oversized log before installing the window as VTK's instance
 * and silencing VTK's logger on standard error.
 */
#include "vtkZELLogOutputWindow.h"

#include <cstdint>
#include <filesystem>

#include <vtkCommand.h>
#include <vtkLogger.h>
#include <vtkObjectFactory.h>
#include <vtkSmartPointer.h>

#include "platform/LogFile.h"
#include "platform/SpecialFolders.h"

vtkStandardNewMacro(vtkZELLogOutputWindow);

namespace {
constexpr std::uintmax_t kLargestLog = 1024 * 1024;
} // namespace

void vtkZELLogOutputWindow::DisplayText(const char* text)
{
    if (!text)
        return;
    if (!FileName.empty())
        platform::AppendLogLine(FileName, text);
    this->InvokeEvent(vtkCommand::MessageEvent, const_cast<char*>(text));
}

std::string ProgramLogPath(const std::string& program)
{
    return platform::StateHomeDirectory() + "/Calyxa 3D/" + program + ".log";
}

void RouteVtkMessagesToLog(const std::string& path)
{
    std::error_code ignored;
    // On failure, file_size returns the largest uintmax_t and sets ignored, so a missing file must
    // not count as oversized.
    if (std::filesystem::file_size(path, ignored) > kLargestLog && !ignored)
        std::filesystem::rename(path, path + ".old", ignored);
    auto window = vtkSmartPointer<vtkZELLogOutputWindow>::New();
    window->SetFileName(path);
    vtkOutputWindow::SetInstance(window);
    vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
}
