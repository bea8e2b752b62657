#include "platform/plain/PartFile.h"

#include "platform/plain/PartLeftovers.h"
#include "platform/plain/PartName.h"
#include "platform/plain/PathAt.h"
#include "platform/plain/Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr::plain {

namespace {

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A file system that cannot flush a file of this kind (a pipe, some FUSE file systems) has
// nothing to lose by it.
bool notSyncable(int error) { return error == EINVAL || error == ENOTSUP; }

// The writer's lock on its temporary file, which tells every clean-up (of any user) that the file
// is being written (plain/PartLeftovers.h). A clean-up may have taken the new file's lock and
// removed it between its creation and this lock: the file then has no name any more.
bool lockedWhileNamed(int fd)
{
    int locked;
    do
        locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    struct stat st {};
    // A file system without locks (some network ones) keeps the file unlocked, as before.
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

} // namespace

int createPartFile(const std::string& target, std::string& temporary, unsigned mode)
{
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // Hidden, so that listings and masks of the folder pass over it while it grows.
    thread_local std::mt19937 random{std::random_device{}()};
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + '/' + partFileName(name, static_cast<std::uint32_t>(random()));
        fd = openAt(temporary, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
        if (fd >= 0 && !lockedWhileNamed(fd)) {
            // Another run's clean-up took it for a leftover in the instant before the lock.
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        temporary.clear();
    return fd;
}

int syncFolder(const std::string& folder)
{
    const int fd = openAt(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 || notSyncable(errno) ? 0 : errno;
    ::close(fd);
    return error;
}

int moveIntoPlace(const std::string& from, const std::string& to, PartFile::Step* step)
{
    const auto failed = [&](PartFile::Step at, int error) {
        *step = at;
        return error;
    };
    const int fd = openAt(from, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(PartFile::Step::Create, errno);
    if (::fsync(fd) != 0 && !notSyncable(errno)) {
        const int error = errno;
        ::close(fd);
        return failed(PartFile::Step::SyncFile, error);
    }
    if (::close(fd) != 0 && errno != EINTR)
        return failed(PartFile::Step::Close, errno);
    if (renameAt(from, to) != 0)
        return failed(PartFile::Step::Rename, errno);
    const std::string target = folderOf(to);
    const std::string source = folderOf(from);
    int error = syncFolder(target);
    if (error == 0 && source != target)
        error = syncFolder(source);
    if (error != 0)
        return failed(PartFile::Step::SyncFolder, error);
    *step = PartFile::Step::None;
    return 0;
}

PartFile::PartFile(std::string target, std::int64_t room) : m_target(std::move(target)), m_room(room) {}

PartFile::~PartFile() { cancel(); }

void PartFile::fail(Step step, int error)
{
    if (!m_failed) {
        m_step = step;
        m_errno = error;
        m_error = errnoText(error);
    }
    m_failed = true;
}

bool PartFile::open(unsigned mode)
{
    static std::atomic<std::uint64_t> opened{0};
    m_opened = ++opened;
    // What a killed writer of the same file left goes first: nothing else ever would remove it.
    removeLeftoverPartsOf(m_target);
    m_fd = createPartFile(m_target, m_temporary, mode);
    if (m_fd < 0) {
        fail(Step::Create, errno);
        return false;
    }
    return true;
}

bool PartFile::write(const void* data, std::size_t length)
{
    if (m_failed || m_fd < 0)
        return false;
    if (!reserve(m_position + std::int64_t(length)))
        return false;
    const auto* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(m_fd, p + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A file system that cuts a write short names no cause: it had no room.
            fail(Step::Write, n < 0 ? errno : ENOSPC);
            return false;
        }
        done += std::size_t(n);
    }
    moved(std::int64_t(length));
    return true;
}

bool PartFile::reserve(std::int64_t end)
{
    if (m_room >= 0 && std::max(m_end, end) > m_room)
        fail(Step::Write, ENOSPC);
    return !m_failed;
}

bool PartFile::seek(std::int64_t position)
{
    if (m_failed || m_fd < 0 || position < 0)
        return false;
    if (::lseek(m_fd, off_t(position), SEEK_SET) < 0) {
        fail(Step::Write, errno);
        return false;
    }
    m_position = position;
    return true;
}

bool PartFile::truncate(std::int64_t length)
{
    if (m_failed || m_fd < 0 || length < 0 || length > m_end)
        return false;
    if (::ftruncate(m_fd, off_t(length)) != 0) {
        fail(Step::Write, errno);
        return false;
    }
    m_end = length;
    m_writingBack = std::min(m_writingBack, m_end);
    return true;
}

void PartFile::moved(std::int64_t length)
{
    m_position += length;
    m_end = std::max(m_end, m_position);
    // A large file is handed to the disk while it is being written, so the flush before it is
    // kept waits for its last stretch only, not for all of it. Only a start: a failure there is
    // the flush's to report.
    constexpr std::int64_t kWriteBehind = 8 << 20;
    if (m_end - m_writingBack >= kWriteBehind) {
        ::sync_file_range(m_fd, off_t(m_writingBack), off_t(m_end - m_writingBack), SYNC_FILE_RANGE_WRITE);
        m_writingBack = m_end;
    }
}

bool PartFile::syncFile()
{
    if (::fsync(m_fd) != 0 && !notSyncable(errno)) {
        fail(Step::SyncFile, errno);
        return false;
    }
    return true;
}

bool PartFile::closeAndRename()
{
    // Held (and its lock with it) by a second descriptor until it has its name: another run's
    // clean-up removes the temporary files whose lock it can take, and this one must never be
    // seen unlocked under its temporary name. The close of the first still reports what the file
    // system kept back.
    const int hold = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (hold < 0)
        return renameAndClose();
    const int closed = ::close(m_fd);
    m_fd = hold;
    if (closed != 0 && errno != EINTR) {
        fail(Step::Close, errno);
        return false;
    }
    if (renameAt(m_temporary, m_target) != 0) {
        fail(Step::Rename, errno);
        return false;
    }
    m_temporary.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    return true;
}

// At the limit of open files no second descriptor can hold the lock: the file takes its name
// while the first one still holds it, and is closed then, its close still checked.
bool PartFile::renameAndClose()
{
    if (renameAt(m_temporary, m_target) != 0) {
        fail(Step::Rename, errno);
        return false;
    }
    m_temporary.clear();
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0 && errno != EINTR) {
        fail(Step::Close, errno);
        return false;
    }
    return true;
}

bool PartFile::commit()
{
    if (!usable())
        return false;
    if (m_failed || !syncFile() || !closeAndRename()) {
        cancel();
        return false;
    }
    if (const int error = syncFolder(folderOf(m_target))) {
        fail(Step::SyncFolder, error);
        return false;
    }
    m_committed = true;
    return true;
}

bool PartFile::setAttributes(std::uint32_t mode, std::int64_t modTime, bool* timeSet)
{
    *timeSet = false;
    if (!usable() || m_failed)
        return false;
    if (::fchmod(m_fd, static_cast<mode_t>(mode)) != 0) {
        fail(Step::Write, errno);
        return false;
    }
    if (modTime != 0) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(modTime);
        times[1].tv_nsec = 0;
        *timeSet = ::futimens(m_fd, times) == 0;
    }
    return true;
}

bool PartFile::commit(std::uint32_t mode, std::int64_t modTime, bool* timeSet)
{
    *timeSet = false;
    if (!usable())
        return false;
    setAttributes(mode, modTime, timeSet);
    return commit();
}

void PartFile::commitAll(const std::vector<PartFile*>& files)
{
    std::vector<PartFile*> live;
    for (PartFile* file : files) {
        if (!file->usable())
            continue;
        if (file->m_failed)
            file->cancel();
        else
            live.push_back(file);
    }
    if (live.empty())
        return;
    // One flush of the file system writes every file's blocks at once. It reports a write-back
    // error of the file system since the descriptor it is given was opened (Linux 5.8 on): given
    // the file opened first, any error of the batch's files. Only then does each file's own
    // flush (which waits for the disk's cache every time) run, to tell which file it was.
    const auto first = std::min_element(live.begin(), live.end(),
                                        [](const PartFile* a, const PartFile* b) { return a->m_opened < b->m_opened; });
    const bool flushed = live.size() > 1 && ::syncfs((*first)->m_fd) == 0;
    std::map<std::string, std::vector<PartFile*>> byFolder;
    for (PartFile* file : live) {
        if ((!flushed && !file->syncFile()) || !file->closeAndRename())
            file->cancel();
        else
            byFolder[folderOf(file->m_target)].push_back(file);
    }
    if (byFolder.empty())
        return;
    // The renames likewise: one flush of the file system, each folder's own only when it failed.
    bool renamesFlushed = false;
    if (flushed) {
        const int any = openAt(byFolder.begin()->first, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        renamesFlushed = any >= 0 && ::syncfs(any) == 0;
        if (any >= 0)
            ::close(any);
    }
    for (const auto& [folder, kept] : byFolder) {
        const int error = renamesFlushed ? 0 : syncFolder(folder);
        for (PartFile* file : kept) {
            if (error)
                file->fail(Step::SyncFolder, error);
            else
                file->m_committed = true;
        }
    }
}

std::size_t PartFile::openFilesAllowed()
{
    struct rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return 32;
    const std::size_t limit = files.rlim_cur == RLIM_INFINITY ? std::size_t(1) << 20 : std::size_t(files.rlim_cur);
    // A new descriptor takes the lowest free number below the limit: those open below it count.
    std::size_t open = 0;
    if (DIR* listing = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(listing);
        while (const dirent* e = ::readdir(listing)) {
            char* end = nullptr;
            const unsigned long fd = std::strtoul(e->d_name, &end, 10);
            if (end != e->d_name && *end == '\0' && int(fd) != own && fd < limit)
                ++open;
        }
        ::closedir(listing);
    } else {
        open = std::min<std::size_t>(limit, 64);  // no /proc: a guess at what a program holds
    }
    return std::max<std::size_t>(1, (limit - std::min(open, limit)) / 2);
}

std::size_t PartFile::batchLimit() { return std::min<std::size_t>(openFilesAllowed(), 4096); }

void PartFile::cancel()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty())
        unlinkAt(m_temporary);
    m_temporary.clear();
}

} // namespace kvr::plain
