#include "platform/plain/FileLock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr::plain {

namespace {

// A lock file lies in a folder other users may write in too: one of theirs under its name, or a
// link there to a file of their choosing, would let them hold the lock forever or have this
// process open what they chose. So the name is never followed, the file is made for its owner
// alone, and one that is not a plain file of `owner` is refused (ELOOP for a link, EPERM for
// another's file).
int openLockFile(const std::string& lockPath, uid_t owner)
{
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    int cause = 0;
    if (::fstat(fd, &st) != 0)
        cause = errno;
    else if (!S_ISREG(st.st_mode))
        cause = EINVAL;
    else if (st.st_uid != owner)
        cause = EPERM;
    if (cause == 0)
        return fd;
    ::close(fd);
    errno = cause;
    return -1;
}

} // namespace

bool FileLock::take(int fd, bool wait)
{
    if (fd < 0) {
        m_errno = errno;
        return false;
    }
    int taken;
    do
        taken = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    while (taken != 0 && errno == EINTR);
    if (taken != 0) {
        m_errno = errno;
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_errno = 0;
    return true;
}

// A lock this object held goes before the next is opened: its own descriptor would else stand in
// the way of a lock on the same file.
bool FileLock::lock(const std::string& lockPath, uid_t owner)
{
    unlock();
    return take(openLockFile(lockPath, owner), true);
}

bool FileLock::tryLock(const std::string& lockPath, uid_t owner)
{
    unlock();
    return take(openLockFile(lockPath, owner), false);
}

bool FileLock::lock(const std::string& lockPath) { return lock(lockPath, ::geteuid()); }

bool FileLock::tryLock(const std::string& lockPath) { return tryLock(lockPath, ::geteuid()); }

bool FileLock::lockFolder(const std::string& folder)
{
    unlock();
    return take(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), true);
}

void FileLock::unlock()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace kvr::plain
