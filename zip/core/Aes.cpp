/*
 * Encrypts single 16-byte AES blocks under a 16-, 24- or 32-byte key. The S-box and round tables
 * are computed once and shared by every Aes object. setKey expands the key into m_roundKeys and
 * m_rounds, and encryptBlock reads both, so setKey must succeed before the first block is
 * encrypted.
 */
#include "zip/core/Aes.h"

namespace kvr::zipcore {

namespace {

// The S-box and the round tables, computed once from the field arithmetic rather than typed in.
struct Tables {
    // Byte substitution: each byte's field inverse (0 for 0) is put through the affine map.
    uint8_t sbox[256];
    // te[0][i] is the MixColumns column of sbox[i], packed as the bytes 2s, s, s, 3s; te[1], te[2]
    // and te[3] are that word rotated right by 8, 16 and 24 bits, one for each row.
    uint32_t te[4][256];

    static uint8_t times2(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }
    static uint8_t rotl8(uint8_t x, int n) { return static_cast<uint8_t>((x << n) | (x >> (8 - n))); }

    Tables()
    {
        // Walk the field by powers of 3 (a generator) to pair each element with its inverse.
        uint8_t power[256];
        uint8_t log[256] = {};
        uint8_t x = 1;
        for (int i = 0; i < 255; ++i) {
            power[i] = x;
            log[x] = static_cast<uint8_t>(i);
            // x ^ 2x is 3x, so x steps through all 255 nonzero elements.
            x = static_cast<uint8_t>(x ^ times2(x));
        }
        for (int i = 0; i < 256; ++i) {
            // The inverse is 3 raised to 255 minus the log: for i = 1 the log is 0, and (255 - 0)
            // % 255 picks power[0] = 1.
            const uint8_t inverse = i == 0 ? 0 : power[(255 - log[i]) % 255];
            sbox[i] = static_cast<uint8_t>(inverse ^ rotl8(inverse, 1) ^ rotl8(inverse, 2) ^ rotl8(inverse, 3)
                                           ^ rotl8(inverse, 4) ^ 0x63);
        }
        for (int i = 0; i < 256; ++i) {
            const uint8_t s = sbox[i];
            const uint8_t s2 = times2(s);
            const uint8_t s3 = static_cast<uint8_t>(s2 ^ s);
            const uint32_t word = uint32_t(s2) << 24 | uint32_t(s) << 16 | uint32_t(s) << 8 | s3;
            te[0][i] = word;
            te[1][i] = (word >> 8) | (word << 24);
            te[2][i] = (word >> 16) | (word << 16);
            te[3][i] = (word >> 24) | (word << 8);
        }
    }
};

const Tables& tables()
{
    // Built on first use; the language makes this static's initialisation happen once, even across
    // threads.
    static const Tables t;
    return t;
}

inline uint32_t load(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

inline void store(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

} // namespace

bool Aes::setKey(const uint8_t* key, size_t size)
{
    if (size != 16 && size != 24 && size != 32)
        return false;
    const Tables& t = tables();
    const auto subWord = [&](uint32_t w) {
        return uint32_t(t.sbox[w >> 24]) << 24 | uint32_t(t.sbox[(w >> 16) & 0xff]) << 16
               | uint32_t(t.sbox[(w >> 8) & 0xff]) << 8 | t.sbox[w & 0xff];
    };
    // nk key words give nk + 6 rounds and 4 * (rounds + 1) round-key words: 16 bytes give 10
    // rounds and 44 words, and 32 bytes give 14 rounds and 60 words, the array's size.
    const int nk = static_cast<int>(size / 4);
    m_rounds = nk + 6;
    const int words = 4 * (m_rounds + 1);
    for (int i = 0; i < nk; ++i)
        m_roundKeys[i] = load(key + 4 * i);
    uint8_t rcon = 1;
    for (int i = nk; i < words; ++i) {
        uint32_t temp = m_roundKeys[i - 1];
        if (i % nk == 0) {
            // Every nk-th word is rotated left by a byte, substituted and mixed with the round
            // constant, which times2 then advances.
            temp = subWord((temp << 8) | (temp >> 24)) ^ (uint32_t(rcon) << 24);
            rcon = Tables::times2(rcon);
        } else if (nk > 6 && i % nk == 4) {
            temp = subWord(temp);
        }
        m_roundKeys[i] = m_roundKeys[i - nk] ^ temp;
    }
    return true;
}

void Aes::encryptBlock(const uint8_t in[16], uint8_t out[16]) const
{
    const Tables& t = tables();
    const uint32_t* rk = m_roundKeys;
    uint32_t s0 = load(in) ^ rk[0];
    uint32_t s1 = load(in + 4) ^ rk[1];
    uint32_t s2 = load(in + 8) ^ rk[2];
    uint32_t s3 = load(in + 12) ^ rk[3];
    // Each full round does SubBytes, ShiftRows and MixColumns as four lookups per column: column j
    // takes row r from column (j + r) mod 4.
    for (int round = 1; round < m_rounds; ++round) {
        rk += 4;
        const uint32_t t0 = t.te[0][s0 >> 24] ^ t.te[1][(s1 >> 16) & 0xff] ^ t.te[2][(s2 >> 8) & 0xff] ^ t.te[3][s3 & 0xff] ^ rk[0];
        const uint32_t t1 = t.te[0][s1 >> 24] ^ t.te[1][(s2 >> 16) & 0xff] ^ t.te[2][(s3 >> 8) & 0xff] ^ t.te[3][s0 & 0xff] ^ rk[1];
        const uint32_t t2 = t.te[0][s2 >> 24] ^ t.te[1][(s3 >> 16) & 0xff] ^ t.te[2][(s0 >> 8) & 0xff] ^ t.te[3][s1 & 0xff] ^ rk[2];
        const uint32_t t3 = t.te[0][s3 >> 24] ^ t.te[1][(s0 >> 16) & 0xff] ^ t.te[2][(s1 >> 8) & 0xff] ^ t.te[3][s2 & 0xff] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    // The last round has no MixColumns, so it uses the plain S-box; the rotated argument order
    // applies ShiftRows.
    const auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
        return (uint32_t(t.sbox[a >> 24]) << 24 | uint32_t(t.sbox[(b >> 16) & 0xff]) << 16
                | uint32_t(t.sbox[(c >> 8) & 0xff]) << 8 | t.sbox[d & 0xff])
               ^ k;
    };
    store(out, last(s0, s1, s2, s3, rk[0]));
    store(out + 4, last(s1, s2, s3, s0, rk[1]));
    store(out + 8, last(s2, s3, s0, s1, rk[2]));
    store(out + 12, last(s3, s0, s1, s2, rk[3]));
}

} // namespace kvr::zipcore
