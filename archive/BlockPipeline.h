#pragma once
// Reads the files of an archive one after another, chunk by chunk, and compresses the chunks
// ahead on worker threads, handing files and chunks back strictly in list order. The read-ahead
// runs across file boundaries, so that the workers stay busy on a tree of many small files too.
// Blocks are independent zlib streams, so the result of each is the same whichever thread made it.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

class QThreadPool;

namespace kvr::archive {

struct CompressedBlock {
    QByteArray chunk;      // the bytes read; empty when the source yielded nothing more
    QByteArray output;     // the zlib stream when result > 0
    int result = 0;        // as compressBlock()
    bool readFailed = false;
};

// A file of the list, as the pipeline opened it.
struct PipelineFile {
    enum State { Opened, Missing, Unreadable };
    State state = Missing;     // Missing: gone, or no longer a plain file
    qint64 size = 0;           // when opened; its blocks cover this many bytes at most
    quint32 dosDateTime = 0;   // its last write
};

class BlockPipeline {
public:
    // files: Linux paths, in writing order. pool nullptr: every block is read and compressed on
    // the calling thread when it is asked for; else up to depth batches of blocks are read and
    // compressed ahead.
    BlockPipeline(const QStringList& files, int level, QThreadPool* pool, int depth);
    ~BlockPipeline();
    BlockPipeline(const BlockPipeline&) = delete;
    BlockPipeline& operator=(const BlockPipeline&) = delete;

    // The next file of the list. Its blocks follow through next() until its size is covered, or
    // a block with an empty chunk (it shrank) or readFailed ends it early.
    PipelineFile nextFile();
    std::shared_ptr<CompressedBlock> next();

private:
    struct Batch;
    struct Item {
        bool isFile = false;
        PipelineFile file;
        std::shared_ptr<CompressedBlock> block;
        std::shared_ptr<Batch> batch;  // the batch compressing the block
    };

    void readAhead();
    // Reads the next item of the list into m_items: a file's start, or one block of the open file.
    bool readItem(std::vector<std::shared_ptr<CompressedBlock>>& batch);
    void dispatch(std::vector<std::shared_ptr<CompressedBlock>>& blocks);
    Item take();

    QStringList m_files;
    qsizetype m_nextFile = 0;
    int m_open = -1;  // the file being read, while it has bytes left
    qint64 m_unread = 0;
    int m_level;
    QThreadPool* m_pool;
    std::size_t m_maxBlocksAhead;
    std::size_t m_blocksAhead = 0;
    std::deque<Item> m_items;
};

} // namespace kvr::archive
