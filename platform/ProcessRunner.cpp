#include "ProcessRunner.h"

#include "VclExceptions.h"

namespace platform {

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>&, const ProcessOptions&,
                         const ProcessPoll&)
{
    throw vcl::EOSError("Cannot run program \"" + program + "\": not available yet.");
}

void StartDetached(const std::string& program, const std::vector<std::string>&, const std::string&)
{
    throw vcl::EOSError("Cannot run program \"" + program + "\": not available yet.");
}

bool OpenDocument(const std::string&) { return false; }
std::string FindProgram(const std::string&) { return {}; }

} // namespace platform
