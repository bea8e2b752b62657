#pragma once
// The AES block cipher (FIPS-197), encryption direction only: WinZip AES entries are encrypted
// in counter mode, so decrypting them needs the forward cipher alone. Plain C++, no library.

#include <cstddef>
#include <cstdint>

namespace kvr::zipcore {

class Aes {
public:
    // A key of 16, 24 or 32 bytes; false for any other size.
    bool setKey(const uint8_t* key, size_t size);
    void encryptBlock(const uint8_t in[16], uint8_t out[16]) const;

private:
    uint32_t m_roundKeys[60] = {};
    int m_rounds = 0;
};

} // namespace kvr::zipcore
