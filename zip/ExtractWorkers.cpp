/*
 * Runs extraction jobs on a fixed set of threads that share one job queue and one result list
 * under m_mutex: submit() queues a Job, work() takes it and calls run(), and takeFinished() hands
 * the caller every result done so far. run() opens the entry's raw data through libzip under the
 * archive mutex, inflates it with zlib outside that lock, and feeds each block to a running CRC
 * and, unless testing, to a PendingFile. Length, end of stream and CRC are then checked before the
 * file is committed. Cancelling is a flag read before and between reads, so jobs still queued end
 * as Cancelled without creating a file.
 */
#include "zip/ExtractWorkers.h"

#include <QDateTime>

#include <zip.h>
#include <zlib.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace kvr::zip {

namespace {
// Size of each worker's two buffers: a zip_fread asks for at most 256 KB of raw data and an
// inflate call writes at most 256 KB.
constexpr qint64 kChunk = 256 * 1024;
}

PendingFile::PendingFile(const QString& target) : m_file(target) {}

bool PendingFile::open() { return m_file.open(QIODevice::WriteOnly); }

bool PendingFile::commit(qint64 modTime, QFile::Permissions permissions, bool* timeSet)
{
    // Buffered data is flushed before the time is set, so no later write moves the modification
    // time again.
    if (!m_file.flush())
        return false;
    *timeSet = modTime != 0 && m_file.setFileTime(QDateTime::fromSecsSinceEpoch(modTime), QFileDevice::FileModificationTime);
    m_file.setPermissions(permissions);
    return m_file.commit();
}

QFile::Permissions newFilePermissions(bool executable)
{
    // The umask can only be read by setting it, so it is set to 0 and put back at once; the static
    // makes this happen on the first call only.
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    // Example: with umask 022, an executable gets 0777 & ~022 = 0755 and a plain file 0644.
    const mode_t mode = (executable ? 0777 : 0666) & ~mask;
    QFile::Permissions p;
    const struct {
        mode_t bit;
        QFile::Permissions permission;
    } kBits[] = {{S_IRUSR, QFile::ReadOwner | QFile::ReadUser}, {S_IWUSR, QFile::WriteOwner | QFile::WriteUser},
                 {S_IXUSR, QFile::ExeOwner | QFile::ExeUser},   {S_IRGRP, QFile::ReadGroup},
                 {S_IWGRP, QFile::WriteGroup},                  {S_IXGRP, QFile::ExeGroup},
                 {S_IROTH, QFile::ReadOther},                   {S_IWOTH, QFile::WriteOther},
                 {S_IXOTH, QFile::ExeOther}};
    // Example: mode 0644 gives ReadOwner, ReadUser, WriteOwner, WriteUser, ReadGroup and
    // ReadOther.
    for (const auto& b : kBits)
        if (mode & b.bit)
            p |= b.permission;
    return p;
}

QString zipErrorText(int code)
{
    // libzip gives its text through a zip_error_t, so one is built from the code and finished only
    // after the text has been copied into the QString.
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

// run() copies stored data as read and inflates deflated data itself; entries of any other method
// are not for the workers.
bool ExtractWorkers::canTake(int method) { return method == ZIP_CM_STORE || method == ZIP_CM_DEFLATE; }

ExtractWorkers::ExtractWorkers(void* archive, bool test, int threads)
    : m_archive(archive)
    , m_test(test)
{
    // At least one worker starts even when threads is 0 or negative, so submitted jobs always run.
    for (int i = 0; i < std::max(1, threads); ++i)
        m_threads.emplace_back([this] { work(); });
}

ExtractWorkers::~ExtractWorkers()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex so a worker between its check and its wait cannot miss the wake-up;
        // workers still finish the queued jobs first.
        m_closing = true;
    }
    m_jobReady.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void ExtractWorkers::submit(Job job)
{
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        // When the queue already held jobs, no worker is waiting on it.
        wake = m_jobs.empty();  // a worker that found the queue empty is asleep
        m_jobs.push_back(std::move(job));
    }
    if (wake)
        m_jobReady.notify_all();
}

std::vector<ExtractWorkers::Result> ExtractWorkers::takeFinished(int waitMs)
{
    std::unique_lock lock(m_mutex);
    // Waits only when no result is ready yet and a queued or running job could still post one;
    // otherwise it returns at once, possibly with nothing.
    if (waitMs > 0 && m_results.empty() && (!m_jobs.empty() || m_busy > 0)) {
        m_waiting = true;
        m_resultReady.wait_for(lock, std::chrono::milliseconds(waitMs));
        m_waiting = false;
    }
    std::vector<Result> out;
    // The swap hands over every result at once and leaves the shared list empty.
    out.swap(m_results);
    return out;
}

bool ExtractWorkers::idle() const
{
    const std::lock_guard lock(m_mutex);
    // Results not yet taken also count, so the caller drains takeFinished() before treating the
    // work as over.
    return m_jobs.empty() && m_busy == 0 && m_results.empty();
}

void ExtractWorkers::work()
{
    // Allocated once per worker and reused for every job it runs.
    QByteArray in(kChunk, Qt::Uninitialized);
    QByteArray out(kChunk, Qt::Uninitialized);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            // While closing, a worker still takes queued jobs; it returns only when closing and
            // the queue is empty.
            m_jobReady.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // m_busy covers a job taken but not yet posted, so takeFinished() and idle() still see
            // work pending while run() holds no lock.
            ++m_busy;
        }
        Result r = run(job, in, out);
        bool wake = false;
        {
            const std::lock_guard lock(m_mutex);
            --m_busy;
            m_results.push_back(std::move(r));
            // Only a caller waiting in takeFinished() needs the signal.
            wake = m_waiting;
        }
        if (wake)
            m_resultReady.notify_all();
    }
}

