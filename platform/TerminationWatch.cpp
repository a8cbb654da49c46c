#include "TerminationWatch.h"

#include "LogFile.h"
#include "WorkDirectories.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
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

// Waits for the first signal, then gives the program its grace time.
void Watch(int graceSeconds, std::string logPath)
{
    char byte;
    while (::read(g_wake[0], &byte, 1) < 0 && errno == EINTR) {
    }
    std::this_thread::sleep_for(std::chrono::seconds(graceSeconds));
    if (!logPath.empty())
        AppendLogLine(logPath, "The session ended while the program was busy; it was ended " +
                                   std::to_string(graceSeconds) + " seconds later without closing its window.");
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
