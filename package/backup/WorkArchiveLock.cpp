#include "package/backup/WorkArchiveLock.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/NameBytes.h"
#include "platform/OwnFolder.h"

#include <QFile>

#include <cerrno>

namespace kvr::backup {

QString lockWorkArchive(plain::FileLock& lock, const QString& workDirectory, const QString& workArchive,
                        const WorkArchiveWait& wait)
{
    const QString folder = platform::nativePath(workDirectory);
    if (folder.isEmpty())
        return {};
    // Names that differ only in case are one work archive to the program.
    const std::string path =
        platform::nameBytes(folder + QStringLiteral("/.") + platform::dosFileName(workArchive).toCaseFolded()
                            + QStringLiteral(".lock"))
            .toStdString();
    if (lock.tryLock(path, platform::runningUser()))
        return {};
    // Another user's file, or a link, under the lock's name in a shared work folder: the lock is
    // not this job's to take, and without it the work archive would not be this job's alone.
    const QString lockName = QFile::decodeName(QByteArray::fromStdString(path));
    if (lock.error() == ELOOP)
        return QStringLiteral("Archive NOT made: the lock file ") + lockName + QStringLiteral(" of its work archive is a link.");
    if (lock.error() == EPERM)
        return QStringLiteral("Archive NOT made: the lock file ") + lockName
            + QStringLiteral(" of its work archive belongs to another user.");
    // A folder where no lock can be taken is worked in as it always was.
    if (lock.error() != EWOULDBLOCK)
        return {};
    wait.log(QStringLiteral("The work archive ") + workArchive + QStringLiteral(" is in use by another run : waiting for its end."));
    while (!lock.tryLock(path, platform::runningUser()) && lock.error() == EWOULDBLOCK) {
        if (wait.cancelled())
            return QStringLiteral("Archive NOT made: cancelled by user while another run used its work archive.");
        wait.pause();
    }
    return {};
}

} // namespace kvr::backup
