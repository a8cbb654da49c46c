/*
 * Runs the VLD_FATAL_PROBE program on a work folder, with HOME pointed at a temporary home and
 * message boxes logged to a file. It checks that an access violation inside the probe shows
 * exactly one error box, removes the work folder with its contents, and still ends normally with
 * exit code 0.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <filesystem>

#include "TestEnvironment.h"
#include "platform/MessageBox.h"

namespace fs = std::filesystem;

TEST(FatalErrorTest, OperatingSystemFaultShowsTheBoxCleansUpAndEndsWithZero)
{
    testenv::TempHome home;
    const std::string work = home.Root() + "/KOBLEX-{6A3F0C52-1D7B-4E8A-9C21-5F0B7D3E2A14}";
    // The nested file means the folder can only go if removal works through subfolders.
    fs::create_directories(work + "/inner");
    WriteWholeFile(work + "/inner/model.ply", "ply\n");
    const std::string log = home.Root() + "/boxes.log";

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.Root()));
    env.insert("VLD_MESSAGEBOX_LOG", QString::fromStdString(log));
    probe.setProcessEnvironment(env);
    probe.start(VLD_FATAL_PROBE, QStringList{QString::fromStdString(work)});
    // Waits up to 30 seconds; a probe that hangs fails the test here.
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(probe.readAllStandardOutput().toStdString(), "") << "the action must not return";

    EXPECT_EQ(ReadWholeFile(log),
              platform::FormatMessageBoxLogRecord(
                  "VLD Model Conversion Utility", platform::MessageBoxIcon::Error, platform::MessageBoxButtons::OK,
                  "Access violation at address 00000000.  Read of address 00000000.") +
                  "\n");
    EXPECT_FALSE(fs::exists(work));
}
