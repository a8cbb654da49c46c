#pragma once
// What a test that waited in vain tells about the moment it gave up, and how
// it closes what it started: the windows the X server shows (whose, where,
// which one is in front) and the processes this one started, with theirs.
// Plain POSIX, no Qt: the test programs' watchdog thread uses it too, while
// the test's own thread is stuck.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testwatch {

inline long long NowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// What a program (found on PATH, run without a shell) writes to its standard
// output, given at most limitMs; a program still running then is killed.
inline std::string Output(const std::vector<std::string>& command, int limitMs = 5000)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    if (spawned != 0) {
        ::close(fds[0]);
        return out;
    }
    const long long deadline = NowMs() + limitMs;
    for (;;) {
        const long long left = deadline - NowMs();
        if (left <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    ::kill(pid, SIGKILL); // gone already, or given up on
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return out;
}

inline std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

inline std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The windows the X server shows now, one a line: X id, the process that
// made it, its title, where it is ("WxH+X+Y" of its own area), and "active"
// for the one the window manager has in front with the keyboard focus.
inline std::string WindowList()
{
    if (!std::getenv("DISPLAY"))
        return "(no X display)\n";
    const std::vector<std::string> windows =
        Words(Output({"xdotool", "search", "--onlyvisible", "--name", "--class", "."}, 10000));
    const std::string active = Trimmed(Output({"xdotool", "getactivewindow"}));
    std::string list;
    size_t shown = 0;
    for (const std::string& window : windows) {
        if (++shown > 40) {
            list += "  ... and " + std::to_string(windows.size() - 40) + " more\n";
            break;
        }
        int x = 0, y = 0, width = 0, height = 0;
        std::istringstream in(Output({"xdotool", "getwindowgeometry", "--shell", window}));
        for (std::string line; std::getline(in, line);) {
            const size_t equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            const std::string key = line.substr(0, equals);
            const int value = std::atoi(line.c_str() + equals + 1);
            if (key == "X")
                x = value;
            else if (key == "Y")
                y = value;
            else if (key == "WIDTH")
                width = value;
            else if (key == "HEIGHT")
                height = value;
        }
        std::ostringstream text;
        const std::string pid = Trimmed(Output({"xdotool", "getwindowpid", window}));
        text << "  window " << window << " pid " << (pid.empty() ? "?" : pid) << " \""
             << Trimmed(Output({"xdotool", "getwindowname", window})) << "\" " << width << "x" << height << "+" << x
             << "+" << y;
        if (!active.empty() && active == window)
            text << " active";
        list += text.str() + "\n";
    }
    return list.empty() ? "  (none shown)\n" : list;
}

// The parent of a process, from /proc; 0 when it is gone.
inline pid_t ParentOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    return pid_t(parent);
}

// The processes that pid started, and the ones they started, and so on.
inline std::vector<pid_t> Descendants(pid_t pid)
{
    std::vector<std::pair<pid_t, pid_t>> all; // pid, parent
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long number = std::strtol(entry->d_name, &end, 10);
            if (number > 0 && end && *end == '\0')
                all.emplace_back(pid_t(number), ParentOf(pid_t(number)));
        }
        ::closedir(proc);
    }
    std::vector<pid_t> found;
    std::vector<pid_t> parents{pid};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const auto& [child, itsParent] : all)
            if (itsParent == parent && std::find(found.begin(), found.end(), child) == found.end()) {
                found.push_back(child);
                parents.push_back(child);
            }
    }
    return found;
}

// The processes' command lines, one a line.
inline std::string Describe(const std::vector<pid_t>& pids)
{
    std::string text;
    for (const pid_t pid : pids) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
        std::string command((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::replace(command.begin(), command.end(), '\0', ' ');
        text += "  pid " + std::to_string(pid) + ": " + Trimmed(command) + "\n";
    }
    return text;
}

// Kills the process and every process it started (found before any is
// killed, as an orphan's parent changes). Only processes of the test's own
// making are given: the test program's children and theirs.
inline void KillTree(pid_t pid)
{
    if (pid <= 0)
        return;
    std::vector<pid_t> tree = Descendants(pid);
    tree.insert(tree.begin(), pid);
    for (const pid_t each : tree)
        ::kill(each, SIGKILL);
}

// Files that tell what a test's programs did (a message-box log, a page
// log), kept while a test runs, for a report on a test that waited in vain.
struct NotedFiles {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> files; // label, path
};
inline NotedFiles& Noted()
{
    static NotedFiles noted;
    return noted;
}

class NoteFile {
public:
    NoteFile(std::string label, std::string path) : entry_(std::move(label), std::move(path))
    {
        std::lock_guard<std::mutex> lock(Noted().mutex);
        Noted().files.push_back(entry_);
    }
    ~NoteFile()
    {
        std::lock_guard<std::mutex> lock(Noted().mutex);
        auto& files = Noted().files;
        const auto at = std::find(files.begin(), files.end(), entry_);
        if (at != files.end())
            files.erase(at);
    }
    NoteFile(const NoteFile&) = delete;
    NoteFile& operator=(const NoteFile&) = delete;

private:
    std::pair<std::string, std::string> entry_;
};

// The noted files' last lines (a few thousand characters each).
inline std::string NotedFileContents()
{
    std::vector<std::pair<std::string, std::string>> files;
    {
        std::lock_guard<std::mutex> lock(Noted().mutex);
        files = Noted().files;
    }
    std::string text;
    for (const auto& [label, path] : files) {
        std::ifstream in(path, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content.size() > 4000)
            content = "..." + content.substr(content.size() - 4000);
        text += "  " + label + " (" + path + "):" + (content.empty() ? " empty or missing\n" : "\n" + content);
        if (!text.empty() && text.back() != '\n')
            text += "\n";
    }
    return text;
}

// What the screen and the noted files show now, for a failure's message.
inline std::string WhatWasSeen()
{
    std::string text = "windows on the display:\n" + WindowList();
    const std::string files = NotedFileContents();
    if (!files.empty())
        text += files;
    return text;
}

} // namespace testwatch
