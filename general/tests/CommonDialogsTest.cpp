/*
 * Tests the open, save and folder dialog wrappers, the print-error path and message box captions.
 * Most cases install a scripted file dialog presenter in SetUp and restore the previous one in
 * TearDown. The script records each request and answers with its queued Cancel or Confirm. One
 * test drives the real QFileDialog through a zero-delay timer that fires inside the dialog's modal
 * loop. Message boxes are captured through testenv::PresenterScope.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QTimer>

#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "CommonDialogs.h"
#include "Cx3dtavrimo.h"
#include "TestEnvironment.h"
#include "SharedUtility.h"
#include "platform/FileDialog.h"
#include "platform/IniFile.h"
#include "platform/VclExceptions.h"

namespace {

const platform::Guid kGuid = {0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};

class FileDialogTest : public ::testing::Test {
protected:
    // SetFileDialogPresenter returns the presenter it replaces. Restoring that presenter in
    // TearDown keeps the script from leaking into later tests.
    void SetUp() override { previous_ = platform::SetFileDialogPresenter(script); }
    void TearDown() override { platform::SetFileDialogPresenter(previous_); }

    testenv::TempHome home;
    std::shared_ptr<platform::ScriptedFileDialogPresenter> script =
        std::make_shared<platform::ScriptedFileDialogPresenter>();

private:
    std::shared_ptr<platform::FileDialogPresenter> previous_;
};

} // namespace

TEST_F(FileDialogTest, FilterItemsMustPair)
{
    std::set<std::string> paths = {"/kept"};
    try {
        // "PLY files|*.ply|" splits on '|' into an odd number of items, so the call throws before
        // any request reaches the script.
        OpenFilesDialog(nullptr, kGuid, "PLY files|*.ply|", "ply", "Import", "Open", &paths);
        ADD_FAILURE() << "odd filter accepted";
    } catch (const vcl::EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "Invalid filter for common dialog.");
    }
    EXPECT_TRUE(script->Requests().empty()) << "the dialog must not be shown";

    script->Cancel();
    // An empty filter string is accepted and gives no filters. Cancel makes the call return false.
    EXPECT_FALSE(OpenFilesDialog(nullptr, kGuid, "", "", "Import", "Open", &paths));
    ASSERT_EQ(script->Requests().size(), 1u);
    EXPECT_TRUE(script->Requests()[0].filters.empty());
    EXPECT_EQ(paths, std::set<std::string>{"/kept"}) << "cancel leaves the set alone";
}

TEST_F(FileDialogTest, MultiSelectGivesSortedPathsAndTheRequestCarriesTheCallSite)
{
    // The three paths are confirmed out of order. The set sorts them bytewise, so "/s/B.ply" comes
    // before "/s/a.ply", and "/old" does not survive a confirmed choice.
    script->Confirm({"/s/b.ply", "/s/a.ply", "/s/B.ply"});
    std::set<std::string> paths = {"/old"};
    ASSERT_TRUE(OpenFilesDialog(nullptr, kGuid, "PLY files|*.ply|All files|*.*", "ply", "Import", "Open", &paths));
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.end()),
              (std::vector<std::string>{"/s/B.ply", "/s/a.ply", "/s/b.ply"}));

    const platform::FileDialogRequest& r = script->Requests().at(0);
    EXPECT_EQ(r.kind, platform::FileDialogKind::Open);
    EXPECT_EQ(r.clientGuid, "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    EXPECT_TRUE(r.multiSelect);
    EXPECT_FALSE(r.overwritePrompt);
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[1].description, "All files");
    EXPECT_EQ(r.filters[1].masks, "*.*");
    EXPECT_EQ(r.title, "Import");
    EXPECT_EQ(r.okButtonLabel, "Open");
}

TEST_F(FileDialogTest, SaveAndFolderNeedExactlyOnePath)
{
    std::string path = "untouched";
    script->Cancel();
    EXPECT_FALSE(SaveFileDialog(nullptr, kGuid, "Archives|*.vld", "vld", "p.vld", "Save", "Save", &path));
    EXPECT_EQ(path, "untouched");

    script->Confirm({"/out/p.vld"});
    ASSERT_TRUE(SaveFileDialog(nullptr, kGuid, "Archives|*.vld", "vld", "p.vld", "Save", "Save", &path));
    EXPECT_EQ(path, "/out/p.vld");
    EXPECT_EQ(script->Requests().back().kind, platform::FileDialogKind::Save);
    EXPECT_EQ(script->Requests().back().fileName, "p.vld");
    EXPECT_TRUE(script->Requests().back().overwritePrompt);

    script->Confirm({"/a", "/b"});
    // A folder dialog answered with two paths throws rather than picking one of them.
    EXPECT_THROW(BrowseForFolder(nullptr, kGuid, "/home", "Pick", "Select", &path), vcl::EOleError);
    EXPECT_EQ(script->Requests().back().kind, platform::FileDialogKind::Folder);
    EXPECT_EQ(script->Requests().back().initialFolder, "/home");
    script->Confirm({"/data/patients"});
    ASSERT_TRUE(BrowseForFolder(nullptr, kGuid, "/home", "Pick", "Select", &path));
    EXPECT_EQ(path, "/data/patients");
}

namespace {

// The folder the real dialog shows as it opens; then the user cancels it, or
// chooses the file when one is given.
std::string FolderShownBy(const std::function<void()>& open, const std::string& choose = {})
{
    // open() blocks in the dialog's modal loop, so the timer callback runs while the dialog is up.
    // It records the directory shown. If no file dialog appeared, shown stays empty and the test
    // fails.
    std::string shown;
    QTimer::singleShot(0, [&] {
        // Whatever comes up is closed again, so that the test goes on.
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        EXPECT_NE(dialog, nullptr) << "no file dialog came up";
        if (!dialog) {
            if (auto* other = qobject_cast<QDialog*>(modal))
                other->reject();
            return;
        }
        shown = dialog->directory().absolutePath().toStdString();
        if (choose.empty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(QString::fromStdString(choose));
        // accept is invoked by slot name, which runs the dialog's normal accept path with the
        // selected file.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    open();
    return shown;
}

// Changes the current folder for its lifetime.
class CurrentFolder {
public:
    // getcwd fills a fixed 4096-byte buffer. If it fails, had_ stays false and the destructor does
    // not try to change back.
    explicit CurrentFolder(const std::string& folder)
    {
        had_ = ::getcwd(started_, sizeof started_) != nullptr;
        EXPECT_TRUE(had_);
        EXPECT_EQ(::chdir(folder.c_str()), 0) << folder;
    }
    ~CurrentFolder()
    {
        if (had_) {
            EXPECT_EQ(::chdir(started_), 0);
        }
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    char started_[4096];
    bool had_ = false;
};

} // namespace

TEST(FileDialogFolderTest, DialogsOpenInTheDataPathOrTheLastFolderUsedNeverTheCurrentFolder)
{
    testenv::TempHome home;
    testenv::EnsureApplication();
    const std::string data = home.Path("VLD Data");
    const std::string scans = home.Path("scans");
    for (const std::string& folder : {home.Path("source"), data, scans})
        ::mkdir(folder.c_str(), 0755);
    // The file has to exist for the dialog to accept it when it is selected.
    std::ofstream(scans + "/jaw.ply") << "ply";
    // The program started from another folder, as from the source tree.
    const CurrentFolder source(home.Path("source"));

    std::set<std::string> files;
    std::string path;
    const auto open = [&] { OpenFilesDialog(nullptr, kGuid, "PLY files|*.ply", "ply", "Import", "Open", &files); };
    const platform::Guid saveGuid = {0x1, 0x2, 0x3, {0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB}};
    const auto save = [&] { SaveFileDialog(nullptr, saveGuid, "Archives|*.vld", "vld", "p.vld", "Export", "Save", &path); };
    const platform::Guid folderGuid = {0x11, 0x2, 0x3, {0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB}};
    const auto browse = [&] { BrowseForFolder(nullptr, folderGuid, "", "Select Data Path", "", &path); };

    // No data path yet: the home folder.
    EXPECT_EQ(FolderShownBy(open), home.Root());
    // The data path is stored with a trailing slash, yet each dialog reports it without one.
    platform::IniFile(GetSharedIniPath()).WriteString(cxini::Section, cxini::DataPath, data + "/");
    const std::vector<std::function<void()>> dialogs = {open, save, browse};
    for (const auto& dialog : dialogs)
        EXPECT_EQ(FolderShownBy(dialog), data);
    // The folder last used for the purpose.
    EXPECT_EQ(FolderShownBy(open, scans + "/jaw.ply"), data);
    EXPECT_EQ(files, std::set<std::string>{scans + "/jaw.ply"});
    EXPECT_EQ(FolderShownBy(open), scans);
    EXPECT_EQ(FolderShownBy(save), data);
}

TEST(PrintPictureTest, UnreadableImageShowsTheErrorText)
{
    testenv::PresenterScope scope;
    // An unreadable image produces one error box with no owner.
    PrintPictureFile("/nonexistent/picture.jpg");
    ASSERT_EQ(scope.presenter->boxes.size(), 1u);
    EXPECT_EQ(scope.presenter->boxes[0].text, "Error displaying 'Print Pictures' dialog");
    EXPECT_EQ(scope.presenter->boxes[0].icon, platform::MessageBoxIcon::Error);
    EXPECT_EQ(scope.presenter->boxes[0].owner, nullptr);
}

TEST(MessageBoxCaptionTest, IsTheApplicationTitle)
{
    testenv::PresenterScope scope;
    ShowMessageBox(nullptr, "a", MessageBoxIcon::None, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    // A set title becomes the caption. An empty title falls back to the product display name, as
    // boxes 0 and 2 show.
    SetApplicationTitle("Ann Example (000123) - VLD Model Conversion Utility");
    ShowMessageBoxForActiveForm("b", MessageBoxIcon::None, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    SetApplicationTitle("");
    ShowMessageBox(nullptr, "c", MessageBoxIcon::None, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    ASSERT_EQ(scope.presenter->boxes.size(), 3u);
    EXPECT_EQ(scope.presenter->boxes[0].caption, GetProductDisplayName());
    EXPECT_EQ(scope.presenter->boxes[1].caption, "Ann Example (000123) - VLD Model Conversion Utility");
    EXPECT_EQ(scope.presenter->boxes[2].caption, GetProductDisplayName());
}
