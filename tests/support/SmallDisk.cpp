/*
 * Mounts a size-limited tmpfs over a folder for one test, keeping the reason as text when mounting
 * fails, and unmounts it when the object goes. fill() takes all remaining space with one hidden
 * file in that folder and free() deletes it, so a test can alternate between a full and a roomy
 * disk.
 */
#include "tests/support/SmallDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace kvr::test {

namespace {
QString fillerPath(const QString& folder) { return folder + QStringLiteral("/.filler"); }
} // namespace

SmallDisk::SmallDisk(const QString& folder, qint64 bytes) : m_folder(folder)
{
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes);
    // The size goes in as a mount option; 1048576 bytes gives "size=1048576".
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0)
        m_mounted = true;
    else
        m_error = QStringLiteral("cannot mount a tmpfs on %1 (%2); it needs root").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
}

SmallDisk::~SmallDisk()
{
    if (!m_mounted)
        return;
    // A plain unmount fails while the folder is busy; the lazy detach then takes it out of the
    // tree at once and frees it when no longer used.
    if (::umount2(QFile::encodeName(m_folder).constData(), 0) != 0)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);  // a process of the test still in it
}

void SmallDisk::fill()
{
    const int fd = ::open(QFile::encodeName(fillerPath(m_folder)).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // Large blocks first, then single bytes, so that not one byte is left.
    static const char block[65536] = {};
    // Each size is written until the file system refuses it; the smaller passes take what was too
    // little for the larger block, ending with single bytes.
    for (const size_t size : {sizeof block, size_t(4096), size_t(1)}) {
        while (::write(fd, block, size) > 0) {
        }
    }
    ::fsync(fd);
    ::close(fd);
}

// The hidden filler is the only space fill takes, so removing it gives all of it back; fill may
// then be called again.
void SmallDisk::free() { QFile::remove(fillerPath(m_folder)); }

} // namespace kvr::test
