/*
 * Both methods check the length before changing text_, so a refused call leaves the path as it
 * was. Append's check subtracts from kMaxLength, and that cannot wrap.
 */
#include "BoundedPath.h"

namespace waypost {

bool BoundedPath::Copy(const std::string& text)
{
    if (text.size() > kMaxLength)
        return false;
    text_ = text;
    return true;
}

bool BoundedPath::Append(const std::string& text)
{
    if (text.size() > kMaxLength - text_.size())
        return false;
    text_ += text;
    return true;
}

} // namespace waypost
