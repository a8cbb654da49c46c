#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vtkOutputWindow.h>
#include <vtkSmartPointer.h>

#include "ImportTestSupport.h"
#include "InstallImportDialogs.h"
#include "common/graphics/vtkZELLogOutputWindow.h"
#include "ImportScript.h"
#include "general/tests/TestEnvironment.h"
#include "patientstore/ImportFiles.h"
#include "patientstore/PatientExport.h"
#include "patientstore/SeriesInfo.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"

using namespace importtest;

namespace {

struct Program {
    std::string target;
    int done = 0;
};

std::string TargetOf(void* userData, std::string)
{
    return static_cast<Program*>(userData)->target;
}

void Done(void* userData)
{
    ++static_cast<Program*>(userData)->done;
}

const platform::TDateTime kDay = platform::EncodeDate(2024, 3, 5);

} // namespace

// The store's Import command runs the installed dialogs: model files become a
// series, and the patient exported as an archive imports into another folder.
TEST(StoreImportTest, ImportFilesRunsTheInstalledDialogs)
{
    EnsureApp();
    TempFolder folder("/tmp", "vld-import-store-");
    testenv::PresenterScope boxes;
    InstallImportDialogs();
    std::vector<std::string> results;
    ModalScript script([&results](QWidget* modal) { return ImportEverything(modal, results); });

    Program program;
    program.target = MakePatientFolder(folder.Root());
    const std::string jaw = folder.Root() + "/jaw.stl";
    WriteBinaryStl(jaw, Strip(100, 0)); // one hole: sound for an arch
    ImportFiles({jaw}, true, nullptr, TargetOf, Done, &program);
    EXPECT_EQ(program.done, 1);
    ASSERT_TRUE(std::filesystem::exists(program.target + "/Upper240305000000-00.ply"));

    const std::string archive = folder.Root() + "/P1.vld";
    MeshCheckMode skip = MeshCheckSkip;
    ExportPatientDirectory(program.target, {kDay}, ExportCategorySet(), archive, &skip, false, nullptr, 0.0, nullptr);
    Program other;
    other.target = folder.Root() + "/other";
    std::filesystem::create_directories(other.target);
    ImportFiles({archive}, true, TargetOf, TargetOf, Done, &other);
    EXPECT_EQ(results, std::vector<std::string> {"Successful."});
    EXPECT_EQ(other.done, 1);
    EXPECT_TRUE(std::filesystem::exists(other.target + "/Upper240305000000-00.ply"));
    SetImportDialogs(nullptr);
}

namespace {

// Root reads every file whatever its mode: for the length of a test the
// calling thread gives up that right (its effective capabilities), so that a
// file without read permission is unreadable as it is for a user.
class WithoutReadOverride {
public:
    WithoutReadOverride()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutReadOverride()
    {
        if (active_)
            ::syscall(SYS_capset, &header_, saved_);
    }

private:
    __user_cap_header_struct header_ {};
    __user_cap_data_struct saved_[2] {};
    bool active_ = false;
};

// VTK's messages go to a log file for the life of the object, as in the programs.
class LogScope {
public:
    explicit LogScope(const std::string& path) : previous_(vtkOutputWindow::GetInstance())
    {
        RouteVtkMessagesToLog(path);
    }
    ~LogScope() { vtkOutputWindow::SetInstance(previous_); }

private:
    vtkSmartPointer<vtkOutputWindow> previous_;
};

} // namespace

// Scans that are refused say why, the log keeps why, and when nothing was
// read no "Import Models" dialog claims that something was imported.
TEST(StoreImportTest, RefusedScansSayWhyAndOpenNoEmptyDialog)
{
    EnsureApp();
    TempFolder folder("/tmp", "vld-import-store-");
    testenv::PresenterScope boxes;
    InstallImportDialogs();
    const std::string log = folder.Root() + "/state/vld3d.log";
    LogScope logScope(log);
    std::vector<std::string> shown;
    std::vector<std::string> results;
    ModalScript script([&](QWidget* modal) {
        if (qobject_cast<TImportGenericModelsDialog*>(modal))
            shown.push_back(modal->objectName().toStdString());
        return ImportEverything(modal, results);
    });

    Program program;
    program.target = MakePatientFolder(folder.Root());
    const std::string locked = folder.Root() + "/locked.stl";
    WriteBinaryStl(locked, Strip(100, 0)); // a sound scan
    ::chmod(locked.c_str(), 0);
    const std::string notes = folder.Root() + "/notes.ply";
    WriteWholeFile(notes, "not a scan\n");
    {
        WithoutReadOverride asAUser;
        ImportFiles({locked, notes}, true, nullptr, TargetOf, Done, &program);
    }
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(program.done, 0);
    // Both refusals in one box, each with its reason.
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    EXPECT_EQ(boxes.presenter->boxes[0].text,
              "The following files in \"" + folder.Root() +
                  "\" cannot be imported:\n\n\"locked.stl\" cannot be read: permission denied.\n\"notes.ply\" is not a "
                  "valid PLY file: it is not a PLY file (its first line is not \"ply\").");
    const std::string logged = ReadWholeFile(log);
    EXPECT_NE(logged.find("Refused \"" + locked + "\": it cannot be read: permission denied\n"), std::string::npos)
        << logged;
    EXPECT_NE(logged.find("Refused \"" + notes + "\": it is not a valid PLY file: it is not a PLY file (its first "
                                                  "line is not \"ply\")\n"),
              std::string::npos)
        << logged;

    // A binary STL with a byte too many: the box and the log say what is
    // wrong with the file.
    const std::string damaged = folder.Root() + "/damaged.stl";
    WriteBinaryStl(damaged, Strip(100, 0));
    {
        std::ofstream(damaged, std::ios::binary | std::ios::app) << '\0';
    }
    ImportFiles({damaged}, true, nullptr, TargetOf, Done, &program);
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(boxes.presenter->boxes.size(), 2u);
    const std::string damage =
        "is a damaged binary STL: its header counts 100 triangles, which take 5084 bytes, but the file has 5085";
    EXPECT_EQ(boxes.presenter->boxes[1].text, "The file \"" + damaged +
                                                  "\" cannot be imported because it does not contain any usable "
                                                  "meshes.  It " +
                                                  damage + ".");
    const std::string damageLogged = ReadWholeFile(log);
    EXPECT_NE(damageLogged.find("Refused \"" + damaged + "\": it " + damage + "\n"), std::string::npos)
        << damageLogged;

    // With one scan read besides a refused one the dialog opens on that scan.
    const std::string jaw = folder.Root() + "/jaw.stl";
    WriteBinaryStl(jaw, Strip(100, 0));
    ImportFiles({notes, jaw}, true, nullptr, TargetOf, Done, &program);
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(program.done, 1);
    SetImportDialogs(nullptr);
}
