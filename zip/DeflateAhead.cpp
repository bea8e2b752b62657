#include "DeflateAhead.h"

#include <QFile>

#include <zlib.h>

namespace kvr::zip {

namespace {
constexpr qint64 kChunk = 256 * 1024;
constexpr qint64 kMaxBytesAhead = 256LL * 1024 * 1024;
} // namespace

Deflated deflateFile(const QString& path, qint64 size, int level)
{
    Deflated d;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return d;
    d.opened = true;
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        d.readError = true;
        return d;
    }
    d.data.reserve(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(size))));
    QByteArray in(kChunk, Qt::Uninitialized);
    uLong crc = crc32(0, nullptr, 0);
    char out[64 * 1024];
    qint64 remaining = size;
    bool finished = false;
    while (!finished) {
        const qint64 want = std::min(remaining, kChunk);
        qint64 got = 0;
        if (want > 0) {
            got = f.read(in.data(), want);
            if (got < 0) {
                d.readError = true;
                break;
            }
            if (got == 0)
                d.changed = true;  // shorter than announced
        }
        remaining -= got;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(in.constData()), static_cast<uInt>(got));
        const bool last = remaining == 0 || got == 0;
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
    deflateEnd(&zs);
    d.size = size - remaining;
    d.crc = static_cast<quint32>(crc);
    if (!d.readError && !d.changed && !f.atEnd() && !f.read(1).isEmpty())
        d.changed = true;  // it grew
    return d;
}

DeflateAhead::DeflateAhead()
{
    const int cores = std::max(1, QThread::idealThreadCount());
    m_pool.setMaxThreadCount(cores);
    m_maxAhead = cores * 3;
}

DeflateAhead::~DeflateAhead() { m_pool.waitForDone(); }

int DeflateAhead::add(const QString& path, qint64 size, int level)
{
    if (size > kMaxFileSize || level <= 0)
        return -1;
    Job j;
    j.path = path;
    j.size = size;
    j.level = level;
    m_jobs.push_back(std::move(j));
    return static_cast<int>(m_jobs.size()) - 1;
}

void DeflateAhead::startFrom(int job)
{
    m_next = std::max(m_next, job);
    while (m_next < static_cast<int>(m_jobs.size())
           && (m_next == job || (m_next - job < m_maxAhead && m_bytesAhead < kMaxBytesAhead))) {
        Job& j = m_jobs[static_cast<size_t>(m_next)];
        if (!j.started && !j.released) {
            auto task = std::make_shared<std::packaged_task<Deflated()>>(
                [path = j.path, size = j.size, level = j.level] { return deflateFile(path, size, level); });
            j.future = task->get_future();
            j.started = true;
            m_bytesAhead += j.size;
            m_pool.start([task] { (*task)(); });
        }
        ++m_next;
    }
}

std::shared_ptr<const Deflated> DeflateAhead::take(int job)
{
    if (job < 0 || job >= static_cast<int>(m_jobs.size()))
        return nullptr;
    Job& j = m_jobs[static_cast<size_t>(job)];
    if (j.released)
        return nullptr;
    if (!j.result) {
        startFrom(job);
        j.result = std::make_shared<const Deflated>(j.future.get());
    }
    return j.result;
}

void DeflateAhead::release(int job)
{
    if (job < 0 || job >= static_cast<int>(m_jobs.size()))
        return;
    Job& j = m_jobs[static_cast<size_t>(job)];
    if (j.released)
        return;
    if (j.started && !j.result)
        j.future.wait();
    if (j.started)
        m_bytesAhead -= j.size;
    j.released = true;
    j.result.reset();
}

} // namespace kvr::zip
