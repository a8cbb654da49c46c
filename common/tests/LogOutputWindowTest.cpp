// VTK's own messages go to the program's log, never to standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <vtkLogger.h>
#include <vtkObject.h>
#include <vtkOutputWindow.h>
#include <vtkSmartPointer.h>

#include "TestFolder.h"
#include "graphics/vtkZELLogOutputWindow.h"
#include "platform/tests/TestHome.h"

namespace {

// Reads a whole file into a string; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Standard error goes to a file for the life of the object.
class CapturedStandardError {
public:
    explicit CapturedStandardError(const std::string& path) : path_(path)
    {
        // Flushes pending output first so it still reaches the real stderr. A duplicate of
        // descriptor 2 is then saved, and 2 is pointed at the truncated file.
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 2);
        ::close(file);
    }
    ~CapturedStandardError() { Restore(); }
    // Restores stderr before reading, so everything written has been flushed into the file; later
    // calls and the destructor then do nothing.
    std::string Text()
    {
        Restore();
        return ReadAll(path_);
    }

private:
    void Restore()
    {
        // A saved_ of -1 marks stderr as already restored, so the work is done only once however
        // often Restore is called.
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

class LogOutputWindowTest : public ::testing::Test {
protected:
    // The output window instance and the logger verbosity are process-wide, so each test leaves
    // both quiet for the tests that follow.
    void TearDown() override
    {
        // Quiet again, as the other tests of this program expect.
        auto quiet = vtkSmartPointer<vtkOutputWindow>::New();
        quiet->SetDisplayMode(vtkOutputWindow::NEVER);
        vtkOutputWindow::SetInstance(quiet);
        vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
    }
    TestFolder folder;
};

TEST_F(LogOutputWindowTest, VtkMessagesAreAppendedToTheLogAndNotWrittenToStandardError)
{
    // The log lies two folders deep inside the test folder, and neither folder exists yet.
    const std::string log = folder.File("state/Calyxa 3D/vld3d.log");
    // VTK's logger writes warnings to standard error unless told otherwise.
    vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_WARNING);
    RouteVtkMessagesToLog(log);
    EXPECT_FALSE(std::filesystem::exists(folder.File("state"))); // made with the first message
    // From here until Text, anything written to descriptor 2 goes to stderr.txt instead of the
    // terminal.
    CapturedStandardError captured(folder.File("stderr.txt"));
    vtkGenericWarningMacro("A warning of VTK's own.");
    auto object = vtkSmartPointer<vtkObject>::New();
    vtkErrorWithObjectMacro(object, "An error of VTK's own.");
    // Empty even though stderr verbosity was raised to warnings, so neither message reached
    // standard error.
    EXPECT_EQ(captured.Text(), "");
    const std::string text = ReadAll(log);
    EXPECT_NE(text.find("A warning of VTK's own."), std::string::npos) << text;
    EXPECT_NE(text.find("An error of VTK's own."), std::string::npos) << text;
    // Shows that VTK's own message heading is kept inside the log line.
    EXPECT_NE(text.find(" Generic Warning: In "), std::string::npos) << text; // after the date and time
}

TEST_F(LogOutputWindowTest, ALogOverOneMebibyteIsKeptAsTheOldLogAndANewOneBegins)
{
    TestHome home;
    const std::string log = ProgramLogPath("vld3d");
    // ProgramLogPath puts the log in a subfolder of the test home's state folder, named after the
    // program.
    EXPECT_EQ(log, home.Path("state") + "/Calyxa 3D/vld3d.log");
    std::filesystem::create_directories(home.Path("state") + "/Calyxa 3D");
    // One byte over 1024 * 1024, that is 1048577 bytes, so the log is just past the limit.
    std::ofstream(log) << std::string(1024 * 1024 + 1, 'x');
    RouteVtkMessagesToLog(log);
    vtkGenericWarningMacro("New.");
    // The old content is kept byte for byte as log.old, while the new log holds only the new
    // message, well under 200 bytes.
    EXPECT_EQ(std::filesystem::file_size(log + ".old"), 1024u * 1024u + 1u);
    EXPECT_LT(std::filesystem::file_size(log), 200u);
}

} // namespace
