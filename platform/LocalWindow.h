#pragma once
// Finding another running program's main window by its class name: the
// window listens on a local socket named after the class in a per-user
// folder of mode 0700 ("<runtime folder>/windows/<class>"); "found" means a
// connection succeeds. Only peers of our own user id are served.
#include <functional>
#include <memory>
#include <string>

namespace platform {

class LocalWindowServer {
public:
    // Starts listening for class name; onActivate runs (on the GUI thread)
    // for each "activate" message. Throws vcl::EOSError when it cannot listen.
    LocalWindowServer(const std::string& className, std::function<void()> onActivate);
    ~LocalWindowServer();
    LocalWindowServer(const LocalWindowServer&) = delete;
    LocalWindowServer& operator=(const LocalWindowServer&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The socket path for a class name.
std::string LocalWindowSocketPath(const std::string& className);
// True when a window of that class answers.
bool FindWindowByClass(const std::string& className, int timeoutMs = 1000);
// Asks that window to show, raise and activate itself; false when none answered.
bool ActivateWindowByClass(const std::string& className, int timeoutMs = 1000);

} // namespace platform
