/*
 * Checks the program's start in two parts: ParseStartupOptions turning argument lists into option
 * objects or exceptions, and what follows for a patient-directory start, OpenSessionDirectory and
 * RunConfigurationStep, against a temporary data path. Describe flattens each parse outcome into
 * one string so a table can hold the expected results as text. The session fixture points the data
 * path at an existing folder and marks it configured; each test changes one of these to reach its
 * case, answers dialogs through OnNextModal and reads message boxes from the presenter scope.
 */
#include <gtest/gtest.h>

#include <QDialog>

#include "App3dTestSupport.h"
#include "StartupOptions.h"
#include "platform/tests/TestHome.h"

namespace {

struct ParseCase {
    std::vector<std::string> args;
    std::string result; // "config", "dir:<directory>:<DX>", "archive:<path>" or "error:<message>"
};

// Tests the configuration option first, then the two concrete option types by dynamic_cast; any
// other type gives "unknown". A StartupOptionException becomes "error:" plus its text, so thrown
// and returned outcomes compare in one EXPECT_EQ.
std::string Describe(const std::vector<std::string>& args)
{
    try {
        auto option = ParseStartupOptions(args);
        if (option->IsConfiguration())
            return "config";
        if (auto* d = dynamic_cast<CX3D::OpenExistingPatientDirectoryOption*>(option.get()))
            return "dir:" + d->directory + ":" + (d->openedWithDX ? "DX" : "DY");
        if (auto* a = dynamic_cast<CX3D::OpenPatientArchiveOption*>(option.get()))
            return "archive:" + a->archivePath;
        return "unknown";
    } catch (const CX3D::StartupOptionException& e) {
        return std::string("error:") + e.what();
    }
}

TEST(ParseStartupOptions, CommandLineTable)
{
    const ParseCase cases[] = {
        {{}, "config"},
        {{"-CONFIG"}, "config"},
        {{"-CONFIG", "x", "y"}, "config"},
        {{"-DX", "/data/1234/DX"}, "dir:/data/1234/:DX"},
        {{"-DY", "/data/1234/DX"}, "dir:/data/1234/:DY"},
        {{"-DX", "/data/1234DX"}, "dir:/data/1234:DX"},
        {{"-DX", "DX"}, "error:No patient directory was provided."},
        {{"-DX", "D"}, "error:No patient directory was provided."},
        {{"-DX"}, "error:Invalid command line."},
        {{"-DX", "/a/DX", "/b/DX"}, "error:Invalid command line."},
        {{"-dx", "/data/1234/DX"}, "error:Invalid command line."},
        {{"-FX", "/a/p.vld"}, "archive:/a/p.vld"},
        {{"-FX", ""}, "error:No patient archive was provided."},
        {{"-FX"}, "error:Invalid command line."},
        {{"-FX", "/a.vld", "/b.vld"}, "error:Invalid command line."},
        {{"/data/1234"}, "error:Invalid command line."},
        {{"-config"}, "error:Invalid command line."},
    };
    for (const ParseCase& c : cases) {
        std::string line;
        // Each argument is bracketed so an empty one still shows in a failure message.
        for (const std::string& a : c.args)
            line += " [" + a + "]";
        EXPECT_EQ(Describe(c.args), c.result) << "arguments:" << line;
    }
}

class SessionDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app3dtest::EnsureApp();
        data = home.Root() + "/patients/";
        std::filesystem::create_directories(data);
        app3dtest::SetDataPath(data);
        app3dtest::SetDataPathConfigured(true);
    }
    std::string Open(const std::string& directory)
    {
        // true sets openedWithDX; the handle, if any, names the directory with a trailing "/"
        // whether or not the input had one.
        CX3D::OpenExistingPatientDirectoryOption option(directory, true);
        try {
            auto handle = OpenSessionDirectory(option);
            return handle ? "open:" + handle->DirectoryWithBackslash() : "none";
        } catch (const CX3D::StartupOptionException& e) {
            return std::string("error:") + e.what();
        }
    }
    TestHome home{TestHome::Folders::Settings};
    testenv::PresenterScope boxes;
    std::string data;
};

TEST_F(SessionDirectoryTest, OpensADirectoryWithAnIdAndRefusesOthers)
{
    app3dtest::MakeBarePatient(data + "1234", "1234");
    // "noid" and "emptyid" both have an empty ID, the second even after a first name is saved;
    // they, and a folder that does not exist, throw NoValidPatientIdMessage without any box.
    app3dtest::MakeBarePatient(data + "noid", "");
    app3dtest::MakeBarePatient(data + "emptyid", "");
    TPatientINI empty(data + "emptyid");
    empty.FirstName = "Nobody";
    empty.Save();

    EXPECT_EQ(Open(data + "1234"), "open:" + data + "1234/");
    EXPECT_EQ(Open(data + "1234/"), "open:" + data + "1234/");
    EXPECT_EQ(Open(data + "noid"), std::string("error:") + NoValidPatientIdMessage);
    EXPECT_EQ(Open(data + "emptyid"), std::string("error:") + NoValidPatientIdMessage);
    EXPECT_EQ(Open(data + "missing"), std::string("error:") + NoValidPatientIdMessage);
    EXPECT_TRUE(boxes.presenter->boxes.empty());
}

TEST_F(SessionDirectoryTest, AMissingDataFolderIsAskedForUntilTheDialogIsCancelled)
{
    app3dtest::MakeBarePatient(data + "1234", "1234");
    // A data path to a folder that is not there makes the open show the "specify a location" box
    // with no icon and then a dialog; rejecting it gives a null handle, read as "none".
    app3dtest::SetDataPath(home.Root() + "/gone/");
    app3dtest::OnNextModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    EXPECT_EQ(Open(data + "1234"), "none");
    ASSERT_FALSE(boxes.presenter->boxes.empty());
    EXPECT_EQ(boxes.presenter->boxes.front().text, "Please specify a location for models to be stored.");
    EXPECT_EQ(boxes.presenter->boxes.front().icon, platform::MessageBoxIcon::None);
}

TEST_F(SessionDirectoryTest, ConfigurationStepMakesTheTrimmedDataFolderAndGoesOnWhenConfigured)
{
    const std::string wanted = home.Root() + "/made here";
    // The blanks, trailing slash and tab around the path are trimmed before the folder is made;
    // false means the start goes on.
    app3dtest::SetDataPath("  " + wanted + "/ \t");
    CX3D::OpenExistingPatientDirectoryOption option(data + "1234", true);
    EXPECT_FALSE(RunConfigurationStep(option));
    EXPECT_TRUE(std::filesystem::is_directory(wanted));
    EXPECT_TRUE(boxes.presenter->boxes.empty());
}

TEST_F(SessionDirectoryTest, ConfigurationStepShowsTheOptionsWhileNotConfigured)
{
    app3dtest::SetDataPathConfigured(false);
    CX3D::OpenExistingPatientDirectoryOption option(data + "1234", true);
    app3dtest::OnNextModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    // While not configured the options dialog is shown: a reject returns true and ends the
    // program, an accept returns false.
    EXPECT_TRUE(RunConfigurationStep(option)); // cancelled: the program ends

    app3dtest::OnNextModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); });
    EXPECT_FALSE(RunConfigurationStep(option));

    // A configuration start returns true even when the data path is configured and the dialog
    // accepted.
    CX3D::ConfigurationOption configuration;
    app3dtest::SetDataPathConfigured(true);
    app3dtest::OnNextModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); });
    EXPECT_TRUE(RunConfigurationStep(configuration)); // a configuration start always ends
}

} // namespace
