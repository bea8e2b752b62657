#include "zip/DeflateAhead.h"

#include "zip/NativeTree.h"
#include "zip/NewArchive.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QScopeGuard>

#include <zlib.h>

#include <cerrno>
#include <chrono>

#include <unistd.h>

namespace kvr::zip {

namespace {
constexpr qint64 kChunk = 256 * 1024;
constexpr qint64 kMaxBytesAhead = 64LL * 1024 * 1024;
constexpr qint64 kStreamChunk = 1024 * 1024;
constexpr qsizetype kDictionary = 32 * 1024;

// One chunk of a stream: primed with the bytes before it, ended by a sync flush or, for the
// last one, the end of the stream. Its CRC is taken here too, off the thread that reads.
DeflateStream::Chunk deflateChunk(const QByteArray& input, const QByteArray& dictionary, int level, bool last)
{
    DeflateStream::Chunk chunk;
    chunk.length = input.size();
    chunk.crc = static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(input.constData()), static_cast<uInt>(input.size())));
    z_stream zs{};
    QByteArray& out = chunk.data;
    if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return chunk;
    if (!dictionary.isEmpty())
        deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dictionary.constData()), static_cast<uInt>(dictionary.size()));
    out.resize(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(input.size()))) + 64);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    zs.avail_in = static_cast<uInt>(input.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool complete = zs.avail_in == 0 && (last ? rc == Z_STREAM_END : zs.avail_out > 0);
    out.resize(complete ? static_cast<qsizetype>(zs.total_out) : 0);
    out.squeeze();  // it waits for its turn holding only its own bytes
    deflateEnd(&zs);
    return chunk;
}
} // namespace

Deflated checksumFile(const FileAt& file, qint64 size)
{
    Deflated d;
    d.streamed = true;
    const int fd = openRegular(file);
    if (fd < 0) {
        d.failure = errno != 0 ? errno : EIO;
        return d;
    }
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    d.opened = true;
    QByteArray in(kChunk, Qt::Uninitialized);
    uLong crc = crc32(0, nullptr, 0);
    qint64 remaining = size;
    while (remaining > 0) {
        const qint64 got = platform::readFully(fd, in.data(), std::min(remaining, kChunk));
        if (got < 0) {
            d.readError = true;
            d.failure = errno;
            break;
        }
        if (got == 0) {
            d.changed = true;
            break;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef*>(in.constData()), static_cast<uInt>(got));
        remaining -= got;
    }
    d.size = size - remaining;
    d.crc = static_cast<quint32>(crc);
    return d;
}

DeflateStream::DeflateStream(QThreadPool* pool, FileAt file, qint64 size, int level)
    : m_pool(pool)
    , m_at(std::move(file))
    , m_file(new QFile)
    , m_size(size)
    , m_level(level)
    , m_crc(static_cast<quint32>(crc32(0, nullptr, 0)))
    , m_maxPending(std::max(2, pool->maxThreadCount() * 2))
{
}

DeflateStream::~DeflateStream()
{
    for (auto& f : m_pending)
        f.wait();
    delete m_file;
}

bool DeflateStream::open() { return openNative(*m_file, m_at); }

bool DeflateStream::submitNext()
{
    if (m_read >= m_size || m_error || m_short)
        return false;
    QByteArray input = m_file->read(std::min(kStreamChunk, m_size - m_read));
    if (input.isEmpty()) {
        if (m_file->error() != QFileDevice::NoError)
            m_error = true;
        else
            m_short = true;
        return false;
    }
    m_read += input.size();
    const bool last = m_read >= m_size;
    if (last && !m_file->atEnd() && !m_file->read(1).isEmpty())
        m_grew = true;
    auto task = std::make_shared<std::packaged_task<Chunk()>>(
        [input, dictionary = m_window, level = m_level, last] { return deflateChunk(input, dictionary, level, last); });
    m_pending.push_back(task->get_future());
    m_pool->start([task] { (*task)(); });
    m_window = (m_window + input.right(kDictionary)).right(kDictionary);
    return true;
}

int DeflateStream::keepStarted(int wanted)
{
    wanted = std::min(wanted, m_maxPending);
    while (static_cast<int>(m_pending.size()) < wanted && submitNext()) {
    }
    return static_cast<int>(m_pending.size());
}

