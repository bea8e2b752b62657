#pragma once
// An exclusive lock between processes (flock), for the work that must not run twice at once on
// the same files: the changes of the files of a folder that are replaced whole (the settings
// files every program shares, the log), a run's work archive. The lock goes with its descriptor,
// so a killed holder never leaves it taken. A lock on a folder outlives the replacement of the
// files in it, which a lock on such a file would not; a lock file (an empty file that stays, used
// again by the next taker) serves for one name among many in a folder. Plain C++: the
// stand-alone programs may take it too.
//
// Errors: a lock that cannot be opened (a read-only folder for a new lock file, a file system
// without locks) is not held, with the errno; the caller decides whether to go on without it.
// A lock file is the taker's own: it is made readable and writable by its owner only, a link in
// its place is never followed (ELOOP) and a file of another user there is not taken (EPERM), so
// that nobody else can hold the lock or point it elsewhere. A folder's lock takes no such
// check: a folder every user's programs share (the settings of a program folder) is locked by
// each of them, and the lock grants nothing but the turn of a save among cooperating programs.

#include <string>

#include <sys/types.h>

namespace kvr::plain {

class FileLock {
public:
    FileLock() = default;
    ~FileLock() { unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits until the lock on the lock file `lockPath` (made when missing) is this process's;
    // false, with error(), when it cannot be taken.
    // `owner`: the user the lock file must belong to, this process's effective user unless a
    // test says another.
    bool lock(const std::string& lockPath);
    bool lock(const std::string& lockPath, uid_t owner);
    // Takes it only when nobody holds it: false when another does (error() EWOULDBLOCK) or it
    // cannot be taken.
    bool tryLock(const std::string& lockPath);
    bool tryLock(const std::string& lockPath, uid_t owner);
    // Waits until the lock on the folder itself is this process's.
    bool lockFolder(const std::string& folder);
    void unlock();
    bool held() const { return m_fd >= 0; }
    int error() const { return m_errno; }

private:
    bool take(int fd, bool wait);

    int m_fd = -1;
    int m_errno = 0;
};

} // namespace kvr::plain
