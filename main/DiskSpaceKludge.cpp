/*
 * Answers free-space questions from the platform drive table. DiskFreeSpaceEx finds a drive letter
 * from the root or from the current folder and reads the free and total bytes. GetFreeDiskSpace
 * turns a drive number into such a root and keeps only the free count.
 */
#include "main/DiskSpaceKludge.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"

#include <QDir>

namespace kvr::mainprog {

namespace {

QChar currentDriveLetter()
{
    // The current folder is taken in its DOS form, so its letter can be read.
    return platform::driveLetterOf(platform::dosPath(QDir::currentPath())).toUpper();
}

} // namespace

bool DiskFreeSpaceEx(const QString& root, qint64* freeToCaller, qint64* total, qint64* totalFree)
{
    const QChar letter = root.isEmpty() ? currentDriveLetter() : platform::driveLetterOf(root).toUpper();
    if (letter.isNull())
        return false;
    const qint64 free = platform::drives().freeBytes(letter);
    const qint64 size = platform::drives().totalBytes(letter);
    // A negative count means the table could not read the drive; no output is written then.
    if (free < 0 || size < 0)
        return false;
    if (freeToCaller)
        *freeToCaller = free;
    if (total)
        *total = size;
    // The table gives one free count, so both free outputs get the same value.
    if (totalFree)
        *totalFree = free;
    return true;
}

qint64 GetFreeDiskSpace(int driveNumber)
{
    // 26 is the last letter, Z:.
    if (driveNumber < 0 || driveNumber > 26)
        return -1;
    // 64 plus the number gives the letter, so 3 gives 'C' and the root "C:\".
    const QString root = driveNumber == 0 ? QString() : QString(QChar(64 + driveNumber)) + QStringLiteral(":\\");
    qint64 free = 0;
    qint64 total = 0;
    return DiskFreeSpaceEx(root, &free, &total, nullptr) ? free : -1;
}

} // namespace kvr::mainprog
