#pragma once
// Reads a source file chunk by chunk and compresses the chunks ahead on worker threads, handing
// them back strictly in file order. Blocks are independent zlib streams, so the result of each
// is the same whichever thread made it.

#include <QByteArray>

#include <deque>
#include <future>
#include <memory>
#include <vector>

class QIODevice;
class QThreadPool;

namespace kvr::archive {

struct CompressedBlock {
    QByteArray chunk;      // the bytes read; empty when the source yielded nothing
    QByteArray output;     // the zlib stream when result > 0
    int result = 0;        // as compressBlock()
    bool readFailed = false;
};

class BlockPipeline {
public:
    // pool nullptr: every block is compressed on the calling thread when it is asked for; else
    // up to depth batches of blocks are read and compressed ahead.
    BlockPipeline(QIODevice& source, qint64 size, int level, QThreadPool* pool, int depth);
    ~BlockPipeline();
    BlockPipeline(const BlockPipeline&) = delete;
    BlockPipeline& operator=(const BlockPipeline&) = delete;

    std::shared_ptr<CompressedBlock> next();

private:
    void readAhead();
    std::shared_ptr<CompressedBlock> readChunk();

    // Chunks travel to the workers in batches: one hand-over per 16 KB block would cost about as
    // much as compressing it.
    struct Pending {
        std::vector<std::shared_ptr<CompressedBlock>> blocks;
        std::size_t taken = 0;
        std::future<void> done;
    };
    QIODevice& m_source;
    qint64 m_unread;
    int m_level;
    QThreadPool* m_pool;
    std::size_t m_depth;
    bool m_ended = false;
    std::deque<Pending> m_pending;
};

} // namespace kvr::archive
