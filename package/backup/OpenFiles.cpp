#include "package/backup/OpenFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace kvr::backup {

void OpenFilesSnapshot::take()
{
    keys.clear();
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        if (pid == self || !pid.at(0).isDigit())
            continue;
        const QString fdFolder = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
        const QStringList fds = QDir(fdFolder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : fds) {
            struct stat st {};
            if (::stat(QFile::encodeName(fdFolder + u'/' + fd).constData(), &st) == 0 && S_ISREG(st.st_mode))
                keys.insert(key(st.st_dev, st.st_ino));
        }
    }
}

bool OpenFilesSnapshot::heldOpen(const QString& nativePath) const
{
    struct stat st {};
    if (keys.isEmpty() || ::stat(QFile::encodeName(nativePath).constData(), &st) != 0)
        return false;
    return keys.contains(key(st.st_dev, st.st_ino));
}

} // namespace kvr::backup
