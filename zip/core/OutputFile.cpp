/*
 * Writes a file whole or not at all: open() creates a fresh, randomly named file beside the
 * target, write() appends to it while counting bytes against the optional room, and commit() sets
 * mode and time and then renames it over the target. Any failure, or destruction before commit,
 * closes the descriptor and unlinks the temporary. Calls must therefore come in order: open, write
 * as often as needed, then commit.
 */
#include "zip/core/OutputFile.h"

#include "platform/plain/PartName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace kvr::zipcore {

namespace {

uint32_t randomNumber()
{
    // Seeded once per thread, so threads writing at the same time draw their names independently.
    thread_local std::mt19937 generator(std::random_device{}());
    return static_cast<uint32_t>(generator());
}

} // namespace

OutputFile::OutputFile(std::string target, int64_t room) : m_target(std::move(target)), m_room(room) {}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

bool OutputFile::open()
{
    const size_t slash = m_target.rfind('/');
    // The folder keeps its trailing slash, so joining the two parts rebuilds a path: "out/a.zip"
    // gives "out/" and "a.zip". A bare name gives an empty folder, which is the working directory.
    const std::string folder = slash == std::string::npos ? std::string() : m_target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = folder + plain::partFileName(name, randomNumber());
        // Private while it grows: its real mode comes with the rename.
        const int fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = candidate;
            return true;
        }
        // Only a name clash tries another number; any other error ends the loop, and its errno is
        // kept.
        if (errno != EEXIST)
            break;
    }
    m_error = errno;
    return false;
}

bool OutputFile::write(const void* data, size_t size)
{
    if (m_fd < 0)
        return false;
    // The chunk is counted before any byte goes out. With room 100 and 90 bytes written, a write
    // of 20 fails with ENOSPC and writes nothing.
    if (m_room >= 0 && m_written + static_cast<int64_t>(size) > m_room) {
        m_error = ENOSPC;
        return false;
    }
    const auto* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 makes no progress, so it is reported as a full medium instead of
        // looping forever.
        if (n <= 0) {
            m_error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    m_written += static_cast<int64_t>(size);
    return true;
}

bool OutputFile::commit(uint32_t mode, int64_t modTime, bool* timeSet)
{
    *timeSet = false;
    if (m_fd < 0)
        return false;
    if (::fchmod(m_fd, static_cast<mode_t>(mode)) != 0) {
        m_error = errno;
        discard();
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
    // Renamed while still open: the clean-up of killed runs removes only temporary files that no
    // process holds.
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        m_error = errno;
        discard();
        return false;
    }
    // Cleared before the close, so neither discard nor the destructor unlinks the name, which now
    // belongs to the target.
    m_temporary.clear();
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!closed)
        m_error = errno;
    return closed;
}

} // namespace kvr::zipcore
