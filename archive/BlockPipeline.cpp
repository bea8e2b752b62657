#include "archive/BlockPipeline.h"

#include "archive/BlockCodec.h"

#include <QIODevice>
#include <QThreadPool>

namespace kvr::archive {

namespace {
constexpr std::size_t kBatch = 8;

void compress(CompressedBlock& block, int level)
{
    block.output.resize(kBlockSize);
    block.result = compressBlock(block.chunk.constData(), int(block.chunk.size()), level, block.output.data());
}
} // namespace

BlockPipeline::BlockPipeline(QIODevice& source, qint64 size, int level, QThreadPool* pool, int depth)
    : m_source(source), m_unread(size), m_level(level), m_pool(pool), m_depth(std::size_t(depth < 1 ? 1 : depth))
{
}

BlockPipeline::~BlockPipeline()
{
    // Workers still hold their blocks; wait so none outlives the run that started it.
    for (Pending& p : m_pending) {
        if (p.done.valid())
            p.done.wait();
    }
}

std::shared_ptr<CompressedBlock> BlockPipeline::readChunk()
{
    auto block = std::make_shared<CompressedBlock>();
    const qint64 want = std::min<qint64>(kBlockSize, m_unread);
    block->chunk.resize(want);
    const qint64 got = want > 0 ? m_source.read(block->chunk.data(), want) : 0;
    if (got < 0) {
        block->readFailed = true;
        block->chunk.clear();
        m_ended = true;
        return block;
    }
    block->chunk.resize(got);
    m_unread -= got;
    if (got == 0)
        m_ended = true;
    return block;
}

void BlockPipeline::readAhead()
{
    while (!m_ended && m_pending.size() < m_depth) {
        Pending p;
        while (!m_ended && p.blocks.size() < kBatch) {
            p.blocks.push_back(readChunk());
            if (p.blocks.back()->chunk.isEmpty())
                break;
        }
        auto promise = std::make_shared<std::promise<void>>();
        p.done = promise->get_future();
        m_pool->start([blocks = p.blocks, level = m_level, promise] {
            for (const auto& block : blocks) {
                if (!block->chunk.isEmpty())
                    compress(*block, level);
            }
            promise->set_value();
        });
        m_pending.push_back(std::move(p));
    }
}

std::shared_ptr<CompressedBlock> BlockPipeline::next()
{
    if (!m_pool) {
        if (m_ended)
            return std::make_shared<CompressedBlock>();
        auto block = readChunk();
        if (!block->chunk.isEmpty())
            compress(*block, m_level);
        return block;
    }
    readAhead();
    if (m_pending.empty())
        return std::make_shared<CompressedBlock>();
    Pending& front = m_pending.front();
    if (front.done.valid())
        front.done.wait();
    std::shared_ptr<CompressedBlock> block = front.blocks[front.taken++];
    if (front.taken == front.blocks.size()) {
        m_pending.pop_front();
        readAhead();
    }
    return block;
}

} // namespace kvr::archive
