/*
 * Tests TOptionsDialog and TResetOptionsDialog1: what the dialog shows from stored settings, what
 * OK writes to the shared settings file and to the product's registry key, when OK refuses, and
 * how the dialog reports a settings file it cannot read or write. The fixture clears the
 * once-per-run first-activation flag, so each test starts as a new run. Setting reports an absent
 * value as "(none)" and an integer value with an "int:" prefix, so expectations check the stored
 * type as well as the value. The tests at the end use RememberSharedSettingsRead({}) and
 * ReadSharedSettings to control what the program counts as already read, and forget it again
 * before returning.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QPushButton>
#include <QTabWidget>

#include "App3dTestSupport.h"
#include "Options.h"
#include "general/Cx3dtavrimo.h"
#include "general/SharedSettingsFile.h"
#include "platform/AtomicFile.h"
#include "platform/tests/TestHome.h"

namespace {

class OptionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app3dtest::EnsureApp();
        // Without this reset, a dialog activated in an earlier test would use up the once-per-run
        // data-path question, and the first-activation test would depend on test order.
        TOptionsDialog::ResetFirstActivation();
    }
    std::string SavedDataPath() const
    {
        // The "(none)" default tells a missing DataPath apart from an empty one.
        return platform::IniFile(GetSharedIniPath()).ReadString("Main", "DataPath", "(none)");
    }
    std::string Setting(const char* name) const
    {
        // OpenKey is called with true, so the key is created when absent; a value that was never
        // written still reads as "(none)".
        platform::Registry registry(platform::RegistryHive::LocalMachine);
        registry.OpenKey(ProductSettingsKey, true);
        if (!registry.ValueExists(name))
            return "(none)";
        if (registry.GetDataType(name) == platform::RegistryDataType::Integer)
            return "int:" + std::to_string(registry.ReadInteger(name));
        return registry.ReadString(name);
    }
    TestHome home{TestHome::Folders::Settings};
    testenv::PresenterScope boxes;
};

// Without an owner every tab header is hidden, the data page is current, the reset button stays
// hidden there, and the hover hint shows its default of 5.
TEST_F(OptionsDialogTest, OpensOnTheDataPageWithTheStoredValues)
{
    app3dtest::SetDataPath("/somewhere/data/");
    TOptionsDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "VLD Model Conversion Utility Configuration");
    EXPECT_EQ(dialog.PageControl1->currentWidget(), dialog.TabPracticeData);
    for (int i = 0; i < dialog.PageControl1->count(); ++i)
        EXPECT_FALSE(dialog.PageControl1->isTabVisible(i)) << i; // no owner: no Andrews page either
    EXPECT_TRUE(dialog.Reset3DSettingsButton->isHidden());
    EXPECT_EQ(dialog.DataPathEdit->text(), "/somewhere/data/");
    EXPECT_EQ(dialog.ApplicationHoverHintDuration->currentText(), "5");
    EXPECT_TRUE(dialog.PhotoButtonBehaviorCX3D->text().contains("VLD Model Conversion Utility"));
}

// A folder that does not exist leaves the result at 0 and gives one error box owned by the dialog.
// The whole path is left selected for retyping, and neither the path nor the configured flag is
// written.
TEST_F(OptionsDialogTest, OkRefusesAMissingFolderAndLeavesEverythingAsItWas)
{
    TOptionsDialog dialog(nullptr);
    dialog.DataPathEdit->setText(QString::fromStdString(home.Root() + "/missing"));
    dialog.OKButtonClick();
    EXPECT_EQ(dialog.result(), 0);
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    EXPECT_EQ(boxes.presenter->boxes[0].text, "The chosen data path does not exist.");
    EXPECT_EQ(boxes.presenter->boxes[0].icon, platform::MessageBoxIcon::Error);
    EXPECT_EQ(boxes.presenter->boxes[0].owner, &dialog);
    EXPECT_EQ(dialog.DataPathEdit->selectedText(), dialog.DataPathEdit->text());
    EXPECT_EQ(SavedDataPath(), "(none)");
    EXPECT_EQ(Setting("DataPathConfigured"), "(none)");
}

TEST_F(OptionsDialogTest, OkSavesTheExpandedPathAndTheSettings)
{
    std::filesystem::create_directories(home.Root() + "/work/models");
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(home.Root() + "/work"));
    TOptionsDialog dialog(nullptr);
    // A relative path; OK must resolve it against the current directory and add the trailing
    // slash, giving "<root>/work/models/".
    dialog.DataPathEdit->setText("models");
    dialog.OKButtonClick();
    // The current directory is restored straight after OK, so later steps and tests do not run
    // inside the test's folder.
    QDir::setCurrent(oldCurrent);

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.presenter->boxes.empty());
    EXPECT_EQ(SavedDataPath(), home.Root() + "/work/models/");
    EXPECT_EQ(Setting("DataPathConfigured"), "int:1");
    EXPECT_TRUE(IsDataPathConfigured());
    // Defaults of values the dialog never read are not written.
    EXPECT_EQ(Setting("ApplicationHoverHintDuration"), "(none)");
    EXPECT_EQ(Setting("AndrewsElementIDecimalPlaces"), "(none)");
    EXPECT_EQ(Setting("AndrewsPowerPointMode"), "(none)");
    EXPECT_EQ(Setting("AndrewsValuesForce"), "(none)");

    // The stored hover hint comes back, and goes out again unchanged.
    platform::Registry registry(platform::RegistryHive::LocalMachine);
    registry.OpenKey(ProductSettingsKey, true);
    // A stored value shows in the combo box as it is and, unchanged by the person, goes out again
    // as the same text.
    registry.WriteString("ApplicationHoverHintDuration", "3.5");
    TOptionsDialog again(nullptr);
    EXPECT_EQ(again.ApplicationHoverHintDuration->currentText(), "3.5");
    again.OKButtonClick();
    EXPECT_EQ(Setting("ApplicationHoverHintDuration"), "3.5");
}

// OK writes what the dialog read or the person changed, nothing else: the
// Andrews values it never reads keep what the store holds.
TEST_F(OptionsDialogTest, OkWritesOnlyWhatItReadOrThePersonChanged)
{
    // The store holds two settings before any dialog opens; the dialog never reads them and must
    // leave them as they are.
    const std::string data = home.Root() + "/practice/";
    std::filesystem::create_directories(data);
    {
        platform::Registry registry(platform::RegistryHive::LocalMachine);
        registry.OpenKey(ProductSettingsKey, true);
        registry.WriteString("AndrewsElementIDecimalPlaces", "2");
        registry.WriteString("AndrewsPowerPointMode", "Yes");
    }
    struct Case {
        const char* what;
        std::function<void(TOptionsDialog&)> change;
        const char* hint;
        const char* places;
        const char* powerPoint;
        const char* force;
    };
    // The cases run in order against the same store. The second writes hint "3", and the third
    // reads that "3" back and writes it again while changing only the force value. The two
    // pre-stored values never change.
    const Case cases[] = {
        {"nothing changed", [](TOptionsDialog&) {}, "(none)", "2", "Yes", "(none)"},
        {"hint changed", [](TOptionsDialog& d) { d.ApplicationHoverHintDuration->setEditText("3"); }, "3", "2", "Yes",
         "(none)"},
        {"hint read back, force changed",
         [](TOptionsDialog& d) { d.AndrewsValuesForce->setEditText("Yes"); }, "3", "2", "Yes", "Yes"},
    };
    for (const Case& c : cases) {
        TOptionsDialog dialog(nullptr);
        dialog.DataPathEdit->setText(QString::fromStdString(data));
        c.change(dialog);
        dialog.OKButtonClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.what;
        EXPECT_EQ(Setting("ApplicationHoverHintDuration"), c.hint) << c.what;
        EXPECT_EQ(Setting("AndrewsElementIDecimalPlaces"), c.places) << c.what;
        EXPECT_EQ(Setting("AndrewsPowerPointMode"), c.powerPoint) << c.what;
        EXPECT_EQ(Setting("AndrewsValuesForce"), c.force) << c.what;
    }
}

// A machine-wide store that could not be read in full may have held the
// flag: a data path "CX.ini" names, and that is there, then counts.
TEST_F(OptionsDialogTest, ADamagedStoreDoesNotAskForAGoodDataPath)
{
    // The file behind the machine-wide registry hive; below it gets a valid header followed by
    // junk, so the store cannot be read in full.
    const std::string store = platform::RegistryHiveFile(platform::RegistryHive::LocalMachine);
    std::filesystem::create_directories(std::filesystem::path(store).parent_path());
    platform::WriteFileAtomically(store, std::string("VLD Registry 1\r\n\x01\x02 junk\r\n"));
    // Even with the store damaged, a data path counts as configured only once it names a folder
    // that exists.
    EXPECT_FALSE(IsDataPathConfigured()) << "no data path yet";
    app3dtest::SetDataPath(home.Root() + "/missing/");
    EXPECT_FALSE(IsDataPathConfigured()) << "a data path that is not there";
    std::filesystem::create_directories(home.Root() + "/practice");
    app3dtest::SetDataPath(home.Root() + "/practice/");
    EXPECT_TRUE(IsDataPathConfigured());
    TOptionsDialog dialog(nullptr);
    // Activation shows no box, because the existing data path already counts as configured.
    dialog.FormActivate();
    EXPECT_TRUE(boxes.presenter->boxes.empty());
}

// Two dialogs in one run: only the first activation asks for the data path, with a plain box that
// has no icon.
TEST_F(OptionsDialogTest, TheFirstActivationOfARunAsksForTheDataPathOnce)
{
    {
        TOptionsDialog first(nullptr);
        first.FormActivate();
        TOptionsDialog second(nullptr);
        second.FormActivate();
    }
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    EXPECT_EQ(boxes.presenter->boxes[0].text, "Select a location for storing patient models.");
    EXPECT_EQ(boxes.presenter->boxes[0].icon, platform::MessageBoxIcon::None);

    // Once configured, even the first activation stays quiet.
    TOptionsDialog::ResetFirstActivation();
    app3dtest::SetDataPathConfigured(true);
    TOptionsDialog configured(nullptr);
    configured.FormActivate();
    // After the reset, with the flag set, activation adds no box, so the count stays at 1.
    EXPECT_EQ(boxes.presenter->boxes.size(), 1u);
}

TEST_F(OptionsDialogTest, TextureDetailLabelAndPageButton)
{
    TOptionsDialog dialog(nullptr);
    dialog.TextureDetailSlider->setValue(10);
    // At slider value 10 the label reads 1024 pixels, and the maximum position reads System Max
    // instead of a number.
    EXPECT_EQ(dialog.TextureDetailLabel->text(), "Max Texture Detail: 1024 pixels");
    dialog.TextureDetailSlider->setValue(dialog.TextureDetailSlider->maximum());
    EXPECT_EQ(dialog.TextureDetailLabel->text(), "Max Texture Detail: System Max");
    dialog.PageControl1->setCurrentWidget(dialog.Tab3D);
    // The reset button is shown only while the 3D page is current.
    EXPECT_FALSE(dialog.Reset3DSettingsButton->isHidden());
    dialog.PageControl1->setCurrentWidget(dialog.TabPracticeData);
    EXPECT_TRUE(dialog.Reset3DSettingsButton->isHidden());
}

TEST_F(OptionsDialogTest, ResetAllChecksTheOthersAndAnyUncheckClearsIt)
{
    TResetOptionsDialog1 reset(nullptr);
    EXPECT_EQ(reset.windowTitle(), "Reset 3D Options");
    const QList<QCheckBox*> all = reset.findChildren<QCheckBox*>();
    // Thirteen boxes in all, counting Reset All itself.
    ASSERT_EQ(all.size(), 13);
    reset.ResetAllCheckbox->click();
    for (QCheckBox* box : all)
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    // Unchecking any one box clears Reset All but leaves the other boxes checked.
    reset.DepthPeelingCheckbox->click();
    EXPECT_FALSE(reset.ResetAllCheckbox->isChecked());
    EXPECT_TRUE(reset.HoverHintDurationCheckbox->isChecked());
    reset.DepthPeelingCheckbox->click(); // checking one again does not check "Reset All"
    EXPECT_FALSE(reset.ResetAllCheckbox->isChecked());
}

} // namespace

// "CX.ini" unreadable when the dialog opens: the data path box is empty, and
// the dialog says why and what OK will do with the settings vld3d read
// earlier; with none read, OK leaves the file as it is and says so.
TEST_F(OptionsDialogTest, AnUnreadableSettingsFileIsSaidBesideTheEmptyBox)
{
    // The data folder exists, so only the settings file itself can make OK fail.
    const std::string data = home.Root() + "/practice/";
    std::filesystem::create_directories(data);
    const std::string ini = GetSharedIniPath();
    for (const bool readBefore : {true, false}) {
        SCOPED_TRACE(readBefore ? "read before" : "never read");
        boxes.presenter->boxes.clear();
        // Forgetting earlier reads makes the "never read" pass truly start with nothing read.
        RememberSharedSettingsRead({});
        platform::WriteFileAtomically(ini, "[Main]\r\nDataPath=" + data + "\r\nDataBase=/practice/db/\r\n");
        if (readBefore)
            ReadSharedSettings();
        // The file now holds only the section header, which the dialog treats as unreadable and
        // answers with an empty data path box.
        platform::WriteFileAtomically(ini, "[Main]\r\n");
        TOptionsDialog dialog(nullptr);
        EXPECT_EQ(dialog.DataPathEdit->text(), "");
        ASSERT_FALSE(dialog.SettingsFileProblem->isHidden());
        const std::string said = dialog.SettingsFileProblem->text().toStdString();
        // rfind(..., 0) == 0 checks that the text starts with the problem description followed by
        // the empty-box sentence.
        EXPECT_EQ(said.rfind(SharedSettingsProblem(ini) + "  So the data path box is empty.  ", 0), 0u) << said;
        dialog.DataPathEdit->setText(QString::fromStdString(data));
        dialog.OKButtonClick();
        // With settings read earlier, OK is accepted and writes back the DataBase value from that
        // read. With none read, OK refuses with one box and leaves the file byte for byte as it
        // was.
        if (readBefore) {
            EXPECT_NE(said.find("OK keeps the damaged file under another name and saves the settings vld3d read"),
                      std::string::npos)
                << said;
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(platform::IniFile(ini).ReadString("Main", "DataBase", "(none)"), "/practice/db/");
        } else {
            EXPECT_NE(said.find("vld3d has read no settings from the file since it started"), std::string::npos)
                << said;
            EXPECT_EQ(dialog.result(), 0);
            ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
            EXPECT_EQ(boxes.presenter->boxes[0].text.rfind("The settings could not be saved.  Unable to write to " +
                                                               ini + " (it could not be read: ",
                                                           0),
                      0u)
                << boxes.presenter->boxes[0].text;
            std::string bytes;
            ASSERT_TRUE(platform::ReadWholeFile(ini, bytes));
            EXPECT_EQ(bytes, "[Main]\r\n");
        }
        // Removes the ".unreadable" copy that OK keeps of the damaged file, so the next pass
        // starts without it.
        std::filesystem::remove(ini + ".unreadable");
    }
    // Forgets the read settings so later tests start as if nothing had been read.
    RememberSharedSettingsRead({});
}

// "CX.ini" a link to a file that is not there, or a folder in its place: OK
// cannot write it at all, and the dialog says so before OK, not that OK
// keeps the file aside and saves; OK then says why and leaves it as it is.
TEST_F(OptionsDialogTest, AFileOkCannotWriteIsSaidAsSuchBeforeOk)
{
    const std::string data = home.Root() + "/practice/";
    std::filesystem::create_directories(data);
    const std::string ini = GetSharedIniPath();
    const struct {
        const char* what;
        std::function<void()> make;
        std::string why;
    } cases[] = {
        {"a link to a file that is not there",
         [&] { std::filesystem::create_symlink(home.Root() + "/gone/CX.ini", ini); },
         "it is a link to a file that is not there"},
        {"a folder", [&] { std::filesystem::create_directory(ini); }, "it is a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.presenter->boxes.clear();
        // remove_all also clears a folder or link left by the previous case.
        std::filesystem::remove_all(ini);
        // Write, read, then delete: the program has read the settings, yet the path now holds
        // something OK cannot write.
        platform::WriteFileAtomically(ini, "[Main]\r\nDataPath=" + data + "\r\nDataBase=/practice/db/\r\n");
        ReadSharedSettings();
        std::filesystem::remove(ini);
        c.make();
        TOptionsDialog dialog(nullptr);
        ASSERT_FALSE(dialog.SettingsFileProblem->isHidden());
        const std::string said = dialog.SettingsFileProblem->text().toStdString();
        EXPECT_EQ(said, SharedSettingsProblem(ini) + "  So the data path box is empty.  OK cannot save the data path "
                        "there, as " + c.why + ": it says so and leaves the file as it is.  Please restore the file "
                        "(from a backup, or from another workstation of the practice), or remove what is in its place "
                        "to set the workstation up anew.");
        dialog.DataPathEdit->setText(QString::fromStdString(data));
        dialog.OKButtonClick();
        EXPECT_EQ(dialog.result(), 0);
        ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
        EXPECT_EQ(boxes.presenter->boxes[0].text,
                  "The settings could not be saved.  Unable to write to " + ini + " (" + c.why + ").");
        // OK must not create the folder the dangling link points into.
        EXPECT_FALSE(std::filesystem::exists(home.Root() + "/gone"));
        std::filesystem::remove_all(ini);
    }
    RememberSharedSettingsRead({});
}

// "CX.ini" cut short since vld3d read it (its last line "DataBa"): the dialog
// says what OK does with it, and OK keeps what the file still holds, writes
// back what it lost and saves the data path typed.
TEST_F(OptionsDialogTest, AFileCutShortSinceItWasReadIsSaidAndMendedAtOk)
{
    const std::string data = home.Root() + "/practice/";
    const std::string typed = home.Root() + "/typed/";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(typed);
    const std::string ini = GetSharedIniPath();
    // The full file, read once, is what OK uses to restore lines the file loses later.
    platform::WriteFileAtomically(ini, "[Main]\r\nDataPath=" + data + "\r\nDataBase=/practice/db/\r\nFormID=PD#3\r\n");
    ReadSharedSettings();
    // The file is then cut short in the middle of its last key, so the FormID line is lost.
    const std::string cut = "[Main]\r\nDataPath=" + data + "\r\nDataBase=/practice/db/\r\nForm";
    platform::WriteFileAtomically(ini, cut);
    TOptionsDialog dialog(nullptr);
    ASSERT_FALSE(dialog.SettingsFileProblem->isHidden());
    EXPECT_EQ(dialog.SettingsFileProblem->text().toStdString(),
              SharedSettingsProblem(ini) + "  So the data path box is empty.  OK keeps the damaged file under another "
              "name, writes back into it what it lost as vld3d read it earlier, keeps what it still holds, and saves "
              "the data path typed here.");
    dialog.DataPathEdit->setText(QString::fromStdString(typed));
    dialog.OKButtonClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    std::string bytes;
    ASSERT_TRUE(platform::ReadWholeFile(ini, bytes));
    // The typed data path replaces the old one, DataBase is kept from what the file still holds,
    // and FormID is restored from the earlier read.
    EXPECT_EQ(bytes, "[Main]\r\nDataPath=" + typed + "\r\nDataBase=/practice/db/\r\nFormID=PD#3\r\n");
    ASSERT_TRUE(platform::ReadWholeFile(ini + ".unreadable", bytes));
    // The damaged file is kept under ".unreadable" exactly as it was cut.
    EXPECT_EQ(bytes, cut);
    RememberSharedSettingsRead({});
}
