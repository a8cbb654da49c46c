/*
 * Tests the product identity descriptor, feature lookup from programs placed beside the test
 * binary, and the update-library path. Without the library, CheckForUpdates shows a warning box
 * and returns false. With the library, a separate probe process is run with HOME, a box log and a
 * trace file pointing into a temporary home. The trace must show the check and the system-messages
 * call receiving the descriptor's fields.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <cstddef>
#include <filesystem>
#include <string>

#include "Cx3dtavrimo.h"
#include "TestEnvironment.h"
#include "platform/PlatformInfo.h"

namespace fs = std::filesystem;

TEST(ProductTest, DescriptorCarriesTheProductIdentity)
{
    EXPECT_EQ(GetProductDisplayName(), "VLD Model Conversion Utility");

    struct ProductDescriptor* record = ProductDescriptor();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::u16string(record->productId), u"VLDConversionUtility");
    EXPECT_EQ(std::u16string(record->displayName), u"VLD Model Conversion Utility");
    const std::u16string revision = record->buildRevision;
    // The build revision is exactly 40 lowercase hexadecimal characters.
    EXPECT_EQ(revision.size(), 40u);
    EXPECT_EQ(revision.find_first_not_of(u"0123456789abcdef"), std::u16string::npos);
    EXPECT_EQ(record->flag, 1);
    EXPECT_EQ(record->updateCheckAllowed, 1);
    ASSERT_EQ(record->windowClassCount, 7);
    EXPECT_EQ(std::u16string(record->windowClasses[0]), u"TAPPCalyxa3D");
    EXPECT_EQ(std::u16string(record->windowClasses[3]), u"TAppCX");
    for (std::uint8_t b : record->reserved)
        ASSERT_EQ(b, 0);
    FreeProductDescriptor(&record);
    EXPECT_EQ(record, nullptr);
    FreeProductDescriptor(&record);
    FreeProductDescriptor(nullptr);
}

TEST(ProductTest, FeaturesFollowTheProgramsBesideThisOne)
{
    // Only indices 0 and 1 name a feature. Any other index, including negative ones, gives an
    // empty name.
    EXPECT_EQ(GetFeatureName(0), "FeatureCalyxa3D");
    EXPECT_EQ(GetFeatureName(1), "FeatureChartKeeper");
    EXPECT_EQ(GetFeatureName(2), "");
    EXPECT_EQ(GetFeatureName(-1), "");

    const std::string sibling = platform::ProgramDirectory() + "/vld3d";
    // This is a precondition: a stray vld3d beside the test binary would make the "nothing
    // installed" checks below fail.
    ASSERT_FALSE(fs::exists(sibling)) << "the test folder must not hold a program named vld3d";
    bool local = true;
    EXPECT_TRUE(GetRelatedProductCodes().empty());
    EXPECT_FALSE(IsFeatureInstalled(0, &local));

    // The script is made executable with owner_all. Its presence alone yields one related product
    // code and marks feature 0 as installed locally. Feature 1 then reports not installed and sets
    // the flag false.
    WriteWholeFile(sibling, "#!/bin/sh\n");
    fs::permissions(sibling, fs::perms::owner_all);
    EXPECT_EQ(GetRelatedProductCodes().size(), 1u);
    local = false;
    EXPECT_TRUE(IsFeatureInstalled(0, &local));
    EXPECT_TRUE(local);
    EXPECT_FALSE(IsFeatureInstalled(1, &local));
    EXPECT_FALSE(local);
    local = true;
    EXPECT_FALSE(IsFeatureInstalled(2, &local));
    EXPECT_TRUE(local) << "an unnamed feature leaves the flag alone";
    // The stub is removed so later tests see no sibling program.
    fs::remove(sibling);
}

TEST(ProductTest, WithoutTheUpdateLibraryUpdatesAreNotSupported)
{
    // This test needs the library to be absent, and the next test needs it present. A fixed
    // library path cannot give both in one process, so the latter runs in a separate probe
    // process.
    ASSERT_FALSE(fs::exists(UpdateLibraryPath()));
    testenv::PresenterScope scope;
    EXPECT_FALSE(CheckForUpdates());
    ASSERT_EQ(scope.presenter->boxes.size(), 1u);
    EXPECT_EQ(scope.presenter->boxes[0].text, "Feature not supported for the current product.");
    EXPECT_EQ(scope.presenter->boxes[0].icon, platform::MessageBoxIcon::Warning);
    EXPECT_EQ(scope.presenter->boxes[0].buttons, platform::MessageBoxButtons::OK);

    ShowSystemMessages(nullptr); // quietly nothing
    EXPECT_EQ(scope.presenter->boxes.size(), 1u);
}

TEST(ProductTest, UpdateLibraryBesideTheProgramIsCalledWithTheRecord)
{
    testenv::TempHome home;
    const std::string trace = home.Root() + "/trace.txt";
    const std::string log = home.Root() + "/boxes.log";
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.Root()));
    env.insert("VLD_MESSAGEBOX_LOG", QString::fromStdString(log));
    env.insert("VLD_TAVRIMO_TRACE", QString::fromStdString(trace));
    probe.setProcessEnvironment(env);
    probe.start(VLD_UPDATE_PROBE, QStringList{});
    // The probe gets up to 30 seconds. It must exit with 0 after printing only "started".
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(probe.readAllStandardOutput().toStdString(), "started\n");
    EXPECT_EQ(ReadWholeFile(trace),
              "TavrimoCheck owner=null kind=3 VLDConversionUtility VLD Model Conversion Utility allowed=1 classes=7 "
              "language=en-us mode=1\n"
              "DisplayMessageSystemMessages owner=null kind=3 VLDConversionUtility VLD Model Conversion Utility "
              "allowed=1 classes=7\n");
    // No box log file means no message box was shown while the library was present.
    EXPECT_FALSE(fs::exists(log)) << "no box when the library is there";
}
