#pragma once
// Extraction on every core: worker threads take entries in turn, read their raw data from the
// archive one read at a time, inflate it and check its CRC on their own, and write each under a
// temporary name beside its target, renamed into place with its time and permissions once
// complete. The component keeps every decision (names, folders, questions) and every message on
// its own thread; the workers only move bytes. Paths are Linux paths.

#include "platform/MediumFile.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kvr::zip {

// An extracted file, written through the platform's MediumFile (a temporary name beside its target
// renamed over it once complete, a simulated medium's capacity honoured) with its time and
// permissions set before the rename, so a failed entry never leaves a torn file. It is not synced
// to disk file by file (a sync per file costs more than the extraction itself).
class PendingFile {
public:
    explicit PendingFile(const QString& target);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    bool open();
    qint64 write(const char* data, qint64 size) { return m_file.write(data, size); }
    // False when the data could not be written or the file not put in place; `timeSet` tells
    // whether the modification time (seconds since 1970, 0 unknown) could be set.
    bool commit(qint64 modTime, QFile::Permissions permissions, bool* timeSet);

private:
    platform::MediumFile m_file;
};

// The permissions a new file gets from the process's umask, with the execute bits when asked.
QFile::Permissions newFilePermissions(bool executable);

// libzip's text for one of its error codes.
QString zipErrorText(int code);

class ExtractWorkers {
public:
    struct Job {
        qsizetype order = 0;      // the caller's number for the entry
        quint64 index = 0;        // in the archive's directory
        QString target;           // empty when testing
        qint64 modTime = 0;
        bool executable = false;
        int method = 0;           // stored or deflated (canTake)
        quint32 crc = 0;
        qint64 size = 0;
    };
    enum class Outcome { Ok, ReadFailed, CannotCreate, WriteFailed, Cancelled };
    struct Result {
        qsizetype order = 0;
        Outcome outcome = Outcome::Ok;
        int zipError = 0;         // libzip's code when reading failed
        QString detail;
        bool timeSet = false;
    };

    // Whether the workers inflate entries of this compression method themselves.
    static bool canTake(int method);

    // `threads` workers reading the entries' raw data from `archive` (a zip_t*), one read at a
    // time under archiveMutex(), and inflating and checking them on their own; `test`: read and
    // check, write nothing.
    ExtractWorkers(void* archive, bool test, int threads);
    ~ExtractWorkers();  // stops the workers once the jobs taken are done
    ExtractWorkers(const ExtractWorkers&) = delete;
    ExtractWorkers& operator=(const ExtractWorkers&) = delete;

    // Held by anyone else who uses the archive while the workers live.
    std::mutex& archiveMutex() { return m_archiveMutex; }

    void submit(Job job);
    // The results finished so far, waiting up to `waitMs` for one when there is none yet.
    std::vector<Result> takeFinished(int waitMs);
    // Bytes inflated since the last call.
    qint64 takeBytes() { return m_bytes.exchange(0); }
    bool idle() const;
    // The entries not started yet end as Cancelled, those under way stop early.
    void cancel() { m_cancel = true; }

private:
    void work();
    Result run(const Job& job, QByteArray& in, QByteArray& out);

    void* m_archive;
    bool m_test;
    std::mutex m_archiveMutex;
    std::vector<std::thread> m_threads;
    mutable std::mutex m_mutex;
    std::condition_variable m_jobReady;
    std::condition_variable m_resultReady;
    std::deque<Job> m_jobs;
    std::vector<Result> m_results;
    int m_busy = 0;
    bool m_closing = false;
    bool m_waiting = false;  // the caller waits for a result
    std::atomic<bool> m_cancel{false};
    std::atomic<qint64> m_bytes{0};
};

} // namespace kvr::zip
