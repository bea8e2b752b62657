#pragma once
// The two ciphers zip entries come in: the traditional PKWARE one (what our own Add writes with
// a password) and WinZip AES (AE-1, AE-2: AES in counter mode, keys from PBKDF2-HMAC-SHA1,
// an HMAC-SHA1 authentication code over the encrypted data).

#include "zip/core/Aes.h"
#include "zip/core/Sha1.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kvr::zipcore {

class ZipCrypto {
public:
    explicit ZipCrypto(std::string_view password);
    // Decrypts the 12-byte header in place; true when its last byte is `check` (the password is
    // then most likely right: one wrong password in 256 passes).
    bool openHeader(uint8_t* header, uint8_t check);
    void decrypt(uint8_t* data, size_t size);
    // The header an entry's encrypted data starts with: `header` holds 11 random bytes, the
    // twelfth becomes `check`, and all twelve are encrypted in place.
    void sealHeader(uint8_t* header, uint8_t check);
    void encrypt(uint8_t* data, size_t size);

private:
    void update(uint8_t plain);
    uint8_t keyByte() const
    {
        const uint32_t t = (m_k2 | 2) & 0xffff;
        return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
    }
    uint32_t m_k0 = 0x12345678, m_k1 = 0x23456789, m_k2 = 0x34567890;
};

class WinZipAes {
public:
    // Strength 1, 2, 3: AES-128, 192, 256; 0 for anything else.
    static size_t keySize(int strength);
    static size_t saltSize(int strength) { return keySize(strength) / 2; }
    static constexpr size_t kVerifierSize = 2;
    static constexpr size_t kCodeSize = 10;

    // nullopt when the password does not give the stored verifier (a wrong password; one in 65,536
    // passes) or the strength is unknown.
    static std::optional<WinZipAes> open(std::string_view password, int strength, const uint8_t* salt,
                                         const uint8_t* verifier);
    // Decrypts encrypted data in place, in order, taking it into the authentication code.
    void decrypt(uint8_t* data, size_t size);
    // Whether the stored code matches the data decrypted so far.
    bool authentic(const uint8_t* storedCode);

private:
    WinZipAes(const uint8_t* aesKey, size_t keySize, std::string_view macKey);
    Aes m_aes;
    HmacSha1 m_mac;
    uint8_t m_counter[16] = {};
    uint8_t m_stream[16] = {};
    size_t m_used = 16;  // bytes of m_stream spent
};

} // namespace kvr::zipcore
