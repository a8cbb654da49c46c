#include "platform/tests/EventPump.h"
#include "platform/LocalWindow.h"
#include "platform/VclExceptions.h"

#include "QtTestApp.h"
#include "TestHome.h"

#include <QElapsedTimer>

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>

using namespace platform;

namespace {
// Runs the event loop until done() or the time is up.
template <typename Done>
bool PumpUntil(Done done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        testpump::PumpEvents();
    return done();
}
} // namespace

TEST(LocalWindow, FoundAndActivatedByClassName)
{
    TestHome home;
    TestApp();
    EXPECT_FALSE(FindWindowByClass("TAppCX"));
    std::atomic<int> activations{0};
    {
        LocalWindowServer server("TAppCX", [&] { ++activations; });
        EXPECT_THROW(LocalWindowServer second("TAppCX", [] {}), vcl::EOSError);
        std::atomic<bool> found{false}, activated{false}, finished{false};
        std::thread client([&] {
            found = FindWindowByClass("TAppCX");
            activated = ActivateWindowByClass("TAppCX");
            finished = true;
        });
        PumpUntil([&] { return finished && activations == 1; }, 5000);
        client.join();
        EXPECT_TRUE(found);
        EXPECT_TRUE(activated);
        EXPECT_EQ(activations, 1);
        EXPECT_FALSE(FindWindowByClass("TAPPCalyxa3D"));
        struct stat st {};
        ASSERT_EQ(::stat((home.Path("runtime") + "/windows").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // Gone with the server; a stale socket file does not count as a window.
    EXPECT_FALSE(FindWindowByClass("TAppCX"));
    LocalWindowServer again("TAppCX", [] {});
}

TEST(LocalWindow, PeersOfAnotherUserAreNotServed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    TestHome home;
    TestApp();
    std::atomic<int> activations{0};
    LocalWindowServer server("TAppCX", [&] { ++activations; });
    // Open the way for the other user, so only the peer check stands in between.
    const std::string path = LocalWindowSocketPath("TAppCX");
    ::chmod(home.Root().c_str(), 0755);
    ::chmod(home.Path("runtime").c_str(), 0755);
    ::chmod((home.Path("runtime") + "/windows").c_str(), 0755);
    ::chmod(path.c_str(), 0777);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            ::_exit(3);
        // A server that turns the peer away may close the connection before
        // the message is written: that too is not being served.
        if (::send(fd, "activate\n", 9, MSG_NOSIGNAL) != 9)
            ::_exit(0);
        char reply[8];
        ::_exit(::read(fd, reply, sizeof reply) > 0 ? 1 : 0);
    }
    int status = -1;
    PumpUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 5000);
    PumpUntil([] { return false; }, 200);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(activations, 0);
}
