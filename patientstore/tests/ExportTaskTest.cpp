/*
 * Tests drive the patient export through scripted save dialogs and a recording message-box
 * presenter. They check the dialog request, the boxes shown and the archive written. The fixture
 * skips every test when no archiver is found. Otherwise it builds a sample patient folder in a
 * private temp tree and swaps in the scripted dialog presenter, which TearDown puts back. Tests
 * either call RunPatientExport, which asks for the archive path, or call PatientExportTask
 * directly with filled parameters and an optional progress object that can cancel. Failed runs are
 * checked to leave an earlier archive unchanged and no extra files beside it.
 */
#include <gtest/gtest.h>

#include "Archiver.h"
#include "ExportFixtures.h"
#include "ExportTask.h"
#include "Patini.h"
#include "StoreTestSupport.h"
#include "general/ZELForm.h"
#include "general/tests/TestEnvironment.h"
#include "platform/FileDialog.h"
#include "platform/tests/SmallDisk.h"

#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace exportfixture;

namespace {

class ExportTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip comes first, so on a machine without the archiver no patient is made and no
        // presenter is swapped.
        if (GetArchiverPath().empty())
            GTEST_SKIP() << "no 7za on this machine";
        testenv::EnsureApplication();
        TZELForm::RegisterGlobalFixes();
        patient = temp.Folder("patient");
        MakePatient(patient);
        dialogs = std::make_shared<platform::ScriptedFileDialogPresenter>();
        // previous keeps the presenter that was installed before, so TearDown can restore it; the
        // scripted one answers each dialog as the test set it up with Confirm or Cancel.
        previous = platform::SetFileDialogPresenter(dialogs);
    }
    void TearDown() override { platform::SetFileDialogPresenter(previous); }

    PrivateTemp temp;
    testenv::TempHome home;
    // Records every message box shown in presenter->boxes, and gives presenter->answer as the
    // reply to questions.
    testenv::PresenterScope boxes;
    std::string patient;
    std::shared_ptr<platform::ScriptedFileDialogPresenter> dialogs;
    std::shared_ptr<platform::FileDialogPresenter> previous;
};

} // namespace

TEST_F(ExportTaskTest, ExportAsksForTheArchiveAndReports)
{
    const std::string archive = temp.Path("chosen.vld");
    dialogs->Confirm({archive});
    // 1234.vld follows the pattern ID + ".vld" that DefaultArchiveFileName is checked for in
    // PatientWithoutIdGetsAVisibleDefaultName.
    EXPECT_TRUE(RunPatientExport(patient));

    ASSERT_EQ(dialogs->Requests().size(), 1u);
    const platform::FileDialogRequest& r = dialogs->Requests()[0];
    EXPECT_EQ(r.kind, platform::FileDialogKind::Save);
    EXPECT_EQ(r.title, "Export Models");
    EXPECT_EQ(r.okButtonLabel, "Export");
    EXPECT_EQ(r.defaultExtension, "vld");
    EXPECT_EQ(r.fileName, "1234.vld");
    EXPECT_EQ(r.clientGuid, "{E13AA83D-FE9F-43A5-8F33-22B0B8D36D5E}");
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].description, "Velder Dental Council Patient Archives (*.vld)");
    EXPECT_EQ(r.filters[0].masks, "*.vld");
    EXPECT_EQ(r.filters[1].description, "All files (*.*)");

    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    EXPECT_EQ(boxes.presenter->boxes[0].text, "The export is complete.");
    EXPECT_EQ(boxes.presenter->boxes[0].icon, platform::MessageBoxIcon::Information);
    // Every series, no categories: the anonymised patient file is there.
    const std::set<std::string> names = ListArchive(archive);
    EXPECT_EQ(names.count("File.INI"), 1u);
    EXPECT_EQ(names.count("Lower210525000000-00.ply"), 1u);
    EXPECT_EQ(names.count("WaxBt210524000000-00.ply"), 0u);
}

