/*
 * ArchitectureOfMachine compares the whole uname machine string exactly, so a name such as "i786"
 * or "armv7l" gives Unknown. NativeMachine supplies that string and reports errno when uname
 * fails.
 */
#include "Processor.h"

#include <cerrno>
#include <sys/utsname.h>

namespace waypost {

ProcessorArchitecture ArchitectureOfMachine(const std::string& machine)
{
    if (machine == "x86_64")
        return ProcessorArchitecture::X64;
    if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686")
        return ProcessorArchitecture::X86;
    if (machine == "ia64")
        return ProcessorArchitecture::Itanium;
    return ProcessorArchitecture::Unknown;
}

bool NativeMachine(std::string& machine, int& error)
{
    struct utsname name;
    if (::uname(&name) != 0) {
        error = errno;
        return false;
    }
    machine = name.machine;
    return true;
}

} // namespace waypost
