#pragma once
// A forked copy of the test program that runs some work until the work says
// "stop here" (Stop()), where it waits to be killed with SIGKILL: the kill
// lands at a chosen moment, not at a random one.
#include <csignal>
#include <fstream>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class KilledChild {
public:
    // Starts the child running work and waits (up to waitMs) until it stops.
    // Stopped() is false when it ended or failed to stop in time.
    KilledChild(const std::function<void()>& work, int waitMs = 20000)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            stopFd() = fds[1];
            try {
                work();
            } catch (...) {
            }
            ::_exit(0); // never back into the test framework
        }
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        stopped_ = pid_ > 0 && ::poll(&p, 1, waitMs) == 1 && ::read(fds[0], &c, 1) == 1;
        ::close(fds[0]);
    }
    ~KilledChild() { Kill(); }
    KilledChild(const KilledChild&) = delete;
    KilledChild& operator=(const KilledChild&) = delete;

    bool Stopped() const { return stopped_; }
    pid_t Pid() const { return pid_; }

    void Kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

    // Called by the work inside the child: tells the test and waits to be killed.
    static void Stop()
    {
        const char c = 's';
        if (stopFd() >= 0)
            (void)!::write(stopFd(), &c, 1);
        for (;;)
            ::pause();
    }

private:
    static int& stopFd()
    {
        static int fd = -1;
        return fd;
    }
    pid_t pid_ = -1;
    bool stopped_ = false;
};

// True once the process has ended (a zombie waiting for its reaper counts).
inline bool ProcessGone(pid_t pid, int waitMs)
{
    for (int i = 0; i < waitMs / 10; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return true;
        const size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
            return true;
        ::usleep(10000);
    }
    return false;
}
