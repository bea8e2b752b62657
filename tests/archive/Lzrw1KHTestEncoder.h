/*
 * Builds LZRW1-KH compressed blocks for the decoder tests with a greedy encoder. compress walks
 * the input once. At each position it prefers a run item for 16 or more equal bytes, then the
 * longest earlier copy of 3 to 18 bytes, and otherwise a literal. Each control word is reserved as
 * two zero bytes and filled in by putControl once its group of items is closed, so the output is
 * complete only when compress returns.
 */
#pragma once
// A small LZRW1-KH encoder for the tests only: old "ECS" archives are no longer written by the
// system, so the tests make their own. It searches matches by brute force; clarity over speed.

#include <QByteArray>

namespace kvr::test {

class Lzrw1KHTestEncoder {
public:
    // A compressed block (flag 40 hex) with copies, runs and literals.
    static QByteArray compress(const QByteArray& input)
    {
        QByteArray out;
        out.append(char(0x40));
        int controlAt = -1;
        // Starting at 16 makes the first item reserve a control word, just as every seventeenth
        // item does.
        int items = 16;
        quint16 control = 0;
        auto startItem = [&](bool isCopy) {
            if (items == 16) {
                if (controlAt >= 0)
                    putControl(out, controlAt, control);
                controlAt = int(out.size());
                out.append(2, '\0');
                items = 0;
                control = 0;
            }
            if (isCopy)
                control |= quint16(0x8000 >> items);
            ++items;
        };
        int pos = 0;
        const int n = int(input.size());
        while (pos < n) {
            int run = 1;
            // The cap of 4111 is the longest run that a 12-bit count plus 16 can express.
            while (pos + run < n && input[pos + run] == input[pos] && run < 4111)
                ++run;
            if (run >= 16) {
                startItem(true);
                const int count = run - 16;
                // A zero first byte, together with count >> 8 being at most 15, leaves the 12-bit
                // offset field zero, which marks a run rather than a copy.
                out.append(char(0));
                out.append(char(count >> 8));
                out.append(char(count & 0xFF));
                out.append(input[pos]);
                pos += run;
                continue;
            }
            int bestLength = 0;
            int bestOffset = 0;
            for (int offset = 1; offset <= 4095 && offset <= pos; ++offset) {
                int length = 0;
                // Matches may overlap the current position, so offset 1 repeats the previous byte;
                // 18 is the most a 4-bit length plus 3 can hold.
                while (length < 18 && pos + length < n && input[pos + length] == input[pos + length - offset])
                    ++length;
                // Only a strictly longer match replaces the best, so ties keep the smallest
                // offset.
                if (length > bestLength) {
                    bestLength = length;
                    bestOffset = offset;
                    if (length == 18)
                        break;
                }
            }
            // Shorter matches go out as literals, because a copy's length field starts at 3.
            if (bestLength >= 3) {
                startItem(true);
                out.append(char(bestOffset >> 4));
                out.append(char(((bestOffset & 0x0F) << 4) | (bestLength - 3)));
                pos += bestLength;
            } else {
                startItem(false);
                out.append(input[pos]);
                ++pos;
            }
        }
        // Empty input still gets one control word after the flag, so the block is never the flag
        // byte alone.
        if (controlAt < 0) {
            controlAt = int(out.size());
            out.append(2, '\0');
        }
        // Writes the control word for the last group, which may be partial; bits for items that
        // were never added stay zero.
        putControl(out, controlAt, control);
        return out;
    }

    // A stored block (flag 80 hex).
    static QByteArray store(const QByteArray& input) { return char(0x80) + input; }

private:
    static void putControl(QByteArray& out, int at, quint16 control)
    {
        out[at] = char(control >> 8);
        out[at + 1] = char(control & 0xFF);
    }
};

} // namespace kvr::test
