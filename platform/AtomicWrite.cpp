#include "platform/AtomicWrite.h"

#include "platform/Drives.h"
#include "platform/ErrnoText.h"
#include "platform/plain/PartFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr::platform {

namespace {

bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// The file a path finally names, through symbolic links (as many as the system follows).
QString resolvedTarget(const QString& path)
{
    QString target = path;
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(target);
        if (!info.isSymLink())
            return target;
        target = info.symLinkTarget();
    }
    return path;
}

bool writeAll(int fd, const QByteArray& content)
{
    const char* data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

} // namespace

bool writeFileAtomically(const QString& nativePath, const QByteArray& content, QString* error)
{
    if (nativePath.isEmpty())
        return fail(error, QStringLiteral("No file name"));
    const QString target = resolvedTarget(nativePath);
    const QByteArray encodedTarget = QFile::encodeName(target);
    struct stat existing {};
    const bool exists = ::stat(encodedTarget.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return fail(error, errnoText(EISDIR));
    if (exists && ::access(encodedTarget.constData(), W_OK) != 0)
        return fail(error, errnoText(errno));

    std::string temporaryName;
    const int fd = plain::createPartFile(QFile::encodeName(QFileInfo(target).absoluteFilePath()).toStdString(), temporaryName);
    if (fd < 0)
        return fail(error, errnoText(errno));
    const QByteArray temporary = QByteArray::fromStdString(temporaryName);

    bool ok = true;
    if (exists) {
        // The replacement is the same file to its users: same permissions, and the same owner
        // when a privileged process writes someone else's file (best effort).
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
        if (ok && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()))
            (void)!::fchown(fd, existing.st_uid, existing.st_gid);
    }
    // Each write and the flush to the disk are checked: a full disk may only show at the flush.
    ok = ok && writeAll(fd, content);
    if (ok && ::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        ok = false;
    // Renamed while still open: a run's clean-up removes the temporary files no process holds.
    if (ok && ::rename(temporary.constData(), encodedTarget.constData()) != 0)
        ok = false;
    const int savedErrno = errno;
    ::close(fd);  // what it could report, the flush has
    if (!ok) {
        ::unlink(temporary.constData());
        return fail(error, errnoText(savedErrno));
    }
    if (!exists)
        noteCreated(target);
    return true;
}

} // namespace kvr::platform
