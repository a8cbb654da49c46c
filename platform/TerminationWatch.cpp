#include "TerminationWatch.h"

#include "FileNames.h"
#include "WorkDirectories.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

void (*g_request)() = nullptr;
int g_wake[2] = {-1, -1}; // written by the handler, read by the watch

extern "C" void OnTerminationSignal(int)
{
    const int saved = errno;
    if (g_request)
        g_request();
    const char byte = 1;
    // Async-signal-safe; a full pipe means the watch was woken already.
    [[maybe_unused]] const ssize_t written = ::write(g_wake[1], &byte, 1);
    errno = saved;
}

void AppendLine(const std::string& path, const std::string& line)
{
    const auto open = [&] { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600); };
    int fd = open();
    if (fd < 0) {
        // The log's folder is made with its first line.
        std::error_code ignored;
        std::filesystem::create_directories(FolderOf(path), ignored);
        fd = open();
    }
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

std::string Now()
{
    const std::time_t t = std::time(nullptr);
    std::tm local {};
    char text[32] = {};
    if (::localtime_r(&t, &local))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Waits for the first signal, then gives the program its grace time.
void Watch(int graceSeconds, std::string logPath)
{
    char byte;
    while (::read(g_wake[0], &byte, 1) < 0 && errno == EINTR) {
    }
    std::this_thread::sleep_for(std::chrono::seconds(graceSeconds));
    if (!logPath.empty())
        AppendLine(logPath, Now() + " The session ended while the program was busy; it was ended " +
                                std::to_string(graceSeconds) + " seconds later without closing its window.\n");
    DeleteRegisteredWorkDirectories();
    ::_exit(0);
}

} // namespace

void InstallTerminationWatch(void (*request)(), int graceSeconds, const std::string& logPath)
{
    g_request = request;
    if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        // Only the write end may never block (in the handler).
        ::fcntl(g_wake[0], F_SETFL, ::fcntl(g_wake[0], F_GETFL) & ~O_NONBLOCK);
        std::thread(Watch, graceSeconds, logPath).detach();
    }
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

} // namespace platform