// An archive of the chosen name is replaced only after Yes to the question,
// whose default is No; after No the dialog is the person's again (here:
// cancelled), and the earlier archive stays byte for byte.
TEST_F(ExportTaskTest, AnExistingArchiveIsReplacedOnlyAfterYes)
{
    const std::string archive = temp.Path("chosen.vld");
    const struct {
        platform::MessageBoxResult answer;
        bool replaced;
    } cases[] = {{platform::MessageBoxResult::No, false}, {platform::MessageBoxResult::Yes, true}};
    // No runs first; each pass rewrites "earlier" and clears the boxes, so both answers start from
    // the same state.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replaced ? "Yes" : "No");
        WriteTextFile(archive, "earlier");
        boxes.presenter->boxes.clear();
        boxes.presenter->answer = c.answer;
        dialogs->Confirm({archive});
        // RunPatientExport returns true only when the archive was written, so its result must
        // equal replaced.
        EXPECT_EQ(RunPatientExport(patient), c.replaced);
        ASSERT_GE(boxes.presenter->boxes.size(), 1u);
        const auto& question = boxes.presenter->boxes[0];
        EXPECT_EQ(question.text, "The file \"" + archive + "\" already exists.  Do you want to replace it?");
        EXPECT_EQ(question.icon, platform::MessageBoxIcon::Warning);
        EXPECT_EQ(question.buttons, platform::MessageBoxButtons::YesNo);
        // With YesNo buttons the second one, No, is the default.
        EXPECT_EQ(question.defaultButton, platform::MessageBoxDefaultButton::Second);
        if (c.replaced) {
            EXPECT_EQ(ListArchive(archive).count("File.INI"), 1u);
            ASSERT_EQ(boxes.presenter->boxes.size(), 2u);
            EXPECT_EQ(boxes.presenter->boxes[1].text, "The export is complete.");
        } else {
            EXPECT_EQ(ReadTextFile(archive), "earlier");
            EXPECT_EQ(boxes.presenter->boxes.size(), 1u);
        }
    }
}

// A patient without series: the archive is written (it holds the patient's
// "File.INI"), but the words say that no import takes it.
TEST_F(ExportTaskTest, APatientWithoutSeriesIsNotCalledComplete)
{
    const std::string bare = temp.Folder("bare");
    TPatientINI ini(bare);
    ini.ID = "000123";
    // A folder with only a saved File.INI for ID 000123 and no model files.
    ini.Save();
    const std::string archive = temp.Path("000123.vld");
    dialogs->Confirm({archive});
    // Still true: the archive is written, and only the wording differs from the complete case.
    EXPECT_TRUE(RunPatientExport(bare));
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    EXPECT_EQ(boxes.presenter->boxes[0].text,
              "The patient 000123 has no 3D model series, so the archive \"" + archive +
                  "\" holds only the patient's information, and no import takes it.  Import the patient's models "
                  "first, then export again.");
    EXPECT_EQ(boxes.presenter->boxes[0].icon, platform::MessageBoxIcon::Warning);
    EXPECT_EQ(ListArchive(archive).count("File.INI"), 1u);
}

TEST_F(ExportTaskTest, CancelledDialogExportsNothing)
{
    dialogs->Cancel();
    EXPECT_FALSE(RunPatientExport(patient));
    EXPECT_TRUE(boxes.presenter->boxes.empty());
}

TEST_F(ExportTaskTest, PatientWithoutIdGetsAVisibleDefaultName)
{
    TPatientINI ini(patient);
    ini.ID = "";
    ini.Save();
    dialogs->Cancel();
    // The dialog is cancelled, so only the request matters here and the result is ignored; an
    // empty ID gives Patient.vld.
    RunPatientExport(patient);
    ASSERT_EQ(dialogs->Requests().size(), 1u);
    EXPECT_EQ(dialogs->Requests()[0].fileName, "Patient.vld");
    EXPECT_EQ(DefaultArchiveFileName("A-7"), "A-7.vld");
}

TEST_F(ExportTaskTest, TaskReportsErrorsAndStaysQuietOnCancel)
{
    const std::string bare = temp.Folder("bare");
    PatientDirectoryExportActionParams params;
    params.PatientDirectory = bare;
    params.ArchivePath = temp.Path("x.vld");
    // bare has no File.INI, so the task fails; it reports this itself in one Error box instead of
    // letting the error reach the caller.
    PatientExportTask(nullptr, &params);
    EXPECT_FALSE(params.Succeeded);
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    EXPECT_EQ(boxes.presenter->boxes[0].text,
              "The patient could not be exported.  Unable to find File.ini for patient.");
    EXPECT_EQ(boxes.presenter->boxes[0].icon, platform::MessageBoxIcon::Error);

    // An earlier archive is written first, to show that a cancelled task leaves it as it was.
    WriteTextFile(params.ArchivePath, "old");
    params.PatientDirectory = patient;
    params.SeriesDates = {FirstDay(), SecondDay()};
    TestProgress cancel(1);
    // The cancel sets Succeeded to false without a new box, so the count stays at the one box from
    // the first call.
    PatientExportTask(&cancel, &params);
    EXPECT_FALSE(params.Succeeded);
    EXPECT_EQ(boxes.presenter->boxes.size(), 1u);
    EXPECT_EQ(ReadTextFile(params.ArchivePath), "old");

    // The class of the parameters chooses the web export.
    PatientDirectoryWebExportActionParams web;
    web.PatientDirectory = patient;
    web.SeriesDates = {FirstDay()};
    web.ArchivePath = temp.Path("web.vld");
    PatientExportTask(nullptr, &web);
    EXPECT_TRUE(web.Succeeded);
    // Web.xml in the archive shows that the web variant ran.
    EXPECT_EQ(ListArchive(web.ArchivePath).count("Web.xml"), 1u);
}

