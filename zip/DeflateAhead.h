#pragma once
// Compression of the files an add writes, ahead of libzip and on every core: while libzip writes
// entry n, worker threads deflate the next files into memory; libzip then takes those entries as
// already compressed data and only copies (and, with a password, encrypts) them. Files too large
// for memory are left to libzip's own streaming compression. Paths are Linux paths.

#include <QByteArray>
#include <QString>
#include <QThreadPool>

#include <future>
#include <memory>
#include <vector>

namespace kvr::zip {

struct Deflated {
    bool opened = false;
    bool readError = false;
    bool changed = false;   // the file was not the size announced
    qint64 size = 0;        // bytes read
    quint32 crc = 0;
    QByteArray data;        // raw deflate stream
};

// Deflates a file's first `size` bytes at `level`.
Deflated deflateFile(const QString& path, qint64 size, int level);

class DeflateAhead {
public:
    // Files above this size are not taken into memory.
    static constexpr qint64 kMaxFileSize = 32LL * 1024 * 1024;

    DeflateAhead();
    ~DeflateAhead();  // waits for the workers
    DeflateAhead(const DeflateAhead&) = delete;
    DeflateAhead& operator=(const DeflateAhead&) = delete;

    // Registers the next file in writing order; returns its number, -1 when it is not taken.
    int add(const QString& path, qint64 size, int level);
    // The deflated file (waiting for it, and starting the next ones); null once released.
    std::shared_ptr<const Deflated> take(int job);
    void release(int job);

private:
    void startFrom(int job);

    struct Job {
        QString path;
        qint64 size = 0;
        int level = 6;
        bool started = false;
        bool released = false;
        std::future<Deflated> future;
        std::shared_ptr<const Deflated> result;
    };
    std::vector<Job> m_jobs;
    QThreadPool m_pool;
    qint64 m_bytesAhead = 0;
    int m_next = 0;
    int m_maxAhead = 8;
};

} // namespace kvr::zip
