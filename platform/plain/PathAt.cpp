/*
 * Turns a path of any length into a folder descriptor and a remaining name for the *at calls, and
 * wraps open, rename, lstat and unlink in it. Folders are opened a stretch at a time only when the
 * path reaches PATH_MAX.
 */
#include "platform/plain/PathAt.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace kvr::plain {

PathAt::PathAt(const char* path) : m_dir(AT_FDCWD)
{
    const std::size_t length = std::strlen(path);
    std::size_t from = 0;
    // A remaining length of PATH_MAX or more would be refused whole. For example, a 5000-byte path
    // whose last fitting slash is at 4000 opens those 4000 bytes as a folder and leaves 999 bytes
    // as rest().
    while (length - from >= PATH_MAX) {
        // The last '/' of the stretch that fits: the names before it are opened in one call.
        std::size_t cut = from + PATH_MAX - 1;
        while (cut > from && path[cut] != '/')
            --cut;
        if (cut <= from) {
            fail(ENAMETOOLONG);  // a name no file system holds
            return;
        }
        const std::string stretch(path + from, cut - from);
        const int next = ::openat(m_dir, stretch.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        // The next folder is opened relative to the current one before that one is closed, so only
        // one stays open after each step.
        closeDir();
        if (next < 0) {
            fail(errno);
            return;
        }
        m_dir = next;
        from = cut + 1;
    }
    m_rest = path + from;
}

// Keeps errno: the cause of a failure is told after the folders are closed.
void PathAt::closeDir()
{
    if (m_dir == AT_FDCWD)
        return;
    const int cause = errno;
    ::close(m_dir);
    errno = cause;
    m_dir = AT_FDCWD;
}

void PathAt::fail(int cause)
{
    closeDir();
    m_rest = nullptr;
    errno = cause;
}

int openAt(const std::string& path, int flags, unsigned mode)
{
    const PathAt at(path);
    if (!at)
        return -1;
    return ::openat(at.dir(), at.rest(), flags, static_cast<mode_t>(mode));
}

int renameAt(const std::string& from, const std::string& to)
{
    const PathAt source(from);
    if (!source)
        return -1;
    const PathAt target(to);
    if (!target)
        return -1;
    // Both PathAt objects live until this call, so a long source and a long target can each hold a
    // folder open at the same time.
    return ::renameat(source.dir(), source.rest(), target.dir(), target.rest());
}

int lstatAt(const std::string& path, struct stat* st)
{
    const PathAt at(path);
    if (!at)
        return -1;
    return ::fstatat(at.dir(), at.rest(), st, AT_SYMLINK_NOFOLLOW);
}

int unlinkAt(const std::string& path)
{
    const PathAt at(path);
    if (!at)
        return -1;
    return ::unlinkat(at.dir(), at.rest(), 0);
}

} // namespace kvr::plain
