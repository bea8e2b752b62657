#include "archive/BlockPipeline.h"

#include "archive/BlockCodec.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QThreadPool>

#include <atomic>
#include <future>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr::archive {

namespace {
// Chunks travel to the workers in batches: one hand-over per 16 KB block would cost about as
// much as compressing it.
constexpr std::size_t kBatch = 8;

void compress(CompressedBlock& block, int level)
{
    block.output.resize(kBlockSize);
    block.result = compressBlock(block.chunk.constData(), int(block.chunk.size()), level, block.output.data());
}

} // namespace

// A batch is compressed by whoever claims it first: a worker, or the writer when it needs the
// batch before any worker took it up, so that the writer never sleeps on work nobody started.
struct BlockPipeline::Batch {
    std::vector<std::shared_ptr<CompressedBlock>> blocks;
    int level = 1;
    std::atomic<bool> claimed{false};
    std::promise<void> promise;
    std::shared_future<void> done = promise.get_future().share();

    // True when this caller compressed it.
    bool run()
    {
        if (claimed.exchange(true))
            return false;
        for (const auto& block : blocks)
            compress(*block, level);
        promise.set_value();
        return true;
    }
    void wait()
    {
        if (!run())
            done.wait();
    }
};

namespace {

bool isPlainFile(const QByteArray& native)
{
    struct stat st {};
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

void closeFile(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
} // namespace

BlockPipeline::BlockPipeline(const QStringList& files, int level, QThreadPool* pool, int depth)
    : m_files(files), m_level(level), m_pool(pool), m_maxBlocksAhead(std::size_t(depth < 1 ? 1 : depth) * kBatch)
{
}

BlockPipeline::~BlockPipeline()
{
    // Workers still hold their blocks; wait so none outlives the run that started it.
    for (const Item& item : m_items) {
        if (item.batch)
            item.batch->wait();
    }
    closeFile(m_open);
}

bool BlockPipeline::readItem(std::vector<std::shared_ptr<CompressedBlock>>& batch)
{
    if (m_open < 0) {
        if (m_nextFile >= m_files.size())
            return false;
        Item item;
        item.isFile = true;
        // Plain system calls: a tree of many small files spends more on opening its files than on
        // their bytes. Non-blocking, so that a pipe put in place of a file cannot hold the run.
        const QByteArray native = QFile::encodeName(m_files.at(m_nextFile++));
        int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            item.file.state = isPlainFile(native) ? PipelineFile::Unreadable : PipelineFile::Missing;
            closeFile(fd);
        } else if (!S_ISREG(st.st_mode)) {
            item.file.state = PipelineFile::Missing;
            closeFile(fd);
        } else {
            item.file.state = PipelineFile::Opened;
            item.file.size = qint64(st.st_size);
            item.file.dosDateTime = platform::dosDateTimeOf(st.st_mtim.tv_sec);
            m_unread = item.file.size;
            if (m_unread > 0)
                m_open = fd;
            else
                closeFile(fd);
        }
        m_items.push_back(std::move(item));
        return true;
    }
    auto block = std::make_shared<CompressedBlock>();
    const qint64 want = std::min<qint64>(kBlockSize, m_unread);
    block->chunk.resize(want);
    const qint64 got = platform::readFully(m_open, block->chunk.data(), want);
    if (got <= 0) {
        block->readFailed = got < 0;
        block->chunk.clear();
        closeFile(m_open);  // the file ends here
    } else {
        block->chunk.resize(got);
        m_unread -= got;
        if (m_unread == 0)
            closeFile(m_open);
    }
    Item item;
    item.block = block;
    m_items.push_back(std::move(item));
    if (!block->chunk.isEmpty()) {
        batch.push_back(block);
        ++m_blocksAhead;
    }
    return true;
}

void BlockPipeline::dispatch(std::vector<std::shared_ptr<CompressedBlock>>& blocks)
{
    if (blocks.empty())
        return;
    auto batch = std::make_shared<Batch>();
    batch->level = m_level;
    // The batch's blocks are the last ones read.
    std::size_t marked = 0;
    for (auto it = m_items.rbegin(); it != m_items.rend() && marked < blocks.size(); ++it) {
        if (!it->isFile && !it->block->chunk.isEmpty()) {
            it->batch = batch;
            ++marked;
        }
    }
    batch->blocks = std::move(blocks);
    blocks.clear();
    m_pool->start([batch] { batch->run(); });
}

void BlockPipeline::readAhead()
{
    std::vector<std::shared_ptr<CompressedBlock>> batch;
    while (m_blocksAhead < m_maxBlocksAhead && readItem(batch)) {
        if (batch.size() == kBatch)
            dispatch(batch);
    }
    dispatch(batch);
}

BlockPipeline::Item BlockPipeline::take()
{
    if (m_pool) {
        readAhead();
    } else if (m_items.empty()) {
        std::vector<std::shared_ptr<CompressedBlock>> none;
        if (readItem(none) && !m_items.back().isFile && !m_items.back().block->chunk.isEmpty())
            compress(*m_items.back().block, m_level);
        m_blocksAhead = 0;
    }
    if (m_items.empty())
        return {};
    Item item = std::move(m_items.front());
    m_items.pop_front();
    if (item.batch)
        item.batch->wait();
    if (m_pool && !item.isFile && !item.block->chunk.isEmpty())
        --m_blocksAhead;
    return item;
}

PipelineFile BlockPipeline::nextFile()
{
    Item item = take();
    return item.isFile ? item.file : PipelineFile{};
}

std::shared_ptr<CompressedBlock> BlockPipeline::next()
{
    Item item = take();
    return item.block && !item.isFile ? item.block : std::make_shared<CompressedBlock>();
}

} // namespace kvr::archive
