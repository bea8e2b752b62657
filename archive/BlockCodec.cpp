#include "archive/BlockCodec.h"

#include <zlib.h>

namespace kvr::archive {

namespace {
// zlib header, one stored-block header and the Adler-32 trailer: a stored stream never fits
// into kBlockSize bytes beyond this chunk length.
constexpr int kLargestStorableChunk = kBlockSize - 2 - 5 - 4;

// One deflate state per thread, reset for each block: a block is still one complete zlib stream
// of its own, but setting up a state costs hundreds of kilobytes of memory that the allocator
// would take from the system and give back for every 16 KB block.
class ThreadStreams {
public:
    ~ThreadStreams()
    {
        if (m_deflateLevel != kNone)
            deflateEnd(&m_deflate);
    }

    z_stream* deflater(int level)
    {
        if (m_deflateLevel == level)
            return deflateReset(&m_deflate) == Z_OK ? &m_deflate : nullptr;
        if (m_deflateLevel != kNone)
            deflateEnd(&m_deflate);
        m_deflate = z_stream{};
        m_deflateLevel = deflateInit(&m_deflate, level) == Z_OK ? level : kNone;
        return m_deflateLevel == kNone ? nullptr : &m_deflate;
    }

private:
    static constexpr int kNone = 100;
    z_stream m_deflate{};
    int m_deflateLevel = kNone;
};

ThreadStreams& threadStreams()
{
    thread_local ThreadStreams streams;
    return streams;
}

} // namespace

int compressBlock(const char* chunk, int length, int level, char* out)
{
    // Level 0 cannot shrink a chunk, so a long one would be stored raw anyway: skip zlib for it.
    if (level == Z_NO_COMPRESSION && length > kLargestStorableChunk)
        return -length;

    z_stream* stream = threadStreams().deflater(level);
    if (!stream)
        return 0;
    stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk));
    stream->avail_in = uInt(length);
    stream->next_out = reinterpret_cast<Bytef*>(out);
    stream->avail_out = kBlockSize;
    const int result = deflate(stream, Z_FINISH);
    const int produced = kBlockSize - int(stream->avail_out);
    if (result == Z_STREAM_END)
        return produced;
    if (result == Z_OK)
        return -length;
    return 0;
}

} // namespace kvr::archive
