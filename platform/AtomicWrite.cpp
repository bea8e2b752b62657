#include "platform/AtomicWrite.h"

#include "platform/ErrnoText.h"
#include "platform/plain/PartFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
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

} // namespace

bool writeFileAtomically(const QString& nativePath, const QByteArray& content, QString* error, unsigned newFileMode)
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

    plain::PartFile file(QFile::encodeName(QFileInfo(target).absoluteFilePath()).toStdString());
    // Created private, the temporary file is never readable by others, even for a moment.
    if (!file.open(exists ? 0600 : newFileMode))
        return fail(error, QString::fromStdString(file.error()));
    if (exists) {
        // The replacement is the same file to its users: same permissions, and the same owner
        // when a privileged process writes someone else's file (best effort).
        if (::fchmod(file.descriptor(), existing.st_mode & 07777) != 0)
            return fail(error, errnoText(errno));
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            (void)!::fchown(file.descriptor(), existing.st_uid, existing.st_gid);
    }
    if (!file.write(content.constData(), std::size_t(content.size())) || !file.commit())
        return fail(error, QString::fromStdString(file.error()));
    return true;
}

} // namespace kvr::platform
