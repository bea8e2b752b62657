#pragma once
// SHA-1, HMAC-SHA1 and PBKDF2-HMAC-SHA1: what WinZip AES entries need to derive their keys and
// check their authentication code. Plain C++, no library.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kvr::zipcore {

using Sha1Digest = std::array<uint8_t, 20>;

class Sha1 {
public:
    Sha1() { reset(); }
    void reset();
    void update(const void* data, size_t size);
    Sha1Digest finish();

private:
    friend class HmacSha1;
    void block(const uint8_t* p);

    uint32_t m_h[5];
    uint8_t m_buffer[64];
    size_t m_used = 0;
    uint64_t m_length = 0;
};

class HmacSha1 {
public:
    explicit HmacSha1(std::string_view key);
    void update(const void* data, size_t size) { m_inner.update(data, size); }
    Sha1Digest finish();
    // Back to the state right after the key, for another message under the same key.
    void restart() { m_inner = m_innerStart; }

private:
    Sha1 m_innerStart, m_outerStart, m_inner;
};

// `out` gets `size` bytes derived from the password and salt.
void pbkdf2HmacSha1(std::string_view password, std::string_view salt, unsigned iterations, uint8_t* out, size_t size);

} // namespace kvr::zipcore
