#pragma once
// Shared by the bootstrap tests: folders on another file system, file modes,
// and running a program with an environment of the test's choosing.
#include <map>
#include <string>
#include <vector>

// A folder (from a short list of usual mount points) that lies on another
// file system than reference; empty when there is none.
std::string FolderOnOtherFileSystem(const std::string& reference);

// The permission bits of a path; -1 when it does not exist.
int ModeOf(const std::string& path);
bool Exists(const std::string& path);

struct ProgramResult {
    int exitCode = -1;        // -1 when the program did not end normally
    std::string errorOutput;  // what it wrote to standard error
};

// Runs argv (argv[0] searched on PATH) and waits for it. The environment is
// ours without TMPDIR, HOME, VLD_MESSAGEBOX_LOG and the display variables,
// plus the given ones.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment);
