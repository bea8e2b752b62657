#include "platform/plain/PartFile.h"

#include "platform/plain/PartName.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr::plain {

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
        fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        temporary.clear();
    return fd;
}

PartFile::PartFile(std::string target, std::int64_t room) : m_target(std::move(target)), m_room(room) {}

PartFile::~PartFile() { cancel(); }

void PartFile::fail(int error)
{
    if (!m_failed)
        m_error = std::strerror(error);
    m_failed = true;
}

bool PartFile::open(unsigned mode)
{
    m_fd = createPartFile(m_target, m_temporary, mode);
    if (m_fd < 0) {
        fail(errno);
        return false;
    }
    return true;
}

bool PartFile::write(const void* data, std::size_t length)
{
    if (m_failed || m_fd < 0)
        return false;
    if (m_room >= 0 && m_written + std::int64_t(length) > m_room) {
        fail(ENOSPC);
        return false;
    }
    const auto* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(m_fd, p + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += std::size_t(n);
    }
    m_written += std::int64_t(length);
    return true;
}

bool PartFile::rename()
{
    // Renamed while still open: another run's clean-up removes temporary files no process holds,
    // and this one must never be seen unheld under its temporary name.
    if (!m_failed && std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        fail(errno);
    if (m_failed) {
        cancel();
        return false;
    }
    m_temporary.clear();
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!closed)
        fail(errno);
    return closed;
}

bool PartFile::commit()
{
    if (m_fd < 0 || m_temporary.empty())
        return false;
    return rename();
}

bool PartFile::commit(std::uint32_t mode, std::int64_t modTime, bool* timeSet)
{
    *timeSet = false;
    if (m_fd < 0 || m_temporary.empty())
        return false;
    if (!m_failed && ::fchmod(m_fd, static_cast<mode_t>(mode)) != 0)
        fail(errno);
    if (!m_failed && modTime != 0) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(modTime);
        times[1].tv_nsec = 0;
        *timeSet = ::futimens(m_fd, times) == 0;
    }
    return rename();
}

void PartFile::cancel()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

} // namespace kvr::plain
