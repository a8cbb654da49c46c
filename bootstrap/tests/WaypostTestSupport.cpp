/*
 * Helpers for the bootstrap tests: finding a writable folder on a different device than a
 * reference path, reading permission bits or existence, and running a program under a controlled
 * environment. RunProgram captures the child's standard error in a temporary file, then reads it
 * back and removes it.
 */
#include "WaypostTestSupport.h"

#include "platform/tests/TestFiles.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Devices are compared by st_dev. The first candidate in list order that is a writable, searchable
// directory on another device wins. The result is empty when reference itself cannot be stat'ed.
std::string FolderOnOtherFileSystem(const std::string& reference)
{
    struct stat ref;
    if (::stat(reference.c_str(), &ref) != 0)
        return {};
    for (const char* candidate : {"/dev/shm", "/tmp", "/var/tmp", "/run/user"}) {
        struct stat st;
        if (::stat(candidate, &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev != ref.st_dev &&
            ::access(candidate, W_OK | X_OK) == 0)
            return candidate;
    }
    return {};
}

int ModeOf(const std::string& path)
{
    struct stat st;
    // The 07777 mask keeps the setuid, setgid and sticky bits along with rwx and drops the file
    // type. stat follows symlinks, while Exists uses lstat, so a dangling link exists but has mode
    // -1.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment)
{
    std::vector<std::string> envText;
    // An inherited entry is dropped when its name is in the fixed list or is overridden by
    // environment, so each overridden name appears only once.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "TMPDIR" || name == "HOME" || name == "VLD_MESSAGEBOX_LOG" || name == "DISPLAY" ||
            name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" || environment.count(name))
            continue;
        envText.push_back(entry);
    }
    for (const auto& [name, value] : environment)
        envText.push_back(name + "=" + value);
    // These are pointers into envText and args, which must stay alive until posix_spawnp returns.
    // args is a copy because argv is const and execve wants mutable char*.
    std::vector<char*> envp;
    for (std::string& entry : envText)
        envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args)
        argp.push_back(&a[0]);
    argp.push_back(nullptr);

    // mkstemp rewrites the XXXXXX in place, so errorPath holds the real file name afterwards.
    char errorPath[] = "/tmp/waypost-stderr-XXXXXX";
    const int errorFd = ::mkstemp(errorPath);
    ProgramResult result;
    // If no temporary file can be made, the program is not run and the result keeps exitCode -1
    // and an empty errorOutput.
    if (errorFd < 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard error is redirected to the file; standard input and output are inherited.
    posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
    pid_t pid = 0;
    const int spawnError = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(errorFd);
    if (spawnError == 0) {
        int status = 0;
        // A child killed by a signal, or a failed spawn, leaves exitCode at -1. The file is still
        // read, possibly empty, and removed.
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
    }
    result.errorOutput = ReadWholeFile(errorPath);
    ::unlink(errorPath);
    return result;
}
