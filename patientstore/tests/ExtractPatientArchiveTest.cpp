/*
 * One test packs a small patient folder with the archiver and unpacks it into an existing folder
 * and into one that does not exist yet. It then feeds in a file that is not a valid archive and an
 * archive holding a reserved journal name. Each refused archive is expected to show one box,
 * unpack nothing and call the process-exit hook with 0. The hook is replaced by RecordExit so that
 * the call is recorded instead of ending the test run. The earlier presenter and exit hook are
 * restored at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "general/ProgressForm.h"
#include "general/tests/QtTestApp.h"
#include "general/tests/TestEnvironment.h"
#include "patientstore/ArchiveMerge.h"
#include "patientstore/Archiver.h"
#include "platform/MessageBox.h"

namespace {

// Global so that the plain function RecordExit can reach it.
std::vector<int> g_exits;
void RecordExit(int code)
{
    g_exits.push_back(code);
}

// Returns bare file names as a set, so comparisons ignore listing order; directory_iterator throws
// if folder does not exist.
std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

TEST(ExtractPatientDirectoryArchive, UnpacksCheckedFilesAndRefusesHostileArchives)
{
    if (GetArchiverPath().empty())
        GTEST_SKIP() << "7za is not installed";
    EnsureTestApplication();
    TZELForm::RegisterGlobalFixes();
    PrivateTemp temp;
    auto boxes = std::make_shared<testenv::RecordingPresenter>();
    auto previousBoxes = platform::SetMessageBoxPresenter(boxes);
    // The hook is swapped before any refusal, since a refused archive ends the process through it.
    auto previousExit = progressform::SetProcessExit(&RecordExit);
    g_exits.clear();

    const std::string stage = temp.Folder("stage");
    WriteTextFile(stage + "/File.INI", "[SectionPatientInfo]\r\nID No.=7\r\n");
    WriteTextFile(stage + "/Upper210524000000-00.ply", "ply");
    // ThrownText gives "none" when the call throws nothing.
    ASSERT_EQ(ThrownText([&] {
                  CreateArchive({stage + "/File.INI", stage + "/Upper210524000000-00.ply"}, temp.Path("p.vld"),
                                ArchiveFormat7z, nullptr, false);
              }),
              "none");
    const std::string destination = temp.Folder("open");
    ASSERT_EQ(ThrownText([&] { ExtractPatientDirectoryArchive(temp.Path("p.vld"), destination); }), "none");
    EXPECT_EQ(NamesIn(destination), (std::set<std::string>{"File.INI", "Upper210524000000-00.ply"}));
    EXPECT_EQ(ReadTextFile(destination + "/File.INI"), "[SectionPatientInfo]\r\nID No.=7\r\n");
    // A destination that does not exist yet is made, as the archiver makes it.
    const std::string fresh = temp.Path("new/patient/");
    ASSERT_EQ(ThrownText([&] { ExtractPatientDirectoryArchive(temp.Path("p.vld"), fresh); }), "none");
    EXPECT_EQ(NamesIn(fresh), (std::set<std::string>{"File.INI", "Upper210524000000-00.ply"}));
    EXPECT_TRUE(g_exits.empty());

    // A damaged archive, and one that carries a change journal of the store
    // (whose opener would act on it), are errors of the task: shown, then
    // the process ends; nothing of them is unpacked.
    WriteTextFile(stage + "/.KOBLEX-Journal", "VLD patient folder journal 1\n");
    ASSERT_EQ(ThrownText([&] {
                  CreateArchive({stage + "/File.INI", stage + "/.KOBLEX-Journal"}, temp.Path("j.vld"),
                                ArchiveFormat7z, nullptr, false);
              }),
              "none");
    WriteTextFile(temp.Path("zip.vld"), "PK\x03\x04 not really");
    const struct {
        const char* archive;
        const char* text;
    } refused[] = {
        {"zip.vld", "The file \"zip.vld\" is not a valid patient archive."},
        {"j.vld", "The patient archive \"j.vld\" cannot be opened because it holds a name that this program keeps "
                  "for its own work files: \".KOBLEX-Journal\"."},
    };
    for (const auto& r : refused) {
        boxes->boxes.clear();
        g_exits.clear();
        // A fresh folder for each case keeps the emptiness check free of the earlier case's
        // output.
        const std::string other = temp.Folder(std::string("opened-") + r.archive);
        ExtractPatientDirectoryArchive(temp.Path(r.archive), other);
        EXPECT_TRUE(NamesIn(other).empty()) << r.archive;
        ASSERT_EQ(boxes->boxes.size(), 1u) << r.archive;
        EXPECT_EQ(boxes->boxes[0].text, r.text);
        // Exactly one exit, with code 0, for each refusal.
        EXPECT_EQ(g_exits, std::vector<int>{0}) << r.archive;
    }

    progressform::SetProcessExit(previousExit);
    platform::SetMessageBoxPresenter(previousBoxes);
}
