#pragma once
// Compression of the files an add writes, ahead of the writer and on every core: while entry n is
// written, worker threads deflate the next files into memory (or, at level 0, only read them). A
// new archive's writer takes them as they are done; libzip, which writes a changed archive, takes
// them as already compressed data and only copies (and, with a password, encrypts) them. Files
// too large for memory are deflated in chunks as they are written (DeflateStream). Files are
// named as the search found them (FileAt), never read through a link.

#include "zip/NativeTree.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kvr::zip {

struct Deflated {
    bool streamed = false;  // too large for memory: only its CRC, the data comes from a DeflateStream
    bool opened = false;
    bool readError = false;
    bool changed = false;   // the file was not the size announced
    int failure = 0;        // why it did not open or read: errno, or NotRegularFile
    qint64 size = 0;        // bytes read
    quint32 crc = 0;
    QByteArray data;        // raw deflate stream, or at level 0 the bytes themselves
    bool encrypted = false; // `data` encrypted behind its header (see DeflateAhead::encryptWith)
};

// Deflates a file's first `size` bytes at `level`; level 0 only reads them.
Deflated deflateFile(const FileAt& file, qint64 size, int level);
// Only the CRC and length of a file's first `size` bytes.
Deflated checksumFile(const FileAt& file, qint64 size);

// One large file deflated in chunks on the pool and handed out in order as one raw deflate
// stream (each chunk primed with the 32 KB before it, all but the last ending on a sync flush).
// The memory held is a few chunks, whatever the file's size.
class DeflateStream {
public:
    // What a worker makes of one chunk read.
    struct Chunk {
        QByteArray data;  // empty when it could not be deflated
        quint32 crc = 0;  // of the bytes read
        qint64 length = 0;
    };

    DeflateStream(QThreadPool* pool, FileAt file, qint64 size, int level);
    ~DeflateStream();
    bool open();
    // Whether read() answers without waiting for the workers; the next chunks are started.
    bool ready();
    // Starts chunks until `wanted` (at most a few per core) are deflated or being deflated, or
    // the file is read; returns how many are.
    int keepStarted(int wanted);
    // Every chunk is started: the workers need the next file's.
    bool allStarted() const { return m_read >= m_size || m_error || m_short; }
    // Chunks started and not yet read out.
    int inFlight() const { return static_cast<int>(m_pending.size()); }
    // Compressed bytes into `out`; 0 at the end; -1 on a read error.
    qint64 read(char* out, qint64 max);
    // The CRC of what was read, once read() has given 0.
    quint32 crc() const { return m_crc; }
    qint64 bytesRead() const { return m_read; }
    bool grew() const { return m_grew; }
    // The file ended before its size: the stream ends where it did.
    bool shortened() const { return m_short; }

private:
    bool submitNext();

    QThreadPool* m_pool;
    FileAt m_at;
    QFile* m_file;
    qint64 m_size;
    int m_level;
    qint64 m_read = 0;
    quint32 m_crc = 0;
    bool m_grew = false;
    bool m_error = false;
    bool m_short = false;
    bool m_ended = false;
    QByteArray m_window;  // the last 32 KB read, the next chunk's dictionary
    std::deque<std::future<Chunk>> m_pending;
    QByteArray m_current;
    qsizetype m_offset = 0;
    int m_maxPending = 8;
};

class DeflateAhead {
public:
    // Files above this size are not taken into memory but streamed.
    static constexpr qint64 kMaxFileSize = 32LL * 1024 * 1024;
    // A new archive's writer streams files above this size: deflated in chunks on every core,
    // none of them holds the files after it back while one worker deflates it alone.
    static constexpr qint64 kStreamedAbove = 2LL * 1024 * 1024;

    // Files are named by number; `pathOf` gives a number's file when its turn comes, so that an
    // add of many files keeps no path per file here.
    explicit DeflateAhead(std::function<FileAt(quint32 number)> pathOf);
    ~DeflateAhead();  // waits for the workers
    DeflateAhead(const DeflateAhead&) = delete;
    DeflateAhead& operator=(const DeflateAhead&) = delete;

    void reserve(size_t files) { m_jobs.reserve(files); }
    // The workers also encrypt what they make, each file's data behind a header of its own
    // (traditional PKWARE), for an archive whose writer takes it as it is.
    void encryptWith(const QByteArray& password) { m_password = password; }
    // Files above `size` are only checksummed ahead (`streamed`): their data is deflated in chunks
    // on every core when it is written, instead of by one worker into memory. kMaxFileSize unless set.
    void streamAbove(qint64 size) { m_streamAbove = std::min(size, kMaxFileSize); }
    // Registers the next file in writing order; returns its job, -1 when it is not taken.
    // Level 0 reads the file into memory as it is. `dosTime`: the entry's, for its encryption.
    int add(quint32 number, qint64 size, int level, quint32 dosTime = 0);
    // The file deflated when it is done, else null at once; the files after it keep starting.
    std::shared_ptr<const Deflated> poll(int job);
    // The deflated file (waiting for it, and starting the next ones); null once released.
    // A file above the streamed size comes back `streamed`: its CRC only.
    std::shared_ptr<const Deflated> take(int job);
    void release(int job);
    QThreadPool* pool() { return &m_pool; }

private:
    // A worker takes files in batches of this many, or of this many bytes.
    static constexpr int kBatchFiles = 128;
    static constexpr qint64 kBatchBytes = 512 * 1024;

    void startFrom(int job);
    // What a job keeps in memory until it is released.
    qint64 heldBytes(qint64 size) const { return size > m_streamAbove ? 0 : size; }

    // Files handed to a worker together; their results, in order, as they are done.
    struct Batch {
        explicit Batch(size_t files) : results(files) {}
        std::vector<Deflated> results;
        std::atomic<int> completed{0};  // results done, from the first
        size_t released = 0;
    };
    // One per file of the add: kept small.
    struct Job {
        qint64 size = 0;
        Batch* batch = nullptr;  // once started
        quint32 number = 0;
        quint32 dosTime = 0;
        quint16 slot = 0;        // in its batch
        qint8 level = 6;
        bool started = false;
        bool released = false;
    };
    // The result of a started job, once it is done; else null.
    std::shared_ptr<const Deflated> resultOf(const Job& j) const;
    // Until a started job is done.
    static void waitFor(const Job& j);

    std::function<FileAt(quint32)> m_pathOf;
    QByteArray m_password;
    qint64 m_streamAbove = kMaxFileSize;
    std::vector<Job> m_jobs;
    // The batches not yet released whole (a worker holds its own until it is done).
    std::unordered_map<const Batch*, std::shared_ptr<Batch>> m_batches;
    QThreadPool m_pool;
    qint64 m_bytesAhead = 0;
    int m_next = 0;
    int m_maxAhead = 8;
};

} // namespace kvr::zip
