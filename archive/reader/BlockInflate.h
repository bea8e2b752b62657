#pragma once
// One block of a data segment, read back: a chunk of at most 16384 bytes as one complete zlib
// stream (archive/BlockCodec.h writes them).

namespace kvr::archive {

constexpr int kBlockSize = 16384;

// Decodes one zlib stream into out (kBlockSize bytes); -1 unless the stream is complete and fits.
int inflateBlock(const char* data, int length, char* out);

} // namespace kvr::archive
