/*
 * Checks the work directory type against a private TMPDIR that PrivateTemp sets for each test.
 * Each instance makes a new folder under the temporary path, named "KOBLEX-" plus a braced
 * upper-case GUID, with mode 0700 and a serial file "SN.txt" holding another GUID. The folder
 * goes, with whatever was written into it, when the object ends, or earlier when the fatal-error
 * cleanup runs. A temporary path that is a file or is missing makes construction throw
 * vcl::EOSError.
 */
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sys/stat.h>

#include "StoreTestSupport.h"
#include "patientstore/TempDirectory.h"
#include "platform/Guid.h"

namespace {
const std::regex kGuid("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
}

TEST(TempDirectory, IsAPrivateKoblexFolderWithASerialFile)
{
    PrivateTemp temp;
    EXPECT_EQ(GetTemporaryPath(), temp.Root() + "/");

    TempDirectory work;
    const std::string path = work.GetPath();
    ASSERT_EQ(path.rfind(temp.Root() + "/KOBLEX-", 0), 0u) << path;
    const std::string name = path.substr(temp.Root().size() + 1);
    // 45 characters are the 7 of "KOBLEX-" and the 38 of a braced GUID, which is why the GUID
    // match below starts at offset 7.
    EXPECT_EQ(name.size(), 45u);
    EXPECT_TRUE(std::regex_match(name.substr(7), kGuid)) << name;

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string serial = ReadTextFile(path + "/SN.txt");
    // 39 characters are a 38-character braced GUID and the newline; that GUID must differ from the
    // one in the folder's name.
    ASSERT_EQ(serial.size(), 39u);
    EXPECT_EQ(serial.back(), '\n');
    EXPECT_TRUE(std::regex_match(serial.substr(0, 38), kGuid));
    EXPECT_NE(serial.substr(0, 38), name.substr(7));
}

TEST(TempDirectory, EachIsNewAndDisappearsWithItsContents)
{
    PrivateTemp temp;
    std::string first, second;
    {
        TempDirectory a;
        TempDirectory b;
        first = a.GetPath();
        second = b.GetPath();
        EXPECT_NE(first, second);
        ::mkdir((first + "/sub").c_str(), 0700);
        WriteTextFile(first + "/sub/model.ply", "ply");
        WriteTextFile(first + "/Files.txt", "x");
    }
    EXPECT_FALSE(Exists(first));
    EXPECT_FALSE(Exists(second));
}

TEST(TempDirectory, IsRegisteredForTheFatalErrorPath)
{
    PrivateTemp temp;
    TempDirectory work;
    // The fatal path deletes every registered work directory before the process ends.
    platform::DeleteRegisteredWorkDirectories();
    EXPECT_FALSE(Exists(work.GetPath()));
}

TEST(TempDirectory, FailuresAreOSErrors)
{
    PrivateTemp temp;
    // The temporary "folder" is a file: the work directory cannot be made in it.
    WriteTextFile(temp.Path("file"), "");
    ::setenv("TMPDIR", temp.Path("file").c_str(), 1);
    EXPECT_EQ(ThrownText([] { TempDirectory work; }), "vcl:Failed to create temporary directory.");

    // No temporary folder at all.
    ::setenv("TMPDIR", temp.Path("missing").c_str(), 1);
    try {
        // For the missing folder only the exception type and a non-empty message are checked, not
        // the message's wording.
        TempDirectory work;
        ADD_FAILURE() << "made " << work.GetPath();
    } catch (const vcl::EOSError& e) {
        EXPECT_FALSE(e.Message().empty());
    }
}
