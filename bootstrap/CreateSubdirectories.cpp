/*
 * Works through the relative path one component per recursive call, making each folder under the
 * growing base and stopping at the final component. For base "/w" and "a\b/c.txt" it makes /w/a,
 * then /w/a/b, and then "c.txt" has no separator, so it returns 0.
 */
#include "CreateSubdirectories.h"

#include "BoundedPath.h"

#include <cerrno>
#include <sys/stat.h>

namespace waypost {

int CreateSubdirectories(const std::string& base, const std::string& relative)
{
    BoundedPath name;
    if (!name.Copy(base) || !name.Append("/"))
        return ENAMETOOLONG;
    // A manifest may be written with either separator.
    const std::string::size_type separator = relative.find_first_of("\\/");
    if (separator == std::string::npos)
        return 0;
    if (!name.Append(relative.substr(0, separator)))
        return ENAMETOOLONG;
    if (::mkdir(name.CStr(), 0777) != 0 && errno != EEXIST)
        return errno;
    return CreateSubdirectories(name.Text(), relative.substr(separator + 1));
}

} // namespace waypost
