#pragma once
// Free space of a drive as a 64-bit number, through the drive table.

#include <QString>

namespace kvr::mainprog {

// The entry with the shape of the system call: root "C:\" (empty for the current drive); false
// when the drive has no readable medium. totalFree may be null.
bool DiskFreeSpaceEx(const QString& root, qint64* freeToCaller, qint64* total, qint64* totalFree);

// Drive number 0 is the current drive, 1 is A:, 2 is B:, 3 is C: ...; -1 when the drive is
// unknown or has no medium.
qint64 GetFreeDiskSpace(int driveNumber);

} // namespace kvr::mainprog
