/*
 * Builds a map from file keys, each made of a device and an inode, to a process id by walking
 * /proc/<pid>/fd of every numbered process except this one, then answers look-ups against that
 * map. programName reads a process's name from /proc/<pid>/comm. take must run before any look-up,
 * and each call replaces the whole map.
 */
#include "package/backup/OpenFiles.h"

#include "platform/NameBytes.h"
#include "zip/NativeTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace kvr::backup {

void OpenFilesSnapshot::take()
{
    // Cleared first, so a snapshot never mixes the files of two takes.
    keys.clear();
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        // Skips this process and every /proc entry whose name does not start with a digit, such as
        // self.
        if (pid == self || !pid.at(0).isDigit())
            continue;
        const QString fdFolder = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
        const QStringList fds = QDir(fdFolder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : fds) {
            struct stat st {};
            // stat follows the fd link to the open file itself, and only regular files are kept.
            // When several processes hold one file, the last one walked is kept, because
            // QHash::insert replaces the value.
            if (::stat(QFile::encodeName(fdFolder + u'/' + fd).constData(), &st) == 0 && S_ISREG(st.st_mode))
                keys.insert(key(st.st_dev, st.st_ino), pid.toLongLong());
        }
    }
}

std::optional<qint64> OpenFilesSnapshot::holderOf(const QString& nativePath) const
{
    struct stat st {};
    // An empty snapshot answers at once, without a stat. A path that cannot be stat'ed counts as
    // not held.
    if (keys.isEmpty() || zip::statNative(platform::nameBytes(nativePath), &st) != 0)
        return std::nullopt;
    return holderOf(st.st_dev, st.st_ino);
}

std::optional<qint64> OpenFilesSnapshot::holderOf(quint64 device, quint64 inode) const
{
    const auto held = keys.constFind(key(device, inode));
    if (held == keys.cend())
        return std::nullopt;
    return *held;
}

QString OpenFilesSnapshot::programName(qint64 processId)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(processId));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

} // namespace kvr::backup