TEST_F(ExportTaskTest, OnAFullDiskTheExportSaysWhyAndKeepsTheOldArchive)
{
    SmallDisk disk(temp.Path("disk"), 1);
    // Mounting a small file system needs root, so elsewhere the test is skipped.
    if (!disk.Mounted())
        GTEST_SKIP() << "a small file system needs root";
    PatientDirectoryExportActionParams params;
    params.PatientDirectory = patient;
    params.SeriesDates = {FirstDay(), SecondDay()};
    params.ArchivePath = disk.Path() + "/1234.vld";
    // The old archive is written before the filler so that it still fits; Fill then takes the free
    // space, so writing the new archive fails.
    WriteTextFile(params.ArchivePath, "old");
    disk.Fill("filler");
    PatientExportTask(nullptr, &params);
    EXPECT_FALSE(params.Succeeded);
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    // The box names the file it could not write, so that the person can
    // choose another place or make room there.
    EXPECT_EQ(boxes.presenter->boxes[0].text, "The patient could not be exported to \"" + params.ArchivePath +
                                                  "\": there is not enough space on the disk.");
    EXPECT_EQ(ReadTextFile(params.ArchivePath), "old");
    std::filesystem::remove(disk.Path() + "/filler");
    // Once the filler is gone, only the old archive is left: the failed write left no partial or
    // temporary file beside it.
    EXPECT_EQ(FolderEntryNames(disk.Path()), std::vector<std::string>{"1234.vld"});
}

namespace {

// Sets or clears the file system's immutable flag of path (root on a file
// system that has it); false when it cannot.
bool SetImmutable(const std::string& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // The flags are read first so that only the immutable bit changes; if the read fails, done is
    // false and && skips the set.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

} // namespace

// An archive that cannot be replaced: the box names the file and why, and
// what was there stays.
TEST_F(ExportTaskTest, AnArchiveThatCannotBeWrittenIsNamed)
{
    const std::string folder = temp.Path("Folder.vld");
    std::filesystem::create_directory(folder);
    WriteTextFile(folder + "/kept.txt", "kept");
    const std::string locked = temp.Path("Locked.vld");
    WriteTextFile(locked, "old");
    // Records whether the flag took, so the locked case runs only where it did and the flag is
    // cleared again; temp could not remove an immutable file otherwise.
    const bool immutable = SetImmutable(locked, true);

    const struct {
        std::string archive;
        std::string reason;
        bool possible;
    } cases[] = {
        {folder, "is a directory", true},
        {locked, "operation not permitted", immutable},
    };
    for (const auto& c : cases) {
        if (!c.possible)
            continue; // no immutable files here (not root, or a file system without them)
        boxes.presenter->boxes.clear();
        PatientDirectoryExportActionParams params;
        params.PatientDirectory = patient;
        params.SeriesDates = {FirstDay()};
        params.ArchivePath = c.archive;
        PatientExportTask(nullptr, &params);
        EXPECT_FALSE(params.Succeeded);
        ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
        EXPECT_EQ(boxes.presenter->boxes[0].text, "The patient could not be exported.  Cannot write the file \"" +
                                                      c.archive + "\": " + c.reason + ".");
    }
    // Cleared before the file is read back and before temp removes it.
    if (immutable)
        SetImmutable(locked, false);
    EXPECT_EQ(ReadTextFile(locked), "old");
    EXPECT_EQ(FolderEntryNames(folder), std::vector<std::string>{"kept.txt"});
    // Only these three entries remain, so neither failure left a partial archive in the temp root.
    EXPECT_EQ(FolderEntryNames(temp.Root()), (std::vector<std::string>{"Folder.vld", "Locked.vld", "patient"}));
}
