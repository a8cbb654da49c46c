// Keeps VTK's output window quiet during the tests: errors are checked through their effects.
#include <vtkLogger.h>
#include <vtkOutputWindow.h>

namespace {
const bool quiet = [] {
    vtkOutputWindow::GetInstance()->SetDisplayMode(vtkOutputWindow::NEVER);
    vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
    return true;
}();
} // namespace
