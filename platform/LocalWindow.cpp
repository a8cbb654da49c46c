#include "LocalWindow.h"

#include "SpecialFolders.h"
#include "VclExceptions.h"

namespace platform {

struct LocalWindowServer::Impl {};

LocalWindowServer::LocalWindowServer(const std::string&, std::function<void()>) : impl_(new Impl) {}
LocalWindowServer::~LocalWindowServer() = default;

std::string LocalWindowSocketPath(const std::string& className)
{
    return RuntimeDirectory() + "/windows/" + className;
}

bool FindWindowByClass(const std::string&, int) { return false; }
bool ActivateWindowByClass(const std::string&, int) { return false; }

} // namespace platform
