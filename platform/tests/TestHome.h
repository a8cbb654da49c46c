#pragma once
// Points HOME and XDG_* at a fresh temporary folder for one test, so that
// nothing a test writes reaches the real user's folders.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TempFolder.h"
#include "platform/VclExceptions.h"

class TestHome {
public:
    // Runtime: a private XDG_RUNTIME_DIR is made and set, data and config are
    // left to the code under test. Settings: data and config are made at once
    // and XDG_RUNTIME_DIR is left as it is.
    enum class Folders { Runtime, Settings };

    explicit TestHome(Folders folders = Folders::Runtime) : folder_("/tmp", "vld-platform-test-")
    {
        Save("HOME", Root());
        Save("XDG_DATA_HOME", Root() + "/data");
        Save("XDG_CONFIG_HOME", Root() + "/config");
        Save("XDG_STATE_HOME", Root() + "/state");
        if (folders == Folders::Settings) {
            ::mkdir((Root() + "/data").c_str(), 0777);
            ::mkdir((Root() + "/config").c_str(), 0777);
            return;
        }
        ::mkdir((Root() + "/runtime").c_str(), 0700);
        Save("XDG_RUNTIME_DIR", Root() + "/runtime");
    }
    ~TestHome()
    {
        for (int i = count_ - 1; i >= 0; --i) {
            if (had_[i])
                ::setenv(names_[i], old_[i].c_str(), 1);
            else
                ::unsetenv(names_[i]);
        }
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    const std::string& Root() const { return folder_.Root(); }
    std::string Path(const std::string& name) const { return Root() + "/" + name; }

private:
    void Save(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        names_[count_] = name;
        had_[count_] = old != nullptr;
        old_[count_] = old ? old : "";
        ++count_;
        ::setenv(name, value.c_str(), 1);
    }

    TempFolder folder_;
    const char* names_[8] = {};
    bool had_[8] = {};
    std::string old_[8];
    int count_ = 0;
};

// Runs body(0) ... body(count - 1) at once, each in a child process of its
// own; true when every child ran to its end without an exception. A child's
// exception is said on standard error.
inline bool RunInChildProcesses(int count, const std::function<void(int)>& body)
{
    std::vector<pid_t> children;
    for (int c = 0; c < count; ++c) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                body(c);
            } catch (const vcl::Exception& e) {
                std::fprintf(stderr, "child %d: %s\n", c, e.Message().c_str());
                ::_exit(1);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "child %d: %s\n", c, e.what());
                ::_exit(1);
            } catch (...) {
                std::fprintf(stderr, "child %d: an exception\n", c);
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    bool allEnded = true;
    for (const pid_t pid : children) {
        int status = 0;
        allEnded = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && allEnded;
    }
    return allEnded;
}
