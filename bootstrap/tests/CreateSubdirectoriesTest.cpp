/*
 * Checks that CreateSubdirectories makes every folder named in a manifest line except the final
 * file name, accepts either separator, and returns an errno value on failure.
 */
#include "CreateSubdirectories.h"

#include "WaypostTestSupport.h"

#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using waypost::CreateSubdirectories;

TEST(CreateSubdirectories, MakesEveryFolderBeforeTheFileName)
{
    struct Case {
        const char* relative;
        int result;
        std::vector<const char*> folders;    // made (relative to the base)
        std::vector<const char*> notFolders; // never made
    };
    // The cases run in order against one base folder, so a later case finds the folders an earlier
    // case made.
    const Case cases[] = {
        {"setup.sh", 0, {}, {"setup.sh"}},
        {"Data\\x64\\setup.msi", 0, {"Data", "Data/x64"}, {"Data/x64/setup.msi"}},
        {"Data\\x86\\setup.msi", 0, {"Data/x86"}, {}}, // Data exists already
        {"a\\\\b.txt", 0, {"a"}, {}},                 // an empty component is the folder itself
        {"Lib/x64/setup.so", 0, {"Lib", "Lib/x64"}, {"Lib/x64/setup.so"}}, // "/" separates too
        {"Mixed/slash\\c.txt", 0, {"Mixed", "Mixed/slash"}, {"Mixed/slash/c.txt"}},
        {"file.txt\\inner\\x", ENOTDIR, {}, {"file.txt/inner"}},
    };
    TempFolder base("/tmp", "waypost-subdirs-");
    // A plain file named like a folder component makes the last case fail with ENOTDIR.
    WriteWholeFile(base.Root() + "/file.txt", "in the way");
    for (const Case& c : cases) {
        EXPECT_EQ(CreateSubdirectories(base.Root(), c.relative), c.result) << c.relative;
        for (const char* folder : c.folders) {
            struct stat st;
            EXPECT_TRUE(::stat((base.Root() + "/" + folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                << c.relative << ": " << folder;
        }
        for (const char* absent : c.notFolders)
            EXPECT_FALSE(Exists(base.Root() + "/" + absent)) << c.relative << ": " << absent;
    }
    // A base folder that does not exist gives ENOENT.
    EXPECT_EQ(CreateSubdirectories(base.Root() + "/missing", "a\\b"), ENOENT);
}

TEST(CreateSubdirectories, FolderPathsPastTheLimitAreNameTooLong)
{
    TempFolder base("/tmp", "waypost-subdirs-");
    // The base path is padded to exactly 259 characters, so adding the "/" for any line takes it
    // past the limit.
    const std::string longBase = base.Root() + "/" + std::string(259 - base.Root().size() - 1, 'b');
    ASSERT_EQ(longBase.size(), 259u);
    EXPECT_EQ(CreateSubdirectories(longBase, "setup.sh"), ENAMETOOLONG); // base + "/" does not fit
    // A folder path of 257 characters still takes the "/" of its next level.
    const std::string component(257 - base.Root().size() - 1, 'c');
    EXPECT_EQ(CreateSubdirectories(base.Root(), component + "\\f"), 0);
    // Three more characters make the folder path 260 characters long, which is refused before
    // anything is made.
    EXPECT_EQ(CreateSubdirectories(base.Root(), component + "xxx\\f"), ENAMETOOLONG);
    EXPECT_FALSE(Exists(base.Root() + "/" + component + "xxx"));
}
