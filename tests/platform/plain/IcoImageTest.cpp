/*
 * Builds icon files byte by byte and checks that decodeIco turns them into RGBA pixels with the
 * top row first. bitmap makes one picture: header, palette, colour rows and mask rows, bottom row
 * first, padded to four bytes. icoFile puts pictures behind a directory of offsets, and pixel
 * reads a decoded pixel back as 0xAARRGGBB for comparison. The tests cover each bit depth,
 * choosing the largest bitmap over PNG entries, refusing cut-short or oversized input, and the
 * shipped default icon.
 */
#include "platform/plain/IcoImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using kvr::plain::decodeIco;
using kvr::plain::RgbaImage;

namespace {

// Little-endian, low byte first: put16(s, 0x0102) appends 0x02, then 0x01.
void put16(std::string& s, unsigned v) { s += char(v & 0xff), s += char(v >> 8 & 0xff); }
void put32(std::string& s, std::uint32_t v) { put16(s, v & 0xffff), put16(s, v >> 16); }

// One bitmap picture as icon files hold it: the header, the palette, the colour rows and the mask
// rows, bottom row first, rows padded to four bytes. rows: top row first, one value per pixel
// (a palette index, or 0xAARRGGBB / 0xRRGGBB); mask: top row first, '1' where transparent.
std::string bitmap(int width, int height, int bits, const std::vector<std::uint32_t>& palette,
                   const std::vector<std::vector<std::uint32_t>>& rows, const std::vector<std::string>& mask)
{
    std::string s;
    // The header holds a height twice the picture's, because colour rows and mask rows are stacked
    // in one bitmap; 40 is the header's own size.
    put32(s, 40), put32(s, width), put32(s, height * 2), put16(s, 1), put16(s, bits);
    put32(s, 0), put32(s, 0), put32(s, 0), put32(s, 0), put32(s, std::uint32_t(palette.size())), put32(s, 0);
    // Each palette entry goes out low byte first, so 0xRRGGBB is stored as blue, green, red, zero.
    for (std::uint32_t c : palette)
        put32(s, c & 0xffffff);
    // Rows round up to whole 32-bit words: width 3 at 4 bits is 12 bits, so (12 + 31) / 32 * 4 = 4
    // bytes.
    const size_t colourRow = (size_t(width) * bits + 31) / 32 * 4;
    for (int y = height - 1; y >= 0; --y) {
        std::string row(colourRow, '\0');
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = rows[size_t(y)][size_t(x)];
            // At 24 or 32 bits the value goes out low byte first (B, G, R, then A), and 24 bits
            // drops the alpha byte.
            if (bits >= 24) {
                for (int b = 0; b < bits / 8; ++b)
                    row[size_t(x) * size_t(bits / 8) + size_t(b)] = char(v >> (8 * b) & 0xff);
            } else {
                const size_t bit = size_t(x) * size_t(bits);
                // Packs indices from the high bits down: at 4 bits, x = 0 shifts by 4 into the top
                // nibble and x = 1 by 0; at 1 bit, x = 0 shifts by 7.
                row[bit / 8] = char(row[bit / 8] | v << (8 - bits - bit % 8));
            }
        }
        s += row;
    }
    // The mask has one bit per pixel, padded alike: width 9 still takes 4 bytes.
    const size_t maskRow = (size_t(width) + 31) / 32 * 4;
    // An empty mask writes no mask rows at all.
    for (int y = height - 1; y >= 0 && !mask.empty(); --y) {
        std::string row(maskRow, '\0');
        for (int x = 0; x < width; ++x)
            if (mask[size_t(y)][size_t(x)] == '1')
                row[size_t(x) / 8] = char(row[size_t(x) / 8] | 0x80 >> (x % 8));
        s += row;
    }
    return s;
}

std::string icoFile(const std::vector<std::string>& pictures, int width = 0)
{
    std::string s;
    // Reserved zero, type 1, then the picture count.
    put16(s, 0), put16(s, 1), put16(s, unsigned(pictures.size()));
    // Picture data starts after the 6-byte header and one 16-byte entry per picture: one picture
    // starts at 22.
    std::uint32_t offset = 6 + 16 * std::uint32_t(pictures.size());
    for (const std::string& p : pictures) {
        s += char(width), s += char(width), s += '\0', s += '\0';
        // Every entry claims 1 plane and 32 bits, whatever depth the picture itself has.
        put16(s, 1), put16(s, 32), put32(s, std::uint32_t(p.size())), put32(s, offset);
        offset += std::uint32_t(p.size());
    }
    for (const std::string& p : pictures)
        s += p;
    return s;
}

std::uint32_t pixel(const RgbaImage& image, int x, int y)
{
    // Four bytes per pixel in R, G, B, A order, rows top first.
    const std::uint8_t* p = image.pixels.data() + (size_t(y) * size_t(image.width) + size_t(x)) * 4;
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

struct Case {
    const char* name;
    std::string file;
    std::vector<std::vector<std::uint32_t>> expected;  // 0xAARRGGBB, top row first
};

} // namespace

