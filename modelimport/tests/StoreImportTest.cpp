#include <gtest/gtest.h>


#include <filesystem>

#include "ImportTestSupport.h"
#include "InstallImportDialogs.h"
#include "ImportScript.h"
#include "general/tests/TestEnvironment.h"
#include "patientstore/ImportFiles.h"
#include "patientstore/PatientExport.h"
#include "patientstore/SeriesInfo.h"
#include "platform/tests/TempFolder.h"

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
