/*
 * Computes SHA-1 incrementally and builds HMAC-SHA1 and PBKDF2 on top of it. Sha1 gathers input
 * into a 64-byte buffer and compresses each full block into five state words; finish() then pads
 * the message, emits the digest and resets. HmacSha1 keeps the hash states that follow the inner
 * and outer padded keys and runs each message on copies of them. pbkdf2HmacSha1 reuses one
 * HmacSha1 for every iteration.
 */
#include "zip/core/Sha1.h"

#include <algorithm>
#include <cstring>

namespace kvr::zipcore {

namespace {

// Called only with 1, 5 and 30, so both shifts stay below 32.
inline uint32_t rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

} // namespace

void Sha1::reset()
{
    m_h[0] = 0x67452301;
    m_h[1] = 0xEFCDAB89;
    m_h[2] = 0x98BADCFE;
    m_h[3] = 0x10325476;
    m_h[4] = 0xC3D2E1F0;
    m_used = 0;
    m_length = 0;
}

void Sha1::block(const uint8_t* p)
{
    uint32_t w[80];
    // Input bytes become the first 16 words big-endian; the other 64 words are expanded from them.
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
    for (int i = 16; i < 80; ++i)
        w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = m_h[0], b = m_h[1], c = m_h[2], d = m_h[3], e = m_h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    }
    m_h[0] += a;
    m_h[1] += b;
    m_h[2] += c;
    m_h[3] += d;
    m_h[4] += e;
}

void Sha1::update(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    m_length += size;
    // A partly filled buffer is topped up first. If the input cannot fill it, all of the input
    // stays buffered and no block runs.
    if (m_used > 0) {
        const size_t take = std::min(size, 64 - m_used);
        std::memcpy(m_buffer + m_used, p, take);
        m_used += take;
        p += take;
        size -= take;
        if (m_used < 64)
            return;
        block(m_buffer);
        m_used = 0;
    }
    for (; size >= 64; p += 64, size -= 64)
        block(p);
    std::memcpy(m_buffer, p, size);
    m_used = size;
}

Sha1Digest Sha1::finish()
{
    const uint64_t bits = m_length * 8;
    m_buffer[m_used++] = 0x80;
    // The 0x80 marker and the 8-byte length must share one block. With 55 bytes buffered, the
    // marker lands at 55 and the length at 56. With 56 bytes buffered, m_used becomes 57, so a
    // zero-padded extra block is compressed first.
    if (m_used > 56) {
        std::memset(m_buffer + m_used, 0, 64 - m_used);
        block(m_buffer);
        m_used = 0;
    }
    std::memset(m_buffer + m_used, 0, 56 - m_used);
    for (int i = 0; i < 8; ++i)
        m_buffer[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    block(m_buffer);
    Sha1Digest out;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<uint8_t>(m_h[i] >> (24 - 8 * j));
    // The reset lets the same object hash another message.
    reset();
    return out;
}

HmacSha1::HmacSha1(std::string_view key)
{
    // A key longer than a block is replaced by its digest; a shorter key is zero-padded to 64
    // bytes.
    uint8_t k[64] = {};
    if (key.size() > 64) {
        Sha1 h;
        h.update(key.data(), key.size());
        const Sha1Digest d = h.finish();
        std::memcpy(k, d.data(), d.size());
    } else {
        std::memcpy(k, key.data(), key.size());
    }
    uint8_t pad[64];
    for (int i = 0; i < 64; ++i)
        pad[i] = k[i] ^ 0x36;
    m_innerStart.update(pad, 64);
    for (int i = 0; i < 64; ++i)
        pad[i] = k[i] ^ 0x5c;
    m_outerStart.update(pad, 64);
    m_inner = m_innerStart;
}

Sha1Digest HmacSha1::finish()
{
    const Sha1Digest inner = m_inner.finish();
    Sha1 outer = m_outerStart;
    outer.update(inner.data(), inner.size());
    // Restoring the inner state lets the next update start a new message under the same key;
    // pbkdf2HmacSha1 relies on this after each finish.
    m_inner = m_innerStart;
    return outer.finish();
}

void pbkdf2HmacSha1(std::string_view password, std::string_view salt, unsigned iterations, uint8_t* out, size_t size)
{
    HmacSha1 mac(password);
    // Each 20-byte output block MACs the salt followed by a big-endian counter that starts at 1.
    // The last block is cut to what remains, so 32 bytes take two blocks: 20, then 12.
    for (uint32_t blockNumber = 1; size > 0; ++blockNumber) {
        const uint8_t counter[4] = {uint8_t(blockNumber >> 24), uint8_t(blockNumber >> 16), uint8_t(blockNumber >> 8),
                                    uint8_t(blockNumber)};
        mac.update(salt.data(), salt.size());
        mac.update(counter, 4);
        Sha1Digest u = mac.finish();
        Sha1Digest t = u;
        // The first U is the salted MAC, and each later U is the MAC of the previous one; all of
        // them are XORed into t. An iteration count of 0 acts like 1.
        for (unsigned i = 1; i < iterations; ++i) {
            mac.update(u.data(), u.size());
            u = mac.finish();
            for (size_t j = 0; j < t.size(); ++j)
                t[j] ^= u[j];
        }
        const size_t take = std::min(size, t.size());
        std::memcpy(out, t.data(), take);
        out += take;
        size -= take;
    }
}

} // namespace kvr::zipcore
