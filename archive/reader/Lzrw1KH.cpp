/*
 * Decodes one LZRW1-KH block. A first byte equal to the stored flag means the rest is copied as it
 * is. Otherwise that byte is passed over, and big-endian 16-bit control words each govern the next
 * sixteen items: a clear bit is one literal byte, and a set bit is a two-byte back-reference or a
 * four-byte run of one byte. Every read and write is checked against the input length and the
 * 32768-byte output before it happens.
 */
#include "archive/reader/Lzrw1KH.h"

namespace kvr::archive {

namespace {
constexpr std::uint8_t kStoredFlag = 0x80;
}

int Lzrw1KHDecompress(const std::uint8_t* source, std::uint8_t* dest, std::uint16_t sourceLength)
{
    const int length = sourceLength;
    if (length == 0)
        return 0;
    if (source[0] == kStoredFlag) {
        if (length - 1 > kLzrw1KHBlockSize)
            return -1;
        for (int i = 1; i < length; ++i)
            dest[i - 1] = source[i];
        return length - 1;
    }

    int in = 1;
    int out = 0;
    std::uint16_t control = 0;
    int bitsLeft = 0;
    while (in < length) {
        if (bitsLeft == 0) {
            if (in + 2 > length)
                return -1;
            control = std::uint16_t((source[in] << 8) | source[in + 1]);
            in += 2;
            bitsLeft = 16;
            // The block may end right after this word: the loop condition decides.
            continue;
        }
        const bool isItem = (control & 0x8000) != 0;
        control = std::uint16_t(control << 1);
        --bitsLeft;

        if (!isItem) {
            if (out >= kLzrw1KHBlockSize)
                return -1;
            dest[out++] = source[in++];
            continue;
        }
        if (in + 2 > length)
            return -1;
        const int b0 = source[in];
        const int b1 = source[in + 1];
        const int offset = (b0 << 4) | (b1 >> 4);
        if (offset != 0) {
            const int count = (b1 & 0x0F) + 3;
            // Example: bytes 0x01 0x23 give offset (0x01 << 4) | 0x2 = 18 and count 3 + 3 = 6, so
            // six bytes are copied starting 18 back.
            if (offset > out || out + count > kLzrw1KHBlockSize)
                return -1;
            // Byte by byte: the copy may overlap the bytes it produces.
            for (int i = 0; i < count; ++i, ++out)
                dest[out] = dest[out - offset];
            in += 2;
        } else {
            // An offset of zero means b0 is 0 and b1 is below 16, so a run holds 16 to 4111 bytes.
            // Example: b1 0x01 and next byte 0x00 give 256 + 16 = 272 copies of the fourth byte.
            if (in + 4 > length)
                return -1;
            const int count = (b1 << 8) + source[in + 2] + 16;
            if (out + count > kLzrw1KHBlockSize)
                return -1;
            const std::uint8_t value = source[in + 3];
            for (int i = 0; i < count; ++i)
                dest[out++] = value;
            in += 4;
        }
    }
    return out;
}

} // namespace kvr::archive
