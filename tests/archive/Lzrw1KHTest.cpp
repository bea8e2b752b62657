/*
 * Runs Lzrw1KHDecompress on hand-built blocks and on blocks from the test encoder. Each block
 * starts with a flag byte. A 0x80 block holds its bytes as they are. A 0x40 block is followed by
 * big-endian 16-bit control words; their bits, most significant first, mark each of up to 16 items
 * as a literal byte (0) or as a two-byte copy or four-byte run (1). Every case goes through
 * decode, so a write outside the destination also fails the test.
 */
#include "archive/reader/Lzrw1KH.h"
#include "tests/archive/Lzrw1KHTestEncoder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>

#include <vector>

using kvr::archive::kLzrw1KHBlockSize;
using kvr::archive::Lzrw1KHDecompress;
using kvr::test::Lzrw1KHTestEncoder;

namespace {

// Decodes into a buffer with guard bytes on both sides, and checks they stay untouched.
int decode(const QByteArray& block, QByteArray* result = nullptr)
{
    // Exactly kLzrw1KHBlockSize usable bytes sit between two 32-byte guards filled with 0xA5, and
    // the decoder is given a pointer to that middle region.
    std::vector<quint8> buffer(kLzrw1KHBlockSize + 64, 0xA5);
    const int n = Lzrw1KHDecompress(reinterpret_cast<const quint8*>(block.constData()), buffer.data() + 32,
                                    quint16(block.size()));
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(buffer[i], 0xA5);
        EXPECT_EQ(buffer[buffer.size() - 1 - i], 0xA5);
    }
    // A negative result means the block was rejected, so nothing is copied out and result keeps
    // whatever it held before.
    if (result && n >= 0)
        *result = QByteArray(reinterpret_cast<const char*>(buffer.data() + 32), n);
    return n;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

} // namespace

TEST(Lzrw1KH, StoredBlockYieldsLengthMinusOne)
{
    QByteArray out;
    // A stored block yields its size minus the flag byte, so a lone 0x80 gives zero bytes.
    EXPECT_EQ(decode(bytes({0x80, 'a', 'b', 'c'}), &out), 3);
    EXPECT_EQ(out, QByteArray("abc"));
    EXPECT_EQ(decode(bytes({0x80}), &out), 0);
}

TEST(Lzrw1KH, CopyWithOffsetOneRepeatsLastByte18Times)
{
    // Control word: literal, then a copy (bit 1): 0100 0000 0000 0000.
    QByteArray out;
    // For the copy 0x00 0x1F, the offset is the first byte shifted left by 4 plus the high nibble
    // of the second (1), and the length is the low nibble plus 3 (18), so one 'x' becomes 19.
    EXPECT_EQ(decode(bytes({0x40, 0x40, 0x00, 'x', 0x00, 0x1F}), &out), 19);
    EXPECT_EQ(out, QByteArray(19, 'x'));
}

TEST(Lzrw1KH, RunItems)
{
    QByteArray out;
    // An item whose 12-bit offset field is zero is a run: the next 12 bits plus 16 give the count
    // and the last byte gives the value, so 0x000 gives 16 and 0xFFF gives 4111.
    EXPECT_EQ(decode(bytes({0x40, 0x80, 0x00, 0x00, 0x00, 0x00, 0x41}), &out), 16);
    EXPECT_EQ(out, QByteArray(16, 'A'));
    EXPECT_EQ(decode(bytes({0x40, 0x80, 0x00, 0x00, 0x0F, 0xFF, 0x41}), &out), 4111);
    EXPECT_EQ(out, QByteArray(4111, 'A'));
}

TEST(Lzrw1KH, ControlBitsBeyondTheLastItemEndCleanly)
{
    QByteArray out;
    // Decoding ends once the input ends on an item boundary, so control bits for items that never
    // arrive are ignored.
    EXPECT_EQ(decode(bytes({0x40, 0x7F, 0xFF, 'q'}), &out), 1);
    EXPECT_EQ(out, QByteArray("q"));
    EXPECT_EQ(decode(bytes({0x40, 0xFF, 0xFF}), &out), 0);
}

TEST(Lzrw1KH, NewControlWordAfterSixteenItems)
{
    // 16 literals, then a new control word announcing a copy of the last 3 bytes.
    QByteArray block = bytes({0x40, 0x00, 0x00});
    block += QByteArray("abcdefghijklmnop");
    block += bytes({0x80, 0x00, 0x00, 0x30});
    QByteArray out;
    // The second control word 0x8000 makes the first item a copy, and 0x00 0x30 means offset 3 and
    // length 3, which repeats "nop".
    EXPECT_EQ(decode(block, &out), 19);
    EXPECT_EQ(out, QByteArray("abcdefghijklmnopnop"));
}

TEST(Lzrw1KH, CorruptBlocksAreRejected)
{
    struct Case {
        const char* what;
        QByteArray block;
    };
    // Cut-off items or control words, copies that reach before the first output byte, and output
    // past the destination all return -1; the last case holds nine runs of 4111 bytes, 36999 in
    // all.
    const Case cases[] = {
        {"offset before the start", bytes({0x40, 0x40, 0x00, 'x', 0x00, 0x20})},
        {"copy item cut short", bytes({0x40, 0x80, 0x00, 0x00})},
        {"run item cut short", bytes({0x40, 0x80, 0x00, 0x00, 0x00, 0x00})},
        {"control word cut short", bytes({0x40, 0x00})},
        {"output beyond 32768", bytes({0x40, 0xFF, 0xFF, 0x00, 0x0F, 0xFF, 0x41, 0x00, 0x0F, 0xFF, 0x41, 0x00, 0x0F,
                                       0xFF, 0x41, 0x00, 0x0F, 0xFF, 0x41, 0x00, 0x0F, 0xFF, 0x41, 0x00, 0x0F, 0xFF,
                                       0x41, 0x00, 0x0F, 0xFF, 0x41, 0x00, 0x0F, 0xFF, 0x41, 0x00, 0x0F, 0xFF, 0x41})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.block), -1) << c.what;
    // A stored block longer than the destination.
    EXPECT_EQ(decode(char(0x80) + QByteArray(kLzrw1KHBlockSize + 1, 'z')), -1);
    // Eight runs of 4111 are 32888 bytes; seven fit.
    QByteArray seven = bytes({0x40, 0xFE, 0x00});
    for (int i = 0; i < 7; ++i)
        seven += bytes({0x00, 0x0F, 0xFF, 0x41});
    // Control 0xFE00 marks exactly seven run items, 28777 bytes, which fit in the destination.
    EXPECT_EQ(decode(seven), 7 * 4111);
}

TEST(Lzrw1KH, TestEncoderRoundTrips)
{
    QByteArray text;
    for (int i = 0; i < 300; ++i)
        text += "The quick brown fox " + QByteArray::number(i % 17) + QByteArray(i % 40, ' ');
    text += QByteArray(5000, '\0');
    QByteArray noise(3000, Qt::Uninitialized);
    QRandomGenerator rng(7);
    for (char& c : noise)
        c = char(rng.bounded(256));
    text += noise;
    // Truncation keeps the input within one destination block.
    text.truncate(kLzrw1KHBlockSize);
    const QByteArray block = Lzrw1KHTestEncoder::compress(text);
    ASSERT_LE(block.size(), kLzrw1KHBlockSize);
    QByteArray out;
    EXPECT_EQ(decode(block, &out), text.size());
    EXPECT_EQ(out, text);
}
