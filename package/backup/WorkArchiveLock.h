#pragma once
// Every job that makes an archive of a name makes it under the same work archive
// (Sas_Zip\<name>.zip): the main program's runs and the file-manager companion's folder zips
// alike. A job holds the work archive's lock from its removal to its copy, and another job of
// that name, started meanwhile, waits for its end: it would else remove, update or copy the
// other's archive as its own. The lock is a lock file beside it (plain/FileLock.h), of the
// running user (platform/OwnFolder.h).

#include "platform/plain/FileLock.h"

#include <QString>

#include <functional>

namespace kvr::backup {

// How a job waits while another holds its work archive.
struct WorkArchiveWait {
    std::function<void(const QString& line)> log;  // told once, when the wait begins
    std::function<bool()> cancelled;               // asked between tries: the user stopped the job
    std::function<void()> pause;                   // a moment between tries, the window kept alive
};

// Takes the lock of `workArchive` (Windows form) in `workDirectory` into `lock`, waiting while
// another job holds it. Empty when the job may go on: the lock is held, or the folder is one where
// no lock can be taken (worked in as it always was). Otherwise the line the job fails with,
// the lock not held: cancelled while waiting, or a link or another user's file under the lock's
// name.
QString lockWorkArchive(plain::FileLock& lock, const QString& workDirectory, const QString& workArchive,
                        const WorkArchiveWait& wait);

} // namespace kvr::backup
