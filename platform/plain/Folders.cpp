/*
 * Tells whether a path is a folder, and makes a folder after its missing parents, an existing
 * folder counting as made.
 */
#include "platform/plain/Folders.h"

#include <cerrno>

#include <sys/stat.h>

namespace kvr::plain {

bool isFolder(const std::string& native)
{
    struct stat st {};
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeFolders(const std::string& native)
{
    if (native.empty() || isFolder(native))
        return true;
    const std::size_t slash = native.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(native.substr(0, slash)))
        return false;
    if (::mkdir(native.c_str(), 0777) == 0)
        return true;
    // A folder made meanwhile by another process counts as made; otherwise mkdir's errno is
    // restored for the caller.
    const int error = errno;
    if (isFolder(native))
        return true;
    errno = error;
    return false;
}

} // namespace kvr::plain
