#include "VclExceptions.h"

#include <cerrno>
#include <cstring>

namespace vcl {

EOSError LastOSError()
{
    const int code = errno;
    return EOSError("System Error.  Code: " + std::to_string(code) + ".\n" + std::strerror(code),
                    static_cast<unsigned>(code));
}

} // namespace vcl
