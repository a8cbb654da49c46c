/*
 * Formats one refusal line and hands it to VTK's shared output window.
 */
#include "RefusalLog.h"

#include <vtkOutputWindow.h>

void LogRefusedFile(const std::string& path, const std::string& reason)
{
    const std::string line = "Refused \"" + path + "\": " + reason + "\n";
    vtkOutputWindow::GetInstance()->DisplayText(line.c_str());
}
