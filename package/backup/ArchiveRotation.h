#pragma once
// Rotation of the dated archives in a destination folder: after each copy the oldest archive of
// the query goes when the folder holds more than the query keeps.

#include <QString>
#include <QStringList>

namespace kvr::backup {

struct RotationOutcome {
    QStringList logLines;      // lines for the log, in order
    QStringList processLines;  // lines for the process list
    QStringList deleted;       // Windows-form paths of the files deleted
};

// Runs after the copy, once the job's new archive is whole under its final name in the folder:
// when the folder then holds more of the query's dated archives than it keeps, the oldest goes
// (one per job). Only names of the shape the program writes are counted or deleted: four
// digits, the archive name, ".zip" or ".exe"; the new archive itself is never deleted, and
// sub-folders are left alone. folder: the destination (with or without trailing backslash);
// archiveName: the archive's file name without date prefix and extension; finalArchive: the
// new archive's full path; archiveCopied: it is in place. Without it, or with enabled false,
// nothing is listed or deleted: failed runs must not rotate the good archives away. An empty
// archive name rotates nothing either.
RotationOutcome RotateOldArchives(const QString& folder, const QString& archiveName, int kept, bool enabled,
                                  const QString& finalArchive, bool archiveCopied);

// The file mask of a query's dated archives as the log shows it: four characters of date
// prefix, the name, anything.
QString rotationMask(const QString& archiveName);

} // namespace kvr::backup
