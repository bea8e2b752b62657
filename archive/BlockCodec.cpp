#include "archive/BlockCodec.h"

#include <zlib.h>

namespace kvr::archive {

namespace {
// zlib header, one stored-block header and the Adler-32 trailer: a stored stream never fits
// into kBlockSize bytes beyond this chunk length.
constexpr int kLargestStorableChunk = kBlockSize - 2 - 5 - 4;
} // namespace

int compressBlock(const char* chunk, int length, int level, char* out)
{
    // Level 0 cannot shrink a chunk, so a long one would be stored raw anyway: skip zlib for it.
    if (level == Z_NO_COMPRESSION && length > kLargestStorableChunk)
        return -length;

    z_stream stream{};
    if (deflateInit(&stream, level) != Z_OK)
        return 0;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk));
    stream.avail_in = uInt(length);
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = kBlockSize;
    const int result = deflate(&stream, Z_FINISH);
    const int produced = kBlockSize - int(stream.avail_out);
    deflateEnd(&stream);
    if (result == Z_STREAM_END)
        return produced;
    if (result == Z_OK)
        return -length;
    return 0;
}

int inflateBlock(const char* data, int length, char* out)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return -1;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = uInt(length);
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = kBlockSize;
    const int result = inflate(&stream, Z_NO_FLUSH);
    const int produced = kBlockSize - int(stream.avail_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END ? produced : -1;
}

} // namespace kvr::archive
