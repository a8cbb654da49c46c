/*
 * Checks that TemporaryPath follows TMPDIR only when it is set and absolute, always ends with a
 * single "/", and that ProgramFilePath returns the path of the running test program.
 */
#include "SystemPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

TEST(SystemPaths, TemporaryPathFollowsAnAbsoluteTmpdir)
{
    const char* old = std::getenv("TMPDIR");
    // The caller's TMPDIR is saved and restored after the cases, so later tests see the
    // environment unchanged.
    const std::string saved = old ? old : "";
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "/tmp/"}, {"", "/tmp/"}, {"relative/tmp", "/tmp/"}, {"/var/x", "/var/x/"},
        {"/var/x/", "/var/x/"}, {"/", "/"},
    };
    for (const auto& [tmpdir, expected] : cases) {
        if (tmpdir)
            ::setenv("TMPDIR", tmpdir, 1);
        else
            ::unsetenv("TMPDIR");
        EXPECT_EQ(waypost::TemporaryPath(), expected) << (tmpdir ? tmpdir : "(unset)");
    }
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");

    std::string path;
    int error = 0;
    ASSERT_TRUE(waypost::ProgramFilePath(path, error));
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "vld_bootstrap_tests");
}
