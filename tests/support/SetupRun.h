#pragma once
// The restore program run from the first disk of a cut, as a process, and what a test watches
// of it through /proc: which volume it holds open, how far the file it writes has grown.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace kvr::test {

// Starts SETUP.EXE of the folder with the target folder as its argument. Its "Restore?" is
// answered Yes and every "Insert next disk" OK; while the disk is not in yet, setup asks again,
// so there are answers to spare.
inline void startSetupFromDisk(QProcess& setup, const QString& disk, const QString& target)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList answers{QStringLiteral("yes")};
    for (int i = 0; i < 15000; ++i)
        answers << QStringLiteral("ok");
    env.insert(QStringLiteral("KVR_ANSWERS"), answers.join(u','));
    setup.setProcessEnvironment(env);
    setup.setWorkingDirectory(disk);
    setup.start(disk + QStringLiteral("/SETUP.EXE"), {target});
}

// True when the process holds a file open whose path ends so.
inline bool holdsOpen(qint64 pid, const QString& suffix)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget().endsWith(suffix))
            return true;
    }
    return false;
}

// The size of a file the process holds open in the folder (-1 when none).
inline qint64 openFileSize(qint64 pid, const QString& folder)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget().startsWith(folder))
            return QFileInfo(fd.absoluteFilePath()).size();
    }
    return -1;
}

} // namespace kvr::test