ExtractWorkers::Result ExtractWorkers::run(const Job& job, QByteArray& in, QByteArray& out)
{
    auto* za = static_cast<zip_t*>(m_archive);
    Result r;
    r.order = job.order;
    // Records the outcome and libzip's code (with its text when non-zero) and returns a copy of r,
    // so it serves both as a return value and before a break.
    const auto fail = [&](Outcome outcome, int code = 0) {
        r.outcome = outcome;
        r.zipError = code;
        if (code)
            r.detail = zipErrorText(code);
        return r;
    };
    if (m_cancel)
        return fail(Outcome::Cancelled);
    std::unique_ptr<PendingFile> file;
    if (!m_test) {
        file = std::make_unique<PendingFile>(job.target);
        if (!file->open())
            return fail(Outcome::CannotCreate);
    }
    zip_file_t* zf = nullptr;
    {
        const std::lock_guard lock(m_archiveMutex);
        // ZIP_FL_COMPRESSED yields the raw data without libzip's inflating or CRC check; both
        // happen here, outside the archive lock.
        zf = zip_fopen_index(za, job.index, ZIP_FL_COMPRESSED);
        if (!zf) {
            const int code = zip_error_code_zip(zip_get_error(za));
            // Cleared so the next caller of the shared archive does not see this entry's error.
            zip_error_clear(za);
            return fail(Outcome::ReadFailed, code);
        }
    }
    const auto close = [&] {
        const std::lock_guard lock(m_archiveMutex);
        zip_fclose(zf);
    };
    const bool deflated = job.method == ZIP_CM_DEFLATE;
    z_stream strm{};
    // Negative window bits select raw deflate with no zlib header or trailer.
    if (deflated && inflateInit2(&strm, -MAX_WBITS) != Z_OK) {
        close();
        return fail(Outcome::ReadFailed, ZIP_ER_MEMORY);
    }
    uLong crc = crc32(0, nullptr, 0);
    qint64 total = 0;
    // Stored data has no end marker, so it counts as ended from the start and only its length and
    // CRC check it.
    bool ended = !deflated;
    const auto deliver = [&](const char* data, qint64 n) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(n));
        total += n;
        // Counts output across all workers for takeBytes().
        m_bytes += n;
        // A partial write counts as a failure.
        return !file || file->write(data, n) == n;
    };
    for (;;) {
        if (m_cancel) {
            fail(Outcome::Cancelled);
            break;
        }
        zip_int64_t n = 0;
        {
            const std::lock_guard lock(m_archiveMutex);
            // Only the read holds the archive lock; inflating and writing run in parallel with
            // other workers.
            n = zip_fread(zf, in.data(), static_cast<zip_uint64_t>(in.size()));
            if (n < 0)
                r.zipError = zip_error_code_zip(zip_file_get_error(zf));
        }
        if (n < 0) {
            fail(Outcome::ReadFailed, r.zipError);
            break;
        }
        if (n == 0)
            break;
        if (!deflated) {
            if (!deliver(in.constData(), n)) {
                fail(Outcome::WriteFailed);
                break;
            }
            continue;
        }
        strm.next_in = reinterpret_cast<Bytef*>(in.data());
        strm.avail_in = static_cast<uInt>(n);
        // Inflates until the input is used up, and goes on while the last call filled the whole
        // output buffer, since more output may remain. Example: 256 KB in that inflates to 1 MB
        // gives four full buffers, then a call producing nothing.
        while (!ended && (strm.avail_in > 0 || strm.avail_out == 0)) {
            strm.next_out = reinterpret_cast<Bytef*>(out.data());
            strm.avail_out = static_cast<uInt>(out.size());
            const int ret = inflate(&strm, Z_NO_FLUSH);
            if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
                fail(Outcome::ReadFailed, ZIP_ER_COMPRESSED_DATA);
                break;
            }
            ended = ret == Z_STREAM_END;
            const qint64 produced = out.size() - strm.avail_out;
            if (produced > 0 && !deliver(out.constData(), produced)) {
                fail(Outcome::WriteFailed);
                break;
            }
            // Z_BUF_ERROR means no progress without more input: leave the inner loop and read
            // again.
            if (ret == Z_BUF_ERROR)
                break;  // wants more input
        }
        // Reading stops at the end of the deflate stream; any raw bytes after it are left unread.
        if (r.outcome != Outcome::Ok || ended)
            break;
    }
    // Ends the stream on every path after a successful init, failures included.
    if (deflated)
        inflateEnd(&strm);
    close();
    if (r.outcome != Outcome::Ok)
        return r;
    // A stream that never ended, or output of another length than the entry's size, is
    // ZIP_ER_INCONS.
    if (!ended || total != job.size)
        return fail(Outcome::ReadFailed, ZIP_ER_INCONS);
    // Checked before commit, so a corrupt entry never replaces its target.
    if (crc != job.crc)
        return fail(Outcome::ReadFailed, ZIP_ER_CRC);
    if (file && !file->commit(job.modTime, newFilePermissions(job.executable), &r.timeSet))
        return fail(Outcome::WriteFailed);
    return r;
}

} // namespace kvr::zip