bool DeflateStream::ready()
{
    if (m_offset < m_current.size())
        return true;
    keepStarted(m_maxPending);
    return m_error || m_pending.empty() || m_pending.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

qint64 DeflateStream::read(char* out, qint64 max)
{
    while (m_offset >= m_current.size()) {
        keepStarted(m_maxPending);
        if (m_error)
            return -1;
        if (m_pending.empty()) {
            if (!m_short || m_ended)
                return 0;
            // What was deflated ends on a sync flush: an empty last block closes the stream.
            m_ended = true;
            m_current = QByteArray("\x03\x00", 2);
            m_offset = 0;
            continue;
        }
        const Chunk chunk = m_pending.front().get();
        m_pending.pop_front();
        m_crc = static_cast<quint32>(crc32_combine(m_crc, chunk.crc, static_cast<z_off_t>(chunk.length)));
        m_current = chunk.data;
        m_offset = 0;
        if (m_current.isEmpty()) {
            m_error = true;
            return -1;
        }
    }
    const qint64 n = std::min<qint64>(max, m_current.size() - m_offset);
    memcpy(out, m_current.constData() + m_offset, static_cast<size_t>(n));
    m_offset += n;
    return n;
}

namespace {
// One deflate state and read buffer per worker thread, reset for every file: setting them up
// costs more than deflating a small file.
struct ThreadDeflater {
    z_stream zs{};
    int level = -1;
    QByteArray in{kChunk, Qt::Uninitialized};
    ~ThreadDeflater()
    {
        if (level >= 0)
            deflateEnd(&zs);
    }
    z_stream* start(int wanted)
    {
        if (level == wanted)
            return deflateReset(&zs) == Z_OK ? &zs : nullptr;
        if (level >= 0)
            deflateEnd(&zs);
        zs = z_stream{};
        level = deflateInit2(&zs, wanted, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK ? wanted : -1;
        return level >= 0 ? &zs : nullptr;
    }
};

} // namespace

// A descriptor rather than a QFile: for a small file, QFile's own calls around the read would
// double the work the kernel is asked for.
Deflated deflateFile(const FileAt& file, qint64 size, int level)
{
    Deflated d;
    const int fd = openRegular(file);
    if (fd < 0) {
        d.failure = errno != 0 ? errno : EIO;
        return d;
    }
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    d.opened = true;
    thread_local ThreadDeflater deflater;
    const bool store = level == 0;
    z_stream* stream = store ? nullptr : deflater.start(level);
    if (!store && !stream) {
        d.readError = true;
        d.failure = ENOMEM;
        return d;
    }
    if (store)
        d.data.reserve(static_cast<qsizetype>(size));
    else
        d.data.reserve(static_cast<qsizetype>(deflateBound(stream, static_cast<uLong>(size))));
    QByteArray& in = deflater.in;
    uLong crc = crc32(0, nullptr, 0);
    char out[64 * 1024];
    qint64 remaining = size;
    bool finished = false;
    bool grew = false;
    while (!finished) {
        const qint64 want = std::min(remaining, kChunk);
        // The last chunk asks for a byte more: a small file is read, and found not to have grown,
        // by one call.
        const qint64 ask = want < kChunk ? want + 1 : want;
        qint64 got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, in.data() + got, static_cast<size_t>(ask - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                d.readError = true;
                d.failure = errno;
                break;
            }
            got += n;
            if (n == 0 || got >= want)
                break;
        }
        if (d.readError)
            break;
        if (got > want) {
            grew = true;
            got = want;
        }
        if (want > 0 && got == 0)
            d.changed = true;  // shorter than announced
        remaining -= got;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(in.constData()), static_cast<uInt>(got));
        const bool last = remaining == 0 || got == 0;
        if (store) {
            d.data.append(in.constData(), static_cast<qsizetype>(got));
            finished = last;
            continue;
        }
        z_stream& zs = *stream;
        zs.next_in = reinterpret_cast<Bytef*>(in.data());
        zs.avail_in = static_cast<uInt>(got);
        int rc = Z_OK;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out);
            zs.avail_out = sizeof(out);
            rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
            d.data.append(out, static_cast<qsizetype>(sizeof(out) - zs.avail_out));
        } while (zs.avail_out == 0 || (last && rc != Z_STREAM_END));
        finished = last;
    }
    d.size = size - remaining;
    d.crc = static_cast<quint32>(crc);
    // The room reserved was the file's size: what waits for the writer holds only its own bytes.
    if (d.data.capacity() - d.data.size() > 4096)
        d.data.squeeze();
    // A read that stopped short of what it asked for met the end of the file; one that filled the
    // whole last chunk did not look past it.
    char more = 0;
    if (!d.readError && !d.changed && (grew || (size > 0 && size % kChunk == 0 && platform::readFully(fd, &more, 1) > 0)))
        d.changed = true;  // it grew
    return d;
}

DeflateAhead::DeflateAhead(std::function<FileAt(quint32 number)> pathOf)
    : m_pathOf(std::move(pathOf))
{
    const int cores = std::max(1, QThread::idealThreadCount());
    m_pool.setMaxThreadCount(cores);
    m_maxAhead = cores * 3 * 64;
}

DeflateAhead::~DeflateAhead() { m_pool.waitForDone(); }

