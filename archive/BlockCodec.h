#pragma once
// One block of a data segment: a chunk of at most 16384 bytes as one complete zlib stream, or the
// chunk itself when its zlib form does not fit into 16384 bytes.

#include "archive/reader/BlockInflate.h"

namespace kvr::archive {

// Compresses a chunk at a zlib level (0, 1, -1 or 9) into out (kBlockSize bytes). Returns the
// length of the zlib stream, minus the chunk's length when it must be stored raw, 0 when zlib failed.
int compressBlock(const char* chunk, int length, int level, char* out);

} // namespace kvr::archive
