#include "archive/reader/BlockInflate.h"

#include <zlib.h>

namespace kvr::archive {

namespace {

// One inflate state per thread, reset for each block: a block is still one complete zlib stream
// of its own, but setting up a state costs memory the allocator would take from the system and
// give back for every 16 KB block.
class ThreadInflater {
public:
    ~ThreadInflater()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    z_stream* get()
    {
        if (m_ready)
            return inflateReset(&m_stream) == Z_OK ? &m_stream : nullptr;
        m_stream = z_stream{};
        m_ready = inflateInit(&m_stream) == Z_OK;
        return m_ready ? &m_stream : nullptr;
    }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

} // namespace

int inflateBlock(const char* data, int length, char* out)
{
    thread_local ThreadInflater inflater;
    z_stream* stream = inflater.get();
    if (!stream)
        return -1;
    stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream->avail_in = uInt(length);
    stream->next_out = reinterpret_cast<Bytef*>(out);
    stream->avail_out = kBlockSize;
    const int result = inflate(stream, Z_NO_FLUSH);
    const int produced = kBlockSize - int(stream->avail_out);
    return result == Z_STREAM_END ? produced : -1;
}

} // namespace kvr::archive
