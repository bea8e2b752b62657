#pragma once
// Rotation of the dated archives in a destination folder: after each copy the oldest archive of
// the query goes when the folder holds more than the query keeps.

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace kvr::backup {

struct RotationOutcome {
    QStringList logLines;      // lines for the log, in order
    QStringList processLines;  // lines for the process list
    QStringList deleted;       // Windows-form paths of the files deleted
};

// The day and month a file name's date prefix stands for, when the name is one the program
// writes for the archive: four digits that make a day of the calendar read in the order of the
// date prefix (DDMM when dayFirst, else MMDD), then archiveFile (the archive's file name with
// its extension) in exactly the case the program writes it. nullopt for any other name: it is
// the user's, however much it looks like an archive.
struct DatePrefix {
    int day = 0;
    int month = 0;
};
std::optional<DatePrefix> datePrefixOf(const QString& name, const QString& archiveFile, bool dayFirst);

// The day a dated archive was made: the last day of that day and month not after today (a
// prefix later in the year than today was written last year).
QDate dayOfPrefix(const DatePrefix& prefix, const QDate& today);

// Runs after the copy, once the job's new archive is whole under its final name in the folder:
// when the folder then holds more of the query's dated archives than it keeps, the oldest goes
// (one per job). The age of an archive is the day of its date prefix (Today() from the clock
// gives the year), never its file time, which an update that changed nothing keeps the same for
// every copy. The file time only tells which order a prefix was written in, when the user has
// switched the order of the date prefix since (the archives of the earlier order still count).
// Only names datePrefixOf takes in either order are counted or deleted; the new archive itself is
// never deleted, and sub-folders are left alone. folder: the destination (with or without
// trailing backslash); archiveFile: the archive's file name without date prefix, with its
// extension; finalArchive: the new archive's full path; archiveCopied: it is in place. Without
// it, or with enabled false, nothing is listed or deleted: failed runs must not rotate the good
// archives away. An empty archive name rotates nothing either.
RotationOutcome RotateOldArchives(const QString& folder, const QString& archiveFile, int kept, bool enabled,
                                  const QString& finalArchive, bool archiveCopied, bool dayFirst);

// Before the copy of a new archive of `needed` bytes that does not fit in the `free` bytes where
// it goes (-1: not measured): deletes, oldest first, only archives the rotation would delete
// anyway once the new one is in place (the query's archives beyond the kept - 1 newest beside it,
// the one of the new archive's own name not counted, as the copy replaces it), and only as many
// as the new one needs. Nothing is deleted when the free space is unknown or when all of those
// archives together would not make room. The copy still comes before the rotation otherwise, so
// only a good copy deletes an old archive, and a medium holds `kept` archives instead of needing
// room for one more.
RotationOutcome makeRoomForArchive(const QString& folder, const QString& archiveFile, int kept, const QString& finalArchive,
                                   bool dayFirst, qint64 free, qint64 needed);

// The file mask of a query's dated archives as the log shows it: four characters of date
// prefix, the name (without extension), anything.
QString rotationMask(const QString& archiveName);

} // namespace kvr::backup
