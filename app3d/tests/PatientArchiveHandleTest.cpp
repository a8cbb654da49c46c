/*
 * Tests the handle that opens a patient archive by extracting it into a temporary working folder,
 * and writes the archive back only when that folder has changed. The fixture builds an archive,
 * adds notes.txt with a time stamp far in the future, and keeps the archive's bytes. Each test
 * opens the archive through Open, then checks IsModified, SaveChanges, KeepChanges and the
 * handle's destruction against those bytes and the folders on disk. A cancelled or failed save
 * must leave the archive byte for byte as it was, and KeepChanges must move the changes to a
 * folder that outlasts the handle.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>

#include "App3dTestSupport.h"
#include "Archiver.h"
#include "ArchiveWriteBack.h"
#include "PatientDirectoryHandle.h"
#include "SeriesInfo.h"
#include "StoreTestSupport.h"
#include "general/SharedUtility.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TestHome.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole archive so a test can compare it with the copy taken in SetUp.
std::string Bytes(const std::string& path)
{
    return ReadTextFile(path);
}

// Lists only the entries directly inside folder, without recursing, so a test can see that the
// archive stands alone there.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

class PatientArchiveHandleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without an archiver the archive can be neither built nor written back, so every test in
        // the fixture is skipped.
        if (GetArchiverPath().empty())
            GTEST_SKIP() << "7za is not installed";
        archive = temp.Folder("archives") + "/patient.vld";
        app3dtest::MakePatientArchive(temp.Folder("source"), archive);
        // A file that no export category selects still belongs to the archive.
        const std::string extra = temp.Folder("extra") + "/notes.txt";
        WriteTextFile(extra, "kept");
        // Stored with a time in the future, as a clock set wrong would leave it.
        fs::last_write_time(extra, fs::file_time_type::clock::now() + std::chrono::hours(24 * 400));
        CreateArchive({extra}, archive, ArchiveFormat7z, nullptr, true);
        // Taken after notes.txt is in the archive; each test that expects the archive untouched
        // compares against this.
        original = Bytes(archive);
    }

    // Opens the archive as the start-up does, without the progress window.
    std::unique_ptr<CX3D::PatientArchiveHandle> Open()
    {
        auto handle = std::make_unique<CX3D::PatientArchiveHandle>(archive);
        ExtractArchive(archive, handle->directory, nullptr);
        // Recorded after extraction. The first test shows that notes.txt, stamped later than this
        // time, still does not make IsModified true.
        handle->SetExtractionTime();
        return handle;
    }

    // The change the tests rely on: the first dated series is named "Renamed" and the second gets
    // an empty name.
    void RenameFirstSeries(const CX3D::PatientArchiveHandle& handle)
    {
        WriteSeriesNames(handle.directory,
                         {SeriesInfo("Renamed", exportfixture::FirstDay()), SeriesInfo("", exportfixture::SecondDay())});
    }

    TestHome home{TestHome::Folders::Settings};
    PrivateTemp temp;
    std::string archive;
    std::string original;
};

TEST_F(PatientArchiveHandleTest, AnUnchangedSessionLeavesTheArchiveUntouched)
{
    auto handle = Open();
    EXPECT_TRUE(handle->temporary);
    EXPECT_FALSE(handle->openedWithDX);
    // The future time stamp came from the archive, not from the session.
    EXPECT_TRUE(HasFilesModifiedAfter(handle->directory, handle->ExtractionTime()));
    // Extraction alone, even with a file time in the future, is not a change.
    EXPECT_FALSE(handle->IsModified());

    const auto before = fs::last_write_time(archive);
    TestProgress progress;
    // With nothing modified, SaveChanges still reports progress 1.0 but leaves both the archive's
    // time and its bytes unchanged.
    handle->SaveChanges(progress);
    EXPECT_EQ(progress.last, 1.0);
    EXPECT_EQ(fs::last_write_time(archive), before);
    EXPECT_EQ(Bytes(archive), original);

    const std::string folder = handle->directory;
    // Destroying the handle removes its temporary working folder.
    handle.reset();
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(PatientArchiveHandleTest, DeletingOrRenamingAFileCountsAsAChange)
{
    auto handle = Open();
    // Renaming and then renaming back shows that IsModified compares the folder as it is now:
    // restoring the name clears the change again.
    fs::rename(handle->directory + "/notes.txt", handle->directory + "/notes2.txt");
    EXPECT_TRUE(handle->IsModified());
    fs::rename(handle->directory + "/notes2.txt", handle->directory + "/notes.txt");
    EXPECT_FALSE(handle->IsModified());
    fs::remove(handle->directory + "/210524 plan.tpl");
    EXPECT_TRUE(handle->IsModified());
}

TEST_F(PatientArchiveHandleTest, AChangedSessionRebuildsTheArchiveWithEverythingItHeld)
{
    // Taken before the session; the rebuilt archive must list exactly these names, notes.txt among
    // them.
    const std::set<std::string> held = exportfixture::ListArchive(archive);
    ASSERT_TRUE(held.count("notes.txt"));
    auto handle = Open();
    RenameFirstSeries(*handle);
    ASSERT_TRUE(handle->IsModified());

    TestProgress progress;
    handle->SaveChanges(progress);
    // A successful save makes the written state the new baseline, so the handle no longer counts
    // as modified.
    EXPECT_FALSE(handle->IsModified());
    EXPECT_EQ(exportfixture::ListArchive(archive), held);
    EXPECT_EQ(Names(temp.Path("archives")), std::set<std::string>{"patient.vld"}); // no partial left

    const std::string check = temp.Folder("check");
    ExtractArchive(archive, check, nullptr);
    EXPECT_EQ(ReadSeriesNames(check, {exportfixture::FirstDay()}).begin()->Name, "Renamed");
    EXPECT_EQ(ReadTextFile(check + "/notes.txt"), "kept");
    EXPECT_FALSE(fs::exists(check + "/SN.txt"));
}

TEST_F(PatientArchiveHandleTest, ACancelledWriteBackKeepsTheArchiveAndTheChanges)
{
    auto handle = Open();
    RenameFirstSeries(*handle);
    // TestProgress built with 1; SaveChanges must throw with the text "canceled" and write
    // nothing.
    TestProgress cancel(1);
    EXPECT_EQ(ThrownText([&] { handle->SaveChanges(cancel); }), "canceled");
    EXPECT_EQ(Bytes(archive), original);
    EXPECT_EQ(Names(temp.Path("archives")), std::set<std::string>{"patient.vld"});
    EXPECT_TRUE(handle->IsModified());
}

TEST_F(PatientArchiveHandleTest, AFailedWriteBackKeepsTheArchiveAndMovesTheChangesToALastingFolder)
{
    auto handle = Open();
    RenameFirstSeries(*handle);
    const std::string work = handle->directory;
    {
        // No archiver anywhere: the export fails before anything is written.
        ScopedEnv noPath("PATH", "");
        TestProgress progress;
        EXPECT_NE(ThrownText([&] { handle->SaveChanges(progress); }), "none");
    }
    EXPECT_EQ(Bytes(archive), original);

    // KeepChanges moves the working folder to a folder under UnsavedChangesFolder named "patient "
    // plus more. The working folder is gone afterwards, and the kept folder survives the handle.
    const std::string kept = handle->KeepChanges();
    EXPECT_EQ(kept.rfind(CX3D::UnsavedChangesFolder() + "/patient ", 0), 0u) << kept;
    EXPECT_EQ(ReadSeriesNames(kept, {exportfixture::FirstDay()}).begin()->Name, "Renamed");
    EXPECT_TRUE(fs::exists(kept + "/notes.txt"));
    EXPECT_FALSE(fs::exists(kept + "/SN.txt"));
    EXPECT_FALSE(fs::exists(work));
    handle.reset();
    EXPECT_TRUE(fs::exists(kept));
}

TEST_F(PatientArchiveHandleTest, ChangesThatCannotGoToTheDataFolderStayInTheTemporaryFolder)
{
    auto handle = Open();
    RenameFirstSeries(*handle);
    fs::create_directories(fs::path(CX3D::UnsavedChangesFolder()).parent_path());
    // A plain file put where the folder should be keeps it from being created, so KeepChanges
    // falls back to "Unsaved changes patient ..." under the temp root.
    WriteTextFile(CX3D::UnsavedChangesFolder(), "a file where the folder should be");
    const std::string kept = handle->KeepChanges();
    EXPECT_EQ(kept.rfind(temp.Root() + "/Unsaved changes patient ", 0), 0u) << kept;
    EXPECT_EQ(ReadSeriesNames(kept, {exportfixture::FirstDay()}).begin()->Name, "Renamed");
    handle.reset();
    EXPECT_TRUE(fs::exists(kept + "/notes.txt"));
}

TEST_F(PatientArchiveHandleTest, AFailedWriteBackAtCloseTellsWhereTheChangesAre)
{
    app3dtest::EnsureApp();
    // Message boxes are recorded in boxes.presenter instead of being shown.
    testenv::PresenterScope boxes;
    auto handle = Open();
    SavePatientChangesAtClose(*handle); // nothing changed: no window, no box
    EXPECT_TRUE(boxes.presenter->boxes.empty());

    RenameFirstSeries(*handle);
    {
        ScopedEnv noPath("PATH", "");
        SavePatientChangesAtClose(*handle);
    }
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    const testenv::ShownBox& box = boxes.presenter->boxes[0];
    EXPECT_EQ(box.icon, platform::MessageBoxIcon::Error);
    EXPECT_EQ(box.text.rfind(WriteBackFailedMessage, 0), 0u) << box.text;
    const std::size_t at = box.text.find(std::string(ChangesKeptMessage) + "\"");
    ASSERT_NE(at, std::string::npos) << box.text;
    // The path starts after the message and its opening quote. The length also drops the closing
    // quote and one final character. Example: text ending in the message followed by "/p". gives a
    // length of 2, which is "/p".
    const std::string kept = box.text.substr(at + std::strlen(ChangesKeptMessage) + 1,
                                             box.text.size() - at - std::strlen(ChangesKeptMessage) - 3);
    EXPECT_EQ(ReadSeriesNames(kept, {exportfixture::FirstDay()}).begin()->Name, "Renamed");
    EXPECT_EQ(Bytes(archive), original);
}

TEST(PatientDirectoryHandle, APlainDirectoryHasNothingToWriteBack)
{
    // DirectoryWithBackslash adds one '/' only when it is missing: "/data/1234" and "/data/1234/"
    // both give "/data/1234/". The handle has nothing to write back, yet SaveChanges still reports
    // 1.0.
    CX3D::PatientDirectoryHandle handle("/data/1234", true, false);
    EXPECT_EQ(handle.DirectoryWithBackslash(), "/data/1234/");
    EXPECT_FALSE(handle.IsModified());
    TestProgress progress;
    handle.SaveChanges(progress);
    EXPECT_EQ(progress.last, 1.0);
    EXPECT_EQ(CX3D::PatientDirectoryHandle("/data/1234/", false, false).DirectoryWithBackslash(), "/data/1234/");
}

} // namespace
