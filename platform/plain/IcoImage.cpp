/*
 * Decodes the bitmap pictures of an .ico file into RGBA rows, top row first. decodeIco walks the
 * file's directory of 16-byte entries, skips those reaching past the file's end or starting with
 * the PNG signature, hands each remaining one to decodeBitmap and keeps the picture with the most
 * pixels. decodeBitmap reads the colour rows, through the palette or directly, and then lays the
 * 1-bit mask over them where no alpha channel was given.
 */
#include "platform/plain/IcoImage.h"

#include <cstring>

namespace kvr::plain {

namespace {

// Little-endian reads; the caller must already have checked that the bytes lie within the data.
std::uint32_t le16(const unsigned char* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

// One picture: a BITMAPINFOHEADER, the palette, the colour rows, then the 1-bit mask rows, both
// bottom row first, each row padded to four bytes. The header's height counts both parts.
std::optional<RgbaImage> decodeBitmap(const unsigned char* data, std::size_t size)
{
    if (size < 40 || le32(data) < 40)
        return std::nullopt;
    const std::uint32_t headerSize = le32(data);
    const std::int32_t width = std::int32_t(le32(data + 4));
    const std::int32_t doubleHeight = std::int32_t(le32(data + 8));
    const std::uint32_t bits = le16(data + 14);
    const std::uint32_t compression = le32(data + 16);
    std::uint32_t colours = le32(data + 32);
    // The header's height covers the colour rows and the mask rows together, so a 32x32 icon
    // stores 64 here and yields 32.
    const std::int32_t height = doubleHeight / 2;
    if (compression != 0 || width <= 0 || height <= 0 || width > 512 || height > 512)
        return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return std::nullopt;
    // A zero or too-large colour count means the full palette of 2^bits entries, for example 256
    // at 8 bits.
    if (bits <= 8 && (colours == 0 || colours > (1u << bits)))
        colours = 1u << bits;
    if (bits > 8)
        colours = 0;

    const std::size_t paletteAt = headerSize;
    const std::size_t colourAt = paletteAt + std::size_t(colours) * 4;
    // Each row is padded to 32 bits: 20 pixels at 4 bits are 80 bits, rounded up to 96, so 12
    // bytes.
    const std::size_t colourRow = (std::size_t(width) * bits + 31) / 32 * 4;
    const std::size_t maskAt = colourAt + colourRow * std::size_t(height);
    // The mask has one bit a pixel, so the same 20 pixels take 4 bytes a row.
    const std::size_t maskRow = (std::size_t(width) + 31) / 32 * 4;
    if (headerSize > size || maskAt > size)
        return std::nullopt;
    // Some writers leave the mask out of 32-bit pictures, whose alpha says it all.
    const bool hasMask = maskAt + maskRow * std::size_t(height) <= size;
    if (!hasMask && bits != 32)
        return std::nullopt;

    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t(width) * std::size_t(height) * 4);
    bool anyAlpha = false;
    for (std::int32_t y = 0; y < height; ++y) {
        // Rows are stored bottom first, so output row y reads stored row height-1-y.
        const unsigned char* row = data + colourAt + colourRow * std::size_t(height - 1 - y);
        std::uint8_t* out = image.pixels.data() + std::size_t(y) * std::size_t(width) * 4;
        for (std::int32_t x = 0; x < width; ++x, out += 4) {
            if (bits == 32 || bits == 24) {
                const unsigned char* p = row + std::size_t(x) * (bits / 8);
                // Pixels are stored as blue, green, red (then alpha) and are swapped here into
                // red, green, blue order.
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                out[3] = bits == 32 ? p[3] : 255;
                anyAlpha = anyAlpha || (bits == 32 && p[3] != 0);
            } else {
                const std::size_t bit = std::size_t(x) * bits;
                // Pixels are packed from the high bit down: at 4 bits, x=3 lies at bit 12, so byte
                // 1 with shift 8-4-4=0, which is the low nibble.
                const unsigned shift = unsigned(8 - bits - bit % 8);
                const unsigned index = (row[bit / 8] >> shift) & ((1u << bits) - 1);
                const unsigned char* c = data + paletteAt + std::size_t(index) * 4;
                out[0] = c[2];
                out[1] = c[1];
                out[2] = c[0];
                out[3] = 255;
            }
        }
    }
    // The mask makes pixels transparent where no alpha channel says otherwise (a 32-bit picture
    // whose alpha is all zero was written for the mask alone).
    if (hasMask && !(bits == 32 && anyAlpha)) {
        for (std::int32_t y = 0; y < height; ++y) {
            // Mask rows also run bottom first; a set bit makes the pixel transparent and a clear
            // one makes it opaque.
            const unsigned char* row = data + maskAt + maskRow * std::size_t(height - 1 - y);
            std::uint8_t* out = image.pixels.data() + std::size_t(y) * std::size_t(width) * 4;
            for (std::int32_t x = 0; x < width; ++x)
                out[std::size_t(x) * 4 + 3] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        }
    }
    return image;
}

} // namespace

std::optional<RgbaImage> decodeIco(std::string_view file)
{
    const auto* data = reinterpret_cast<const unsigned char*>(file.data());
    // The icon header is a reserved word of 0, a type of 1 for an icon, then the count of entries.
    if (file.size() < 6 || le16(data) != 0 || le16(data + 2) != 1)
        return std::nullopt;
    const std::size_t count = le16(data + 4);
    if (6 + count * 16 > file.size())
        return std::nullopt;
    std::optional<RgbaImage> best;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* entry = data + 6 + i * 16;
        const std::size_t length = le32(entry + 8);
        const std::size_t offset = le32(entry + 12);
        // The bound is written as a subtraction so that offset plus length cannot overflow.
        if (offset > file.size() || length > file.size() - offset)
            continue;
        static const unsigned char kPng[] = {0x89, 'P', 'N', 'G'};
        if (length >= 4 && std::memcmp(data + offset, kPng, 4) == 0)
            continue;
        std::optional<RgbaImage> image = decodeBitmap(data + offset, length);
        // Of two pictures with equal pixel counts, the earlier one is kept.
        if (image && (!best || image->width * image->height > best->width * best->height))
            best = std::move(image);
    }
    return best;
}

} // namespace kvr::plain
