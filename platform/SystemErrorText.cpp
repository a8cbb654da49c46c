/*
 * Builds error wording: PlainErrorReason turns an errno value into a lowercase reason (full disk
 * and exceeded quota both read as lack of space), and CannotCreateFileMessage puts a reason into a
 * sentence naming the path.
 */
#include "SystemErrorText.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace platform {

std::string PlainErrorReason(int errorNumber)
{
    if (errorNumber == ENOSPC || errorNumber == EDQUOT)
        return "there is not enough space on the disk";
    // 0 is treated as EIO, so a missing errno value still yields a reason.
    if (errorNumber == 0)
        errorNumber = EIO;
    std::string text = std::strerror(errorNumber);
    // "Permission denied" reads "permission denied" after a colon; an
    // abbreviation such as "I/O" keeps its capitals.
    if (text.size() >= 2 && std::isupper(static_cast<unsigned char>(text[0])) &&
        std::islower(static_cast<unsigned char>(text[1])))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace platform

namespace platform {

std::string CannotCreateFileMessage(const std::string& path, std::string reason)
{
    // Trailing newlines, spaces, periods and exclamation marks are stripped so that the message
    // ends with exactly one period: "disk full.\n" becomes "disk full.".
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ' || reason.back() == '.' ||
                               reason.back() == '!'))
        reason.pop_back();
    return "Cannot create file \"" + path + "\": " + reason + ".";
}

} // namespace platform
