#pragma once
// The pictures of an icon file (.ico) as the self-extracting programs carry them, decoded without
// Qt so that the stand-alone programs can show theirs: the bitmap kinds of the format (1, 4 and 8
// bits with a palette, 24 and 32 bits, the transparency mask). Pictures stored as PNG inside the
// file are passed over.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kvr::plain {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // top row first, four bytes a pixel: red, green, blue, alpha
};

// The largest bitmap picture of the file; nullopt when it holds none that can be read.
std::optional<RgbaImage> decodeIco(std::string_view file);

} // namespace kvr::plain
