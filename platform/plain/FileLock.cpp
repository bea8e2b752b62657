#include "platform/plain/FileLock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kvr::plain {

namespace {

// Every user's programs may share the files it guards: a lock file is writable by whoever may
// write beside it (the umask permitting).
int openLockFile(const std::string& lockPath) { return ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666); }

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
bool FileLock::lock(const std::string& lockPath)
{
    unlock();
    return take(openLockFile(lockPath), true);
}

bool FileLock::tryLock(const std::string& lockPath)
{
    unlock();
    return take(openLockFile(lockPath), false);
}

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
