#include <gtest/gtest.h>

#include <memory>

#include "CommonDialogs.h"
#include "Cx3dtavrimo.h"
#include "TestEnvironment.h"
#include "platform/FileDialog.h"
#include "platform/VclExceptions.h"

namespace {

const platform::Guid kGuid = {0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};

class FileDialogTest : public ::testing::Test {
protected:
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
        OpenFilesDialog(nullptr, kGuid, "PLY files|*.ply|", "ply", "Import", "Open", &paths);
        ADD_FAILURE() << "odd filter accepted";
    } catch (const vcl::EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "Invalid filter for common dialog.");
    }
    EXPECT_TRUE(script->Requests().empty()) << "the dialog must not be shown";

    script->Cancel();
    EXPECT_FALSE(OpenFilesDialog(nullptr, kGuid, "", "", "Import", "Open", &paths));
    ASSERT_EQ(script->Requests().size(), 1u);
    EXPECT_TRUE(script->Requests()[0].filters.empty());
    EXPECT_EQ(paths, std::set<std::string>{"/kept"}) << "cancel leaves the set alone";
}

TEST_F(FileDialogTest, MultiSelectGivesSortedPathsAndTheRequestCarriesTheCallSite)
{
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
    EXPECT_FALSE(script->Requests().back().overwritePrompt);

    script->Confirm({"/a", "/b"});
    EXPECT_THROW(BrowseForFolder(nullptr, kGuid, "/home", "Pick", "Select", &path), vcl::EOleError);
    EXPECT_EQ(script->Requests().back().kind, platform::FileDialogKind::Folder);
    EXPECT_EQ(script->Requests().back().initialFolder, "/home");
    script->Confirm({"/data/patients"});
    ASSERT_TRUE(BrowseForFolder(nullptr, kGuid, "/home", "Pick", "Select", &path));
    EXPECT_EQ(path, "/data/patients");
}

TEST(PrintPictureTest, UnreadableImageShowsTheErrorText)
{
    testenv::PresenterScope scope;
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
    SetApplicationTitle("Ann Example (000123) - VLD Model Conversion Utility");
    ShowMessageBoxForActiveForm("b", MessageBoxIcon::None, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    SetApplicationTitle("");
    ShowMessageBox(nullptr, "c", MessageBoxIcon::None, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    ASSERT_EQ(scope.presenter->boxes.size(), 3u);
    EXPECT_EQ(scope.presenter->boxes[0].caption, GetProductDisplayName());
    EXPECT_EQ(scope.presenter->boxes[1].caption, "Ann Example (000123) - VLD Model Conversion Utility");
    EXPECT_EQ(scope.presenter->boxes[2].caption, GetProductDisplayName());
}
