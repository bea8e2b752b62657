#include "package/backup/Leftovers.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/OwnFolder.h"
#include "platform/NameBytes.h"
#include "platform/plain/PartLeftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace kvr::backup {

namespace {

const QString kCopyPrefix = QStringLiteral(".kvr-copy-");
const QString kCutPrefix = QStringLiteral("Cut-");

bool processGone(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

// The pid in "<prefix><pid><suffix>", 0 when the name is not of that form.
qint64 pidIn(const QString& name, const QString& prefix, const QString& suffix)
{
    if (!name.startsWith(prefix) || !name.endsWith(suffix))
        return 0;
    const QString digits = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
    bool ok = false;
    const qint64 pid = digits.toLongLong(&ok);
    return ok && !digits.isEmpty() && digits.at(0) != u'+' && digits.at(0) != u'-' ? pid : 0;
}

// Every file some process of this user holds open.
QSet<QString> filesHeldOpen()
{
    QSet<QString> held;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir fds(proc.filePath(pid) + QStringLiteral("/fd"));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::AllEntries | QDir::NoDotAndDotDot))
            held.insert(fd.symLinkTarget());
    }
    return held;
}

// Whether the file itself (not what a link points to) is the running user's.
bool ownedByRunningUser(const QString& native)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(native).constData(), &st) == 0 && st.st_uid == platform::runningUser();
}

// Removes the medium files' temporary files of `owner` no writer holds in `native`, the folder
// `folder` names; what went (Windows form).
QStringList removedParts(const QString& folder, const QString& native, uid_t owner)
{
    QStringList removed;
    const std::vector<std::string> parts =
        plain::removeLeftoverParts(platform::nameBytes(native).toStdString(), plain::isPartFileName, owner);
    for (const std::string& path : parts) {
        const QString removedNative = QFile::decodeName(QByteArray::fromStdString(path));
        platform::noteRemoved(removedNative);
        removed << platform::dosJoin(folder, QFileInfo(removedNative).fileName());
    }
    return removed;
}

} // namespace

QString copyTempName(qint64 pid) { return kCopyPrefix + QString::number(pid) + QStringLiteral(".tmp"); }

QString cutFolder(const QString& workDirectory, qint64 pid)
{
    return platform::dosJoin(workDirectory, kCutPrefix + QString::number(pid)) + u'\\';
}

QStringList removeLeftoverWorkFiles(const QString& workDirectory)
{
    QStringList removed;
    const QString native = platform::nativePath(workDirectory);
    if (native.isEmpty())
        return removed;
    static const QRegularExpression unfinished(QStringLiteral("^.+\\.(zip|exe)\\.[A-Za-z0-9]{6}$"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QDir dir(native);
    std::optional<QSet<QString>> held;
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString dos = platform::dosJoin(workDirectory, f.fileName());
        const qint64 cutPid = pidIn(f.fileName(), kCutPrefix, QString());
        if (f.isSymLink() && cutPid != 0) {
            // Never a folder of ours: the link goes, what it points to stays.
            if (processGone(cutPid) && platform::removeFile(dos))
                removed << dos;
            continue;
        }
        if (f.isDir()) {
            if (processGone(cutPid) && platform::removeOwnFolder(dos))
                removed << dos;
            continue;
        }
        // The list of open files holds this user's processes only: another user's archive in the
        // making would look unheld, so only the running user's own files are weighed at all.
        if (!unfinished.match(f.fileName()).hasMatch() || !ownedByRunningUser(f.absoluteFilePath()))
            continue;
        if (!held)
            held = filesHeldOpen();
        if (!held->contains(f.absoluteFilePath()) && platform::removeFile(dos))
            removed << dos;
    }
    // A medium file's temporary file is known to be written by its writer's lock, which a sweep
    // of any user can see.
    removed << removedParts(workDirectory, native, platform::runningUser());
    return removed;
}

QStringList removeLeftoverCopies(const QString& folder) { return removeLeftoverCopies(folder, platform::runningUser()); }

QStringList removeLeftoverCopies(const QString& folder, uint owner)
{
    QStringList removed;
    const QString native = platform::nativePath(folder);
    if (native.isEmpty())
        return removed;
    // Another user's files are never this run's to remove, whatever their state.
    for (const QFileInfo& f : QDir(native).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString dos = platform::dosJoin(folder, f.fileName());
        if (f.ownerId() == owner && processGone(pidIn(f.fileName(), kCopyPrefix, QStringLiteral(".tmp")))
            && platform::removeFile(dos))
            removed << dos;
    }
    // A medium file's temporary file is known to be written by its writer's lock, which a run of
    // any user can see, where the files another user's processes hold open cannot be listed.
    removed << removedParts(folder, native, owner);
    return removed;
}

} // namespace kvr::backup
