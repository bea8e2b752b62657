#pragma once
// Decoder of the LZRW1-KH blocks found in the old "ECS" segments of split archives.

#include <cstdint>

namespace kvr::archive {

// Largest block, and largest decoded block, an "ECS" segment may hold.
constexpr int kLzrw1KHBlockSize = 32768;

// Decodes one block of sourceLength bytes into dest, which holds kLzrw1KHBlockSize bytes.
// Returns the number of bytes written, or -1 for a corrupt block (a copy reaching before the
// start of the output, an item running past the end of the input, or more output than dest holds);
// nothing outside the two buffers is ever read or written.
int Lzrw1KHDecompress(const std::uint8_t* source, std::uint8_t* dest, std::uint16_t sourceLength);

} // namespace kvr::archive
