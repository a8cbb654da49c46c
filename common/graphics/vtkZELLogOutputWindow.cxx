#include "vtkZELLogOutputWindow.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include <vtkCommand.h>
#include <vtkLogger.h>
#include <vtkObjectFactory.h>
#include <vtkSmartPointer.h>

#include "platform/FileNames.h"
#include "platform/SpecialFolders.h"

vtkStandardNewMacro(vtkZELLogOutputWindow);

namespace {
constexpr std::uintmax_t kLargestLog = 1024 * 1024;

std::string LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}
} // namespace

void vtkZELLogOutputWindow::DisplayText(const char* text)
{
    if (!text)
        return;
    std::FILE* log = FileName.empty() ? nullptr : std::fopen(FileName.c_str(), "a");
    if (!log && !FileName.empty()) {
        // The folder is made with the first message.
        std::error_code ignored;
        std::filesystem::create_directories(platform::FolderOf(FileName), ignored);
        log = std::fopen(FileName.c_str(), "a");
    }
    if (log) {
        std::string line = LocalTimeNow() + " " + text;
        if (line.back() != '\n')
            line += '\n';
        std::fputs(line.c_str(), log);
        std::fclose(log);
    }
    this->InvokeEvent(vtkCommand::MessageEvent, const_cast<char*>(text));
}

std::string ProgramLogPath(const std::string& program)
{
    return platform::StateHomeDirectory() + "/Calyxa 3D/" + program + ".log";
}

void RouteVtkMessagesToLog(const std::string& path)
{
    std::error_code ignored;
    if (std::filesystem::file_size(path, ignored) > kLargestLog && !ignored)
        std::filesystem::rename(path, path + ".old", ignored);
    auto window = vtkSmartPointer<vtkZELLogOutputWindow>::New();
    window->SetFileName(path);
    vtkOutputWindow::SetInstance(window);
    vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
}