TEST(IcoImage, DecodesEachBitmapKindTopRowFirstWithItsTransparency)
{
    // The third pixel of the first case has alpha 0 and stays 0, so nonzero alpha elsewhere makes
    // alpha count as stored; when every alpha is zero, mask '1' gives 0x00 and '0' gives 0xff.
    const std::vector<Case> cases = {
        {"32 bits with alpha",
         icoFile({bitmap(2, 2, 32, {}, {{0xff112233, 0x80445566}, {0x00778899, 0xffaabbcc}}, {"00", "00"})}),
         {{0xff112233, 0x80445566}, {0x00778899, 0xffaabbcc}}},
        {"32 bits, alpha all zero: the mask decides",
         icoFile({bitmap(2, 1, 32, {}, {{0x00112233, 0x00445566}}, {"10"})}),
         {{0x00112233, 0xff445566}}},
        {"24 bits with a mask",
         icoFile({bitmap(3, 2, 24, {}, {{0x010203, 0x040506, 0x070809}, {0x0a0b0c, 0x0d0e0f, 0x101112}}, {"010", "001"})}),
         {{0xff010203, 0x00040506, 0xff070809}, {0xff0a0b0c, 0xff0d0e0f, 0x00101112}}},
        {"4-bit palette, odd width",
         icoFile({bitmap(3, 2, 4, {0x000000, 0xff0000, 0x00ff00, 0x0000ff}, {{1, 2, 3}, {3, 0, 1}}, {"000", "100"})}),
         {{0xffff0000, 0xff00ff00, 0xff0000ff}, {0x000000ff, 0xff000000, 0xffff0000}}},
        {"8-bit palette",
         icoFile({bitmap(2, 1, 8, {0x123456, 0xabcdef}, {{1, 0}}, {"00"})}),
         {{0xffabcdef, 0xff123456}}},
        {"1-bit palette",
         icoFile({bitmap(9, 1, 1, {0x000000, 0xffffff}, {{1, 0, 0, 0, 0, 0, 0, 0, 1}}, {"000000001"})}),
         {{0xffffffff, 0xff000000, 0xff000000, 0xff000000, 0xff000000, 0xff000000, 0xff000000, 0xff000000, 0x00ffffff}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = decodeIco(c.file);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->height, int(c.expected.size()));
        ASSERT_EQ(image->width, int(c.expected.front().size()));
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                EXPECT_EQ(pixel(*image, x, y), c.expected[size_t(y)][size_t(x)]) << x << "," << y;
    }
}

TEST(IcoImage, TakesTheLargestBitmapAndPassesOverPngPictures)
{
    const std::string small = bitmap(1, 1, 24, {}, {{0x111111}}, {"0"});
    const std::string large = bitmap(2, 2, 24, {}, {{0x222222, 0x222222}, {0x222222, 0x222222}}, {"00", "00"});
    // The PNG signature followed by filler bytes.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x');
    const auto image = decodeIco(icoFile({small, png, large}));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(pixel(*image, 1, 1), 0xff222222u);

    // With only PNG pictures there is nothing to decode.
    EXPECT_FALSE(decodeIco(icoFile({png})));
}

TEST(IcoImage, RefusesWhatIsNoIconOrIsCutShort)
{
    const std::string whole = icoFile({bitmap(4, 4, 24, {}, std::vector<std::vector<std::uint32_t>>(4, {1, 2, 3, 4}),
                                              {"0000", "0000", "0000", "0000"})});
    // Cuts at 0, inside the header (5), inside the directory entry (21), inside the bitmap header
    // (40), and with the last mask rows missing.
    for (size_t cut : {size_t(0), size_t(5), size_t(21), size_t(40), whole.size() - 20})
        EXPECT_FALSE(decodeIco(whole.substr(0, cut))) << cut;
    EXPECT_FALSE(decodeIco("GIF89a not an icon at all"));
    std::string huge = whole;
    // Offset 22 is the bitmap header; its width field at +4 becomes bytes 0x00, 0x10, that is
    // 0x1000 = 4096.
    huge[6 + 16 + 4] = '\x00', huge[6 + 16 + 5] = '\x10';  // width 4096
    EXPECT_FALSE(decodeIco(huge));
}

// The icon the programs fall back on, as it ships: opaque within, clear at its corners.
TEST(IcoImage, ReadsTheShippedDefaultIcon)
{
    std::ifstream in(KVR_DEFAULT_ICO, std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const auto image = decodeIco(bytes.str());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->height, 32);
    // A corner pixel is fully clear and the centre fully opaque.
    EXPECT_EQ(pixel(*image, 0, 0) >> 24, 0u);
    EXPECT_EQ(pixel(*image, 16, 16) >> 24, 255u);
}
