#pragma once
// The restore program run from the first disk of a cut, as a process, and what a test watches
// of it through /proc: which volume it holds open, how far the file it writes has grown.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace kvr::test {

// The file that tells a started setup that disk n is in the drive.
inline QString diskInFlag(const QString& flagFolder, int n) { return flagFolder + QStringLiteral("/disk%1-in").arg(n); }

// Starts SETUP.EXE of the folder with the target folder as its argument. Its "Restore?" is
// answered Yes, the "Insert next disk" of disks 2 to `disks` OK only once the test has said that
// disk is in (sayDiskIn), however long that takes, and the end message OK.
inline void startSetupFromDisk(QProcess& setup, const QString& disk, const QString& target, const QString& flagFolder,
                               int disks)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList answers{QStringLiteral("yes")};
    for (int n = 2; n <= disks; ++n)
        answers << QStringLiteral("wait:") + diskInFlag(flagFolder, n) << QStringLiteral("ok");
    answers << QStringLiteral("ok");
    env.insert(QStringLiteral("KVR_ANSWERS"), answers.join(u','));
    setup.setProcessEnvironment(env);
    setup.setWorkingDirectory(disk);
    setup.start(disk + QStringLiteral("/SETUP.EXE"), {target});
}

// True once setup has asked for disk n and waits for sayDiskIn: the volume before is read and
// closed, so the disks can be swapped.
inline bool asksForDisk(const QString& flagFolder, int n) { return QFile::exists(diskInFlag(flagFolder, n) + QStringLiteral(".waiting")); }

// Answers setup's question for disk n, once the test has put it in the drive.
inline void sayDiskIn(const QString& flagFolder, int n)
{
    QFile flag(diskInFlag(flagFolder, n));
    flag.open(QIODevice::WriteOnly);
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
