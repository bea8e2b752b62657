#pragma once
// Temporary files a killed run leaves behind: the zip component's unfinished archives in the work
// folder (<archive>.zip.XXXXXX, libzip's names), the copy handed to the cut into volumes
// (Sas_Zip\Cut-<pid>\) and the unfinished copy on a medium (.kvr-copy-<pid>.tmp). The next run
// removes them: only names of these patterns, and only when their process is gone.

#include <QString>
#include <QStringList>

namespace kvr::backup {

// The name of a copy to a medium while it is written, for the process `pid`.
QString copyTempName(qint64 pid);
// The folder of the work directory where the process `pid` keeps the copy it cuts into volumes.
QString cutFolder(const QString& workDirectory, qint64 pid);

// In the work directory: the running user's unfinished archives none of its processes has open,
// its medium files' temporary files no writer holds (plain/PartLeftovers.h), and the cut folders of
// processes that are gone, when they are real folders of the user running (platform/OwnFolder.h);
// a link under a cut folder's name goes as a link. Returns what went (Windows form).
QStringList removeLeftoverWorkFiles(const QString& workDirectory);
// In a destination folder: unfinished copies of this user's writers that are gone (a medium
// file's temporary file whose writer's lock is free, a copy whose process has ended). `owner`:
// the user whose files they are, this process's effective user unless a test says another.
QStringList removeLeftoverCopies(const QString& folder);
QStringList removeLeftoverCopies(const QString& folder, uint owner);

} // namespace kvr::backup
