#pragma once
// Kill-point tables for commands that change patient folders: the command
// runs in a child process that kills itself (SIGKILL) after its N-th file
// operation (VLD_JOURNAL_KILL_AFTER), for N = 1, 2, ... until it runs
// through; after each kill the next opener's recovery must leave the old or
// the new state byte for byte, and nothing else.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/tests/TestFiles.h"

// Every entry under root (hidden ones included) by relative path, with its
// bytes ("<dir>" for a folder).
inline std::map<std::string, std::string> TreeSnapshot(const std::string& root)
{
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string relative = std::filesystem::relative(it->path(), root).string();
        entries[relative] = it->is_directory() ? "<dir>" : ReadWholeFile(it->path().string());
    }
    return entries;
}

// Runs work in a child process killed after its killAt-th file operation
// (0: never). True when the child was killed; false when it ran through.
inline bool RunKilledAt(int killAt, const std::function<void()>& work)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (killAt > 0)
            ::setenv("VLD_JOURNAL_KILL_AFTER", std::to_string(killAt).c_str(), 1);
        else
            ::unsetenv("VLD_JOURNAL_KILL_AFTER");
        int code = 0;
        try {
            work();
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the command failed in the child";
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

inline void EmptyFolder(const std::string& root)
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root, ec))
        std::filesystem::remove_all(e.path(), ec);
}

struct KillPointCounts {
    int points = 0; // kills made
    int old = 0;    // recoveries that gave the old state
    int fresh = 0;  // recoveries that gave the new state
};

// setup makes the old state inside root (emptied first); work is the
// command; recover is what the next opener does. With recoveryKills, each
// recovery is itself killed at each of its file operations once before the
// final one.
inline KillPointCounts ExpectWholeAfterEveryKill(const std::string& root, const std::function<void()>& setup,
                                                 const std::function<void()>& work,
                                                 const std::function<void()>& recover, bool recoveryKills = false)
{
    KillPointCounts counts;
    EmptyFolder(root);
    setup();
    const auto before = TreeSnapshot(root);
    EXPECT_FALSE(RunKilledAt(0, work));
    const auto after = TreeSnapshot(root);
    EXPECT_NE(before, after) << "the command changed nothing";
    for (int n = 1; n < 200; ++n) {
        for (int m = 0; m < (recoveryKills ? 50 : 1); ++m) {
            EmptyFolder(root);
            setup();
            if (!RunKilledAt(n, work))
                return counts;
            if (m > 0 && !RunKilledAt(m, recover))
                break; // the recovery has fewer steps
            recover();
            const auto now = TreeSnapshot(root);
            ++counts.points;
            if (now == before) {
                ++counts.old;
            } else if (now == after) {
                ++counts.fresh;
            } else {
                ADD_FAILURE() << "killed after file operation " << n
                              << (m > 0 ? " and its recovery after " + std::to_string(m) : std::string())
                              << ": neither the old nor the new state";
                for (const auto& [name, bytes] : now)
                    if (!before.count(name) && !after.count(name))
                        ADD_FAILURE() << "  left behind: " << name;
                return counts;
            }
        }
    }
    ADD_FAILURE() << "the command never ran through";
    return counts;
}