int DeflateAhead::add(quint32 number, qint64 size, int level, quint32 dosTime)
{
    if (level < 0)
        return -1;
    Job j;
    j.number = number;
    j.dosTime = dosTime;
    j.size = size;
    j.level = static_cast<qint8>(level);
    m_jobs.push_back(std::move(j));
    return static_cast<int>(m_jobs.size()) - 1;
}

void DeflateAhead::startFrom(int job)
{
    // Small files go to the workers in batches: one hand-over per file would cost more than
    // deflating it. Each file still has its own result, ready as soon as it is done.
    struct Work {
        FileAt file;
        qint64 size;
        int level;
        quint32 dosTime;
    };
    std::vector<Work> work;
    std::vector<Job*> jobs;
    qint64 batchBytes = 0;
    const auto handOver = [&] {
        if (work.empty())
            return;
        auto batch = std::make_shared<Batch>(work.size());
        for (size_t i = 0; i < jobs.size(); ++i) {
            jobs[i]->batch = batch.get();
            jobs[i]->slot = static_cast<quint16>(i);
        }
        m_batches.emplace(batch.get(), batch);
        m_pool.start([batch, work = std::move(work), password = m_password, streamAbove = m_streamAbove] {
            for (size_t i = 0; i < work.size(); ++i) {
                const Work& w = work[i];
                batch->results[i] = w.size > streamAbove ? checksumFile(w.file, w.size) : deflateFile(w.file, w.size, w.level);
                Deflated& d = batch->results[i];
                // Left to the writer when the system gives no random bytes for the header.
                if (!password.isEmpty() && !d.streamed && d.opened && !d.readError)
                    d.encrypted = encryptEntryData(password, w.dosTime, d.data);
                batch->completed.fetch_add(1, std::memory_order_release);
                batch->completed.notify_all();
            }
        });
        work.clear();
        jobs.clear();
        batchBytes = 0;
    };
    const auto start = [&](Job& j) {
        j.started = true;
        m_bytesAhead += heldBytes(j.size);
        work.push_back({m_pathOf(j.number), j.size, j.level, j.dosTime});
        jobs.push_back(&j);
        batchBytes += std::min(j.size, m_streamAbove);
    };
    if (Job& j = m_jobs[static_cast<size_t>(job)]; job < m_next && !j.started && !j.released) {
        // Passed over when a later file was asked for first (libzip writes the entries an update
        // replaces before those it adds): started alone now.
        start(j);
        handOver();
    }
    m_next = std::max(m_next, job);
    if (m_next > job && m_maxAhead - (m_next - job) < kBatchFiles)
        return;  // refilled a batch at a time
    while (m_next < static_cast<int>(m_jobs.size())
           && (m_next == job || (m_next - job < m_maxAhead && m_bytesAhead < kMaxBytesAhead))) {
        Job& j = m_jobs[static_cast<size_t>(m_next)];
        if (!j.started && !j.released) {
            start(j);
            if (batchBytes >= kBatchBytes || static_cast<int>(work.size()) >= kBatchFiles)
                handOver();
        }
        ++m_next;
    }
    handOver();
}

std::shared_ptr<const Deflated> DeflateAhead::resultOf(const Job& j) const
{
    if (!j.started || j.released || j.batch->completed.load(std::memory_order_acquire) <= j.slot)
        return nullptr;
    // Shares the batch's life, without a count of its own.
    return std::shared_ptr<const Deflated>(m_batches.at(j.batch), &j.batch->results[j.slot]);
}

void DeflateAhead::waitFor(const Job& j)
{
    for (int done = j.batch->completed.load(std::memory_order_acquire); done <= j.slot;
         done = j.batch->completed.load(std::memory_order_acquire))
        j.batch->completed.wait(done, std::memory_order_acquire);
}

std::shared_ptr<const Deflated> DeflateAhead::take(int job)
{
    if (job < 0 || job >= static_cast<int>(m_jobs.size()))
        return nullptr;
    const Job& j = m_jobs[static_cast<size_t>(job)];
    if (j.released)
        return nullptr;
    startFrom(job);
    waitFor(j);
    return resultOf(j);
}

std::shared_ptr<const Deflated> DeflateAhead::poll(int job)
{
    if (job < 0 || job >= static_cast<int>(m_jobs.size()) || m_jobs[static_cast<size_t>(job)].released)
        return nullptr;
    startFrom(job);
    return resultOf(m_jobs[static_cast<size_t>(job)]);
}

void DeflateAhead::release(int job)
{
    if (job < 0 || job >= static_cast<int>(m_jobs.size()))
        return;
    Job& j = m_jobs[static_cast<size_t>(job)];
    if (j.released)
        return;
    j.released = true;
    if (!j.started)
        return;
    Batch* batch = j.batch;
    waitFor(j);
    // Its data goes now; the batch when all its files are released.
    batch->results[j.slot] = Deflated{};
    m_bytesAhead -= heldBytes(j.size);
    if (++batch->released == batch->results.size())
        m_batches.erase(batch);
}

} // namespace kvr::zip
