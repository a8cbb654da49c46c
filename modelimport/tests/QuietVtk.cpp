// VTK's output window stays quiet in these tests: readers' complaints about
// the broken files they are fed are expected.
#include <vtkLogger.h>
#include <vtkOutputWindow.h>

namespace {
const bool quiet = [] {
    vtkOutputWindow::GetInstance()->SetDisplayMode(vtkOutputWindow::NEVER);
    vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
    return true;
}();
} // namespace
