#pragma once
// Rotation of the dated archives in a destination folder: before each copy the oldest archive of
// the query goes when the folder already holds as many as the query keeps.

#include <QString>
#include <QStringList>

namespace kvr::backup {

struct RotationOutcome {
    QStringList logLines;      // lines for the log, in order
    QStringList processLines;  // lines for the process list
    QStringList deleted;       // Windows-form paths of the files deleted
};

// folder: the destination as the job holds it (with or without trailing backslash);
// archiveName: the query's archive name without date prefix and extension; finalArchive: the
// full path of the job's final archive; archiveMade: the zip step produced an archive. Without
// an archive, or with enabled false, nothing is listed or deleted: failed runs must not rotate
// the good archives away. An empty archive name rotates nothing either, since its mask would
// take any file of the folder for an old archive.
RotationOutcome RotateOldArchives(const QString& folder, const QString& archiveName, int kept, bool enabled,
                                  const QString& finalArchive, bool archiveMade);

// The file mask of a query's dated archives: four characters of date prefix, the name, anything.
QString rotationMask(const QString& archiveName);

} // namespace kvr::backup
