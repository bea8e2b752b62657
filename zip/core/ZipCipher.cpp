/*
 * Implements the two zip ciphers. ZipCrypto is a byte stream cipher whose three keys take in the
 * password and then every plaintext byte, so the data must pass through in order; the last byte of
 * its header checks the password. WinZipAes derives the AES key, the MAC key and a verifier from
 * the password. It then decrypts in counter mode while MACing the ciphertext, and authentic()
 * compares the resulting code.
 */
#include "zip/core/ZipCipher.h"
#include "zip/core/ZipFormat.h"

#include <zlib.h>

#include <cstring>

namespace kvr::zipcore {

namespace {

inline uint32_t crcByte(uint32_t crc, uint8_t b) { return static_cast<uint32_t>(get_crc_table()[(crc ^ b) & 0xff]) ^ (crc >> 8); }

} // namespace

ZipCrypto::ZipCrypto(std::string_view password)
{
    for (const char ch : password)
        update(static_cast<uint8_t>(ch));
}

void ZipCrypto::update(uint8_t plain)
{
    m_k0 = crcByte(m_k0, plain);
    // k1 takes the low byte of the new k0, and k2 takes the high byte of the new k1, so these
    // three steps must run in this order.
    m_k1 = (m_k1 + (m_k0 & 0xff)) * 134775813u + 1;
    m_k2 = crcByte(m_k2, static_cast<uint8_t>(m_k1 >> 24));
}

void ZipCrypto::decrypt(uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        // The recovered plaintext is fed back, matching encrypt, which feeds each byte before
        // masking it.
        const uint8_t plain = data[i] ^ keyByte();
        update(plain);
        data[i] = plain;
    }
}

void ZipCrypto::encrypt(uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const uint8_t plain = data[i];
        data[i] = plain ^ keyByte();
        update(plain);
    }
}

bool ZipCrypto::openHeader(uint8_t* header, uint8_t check)
{
    decrypt(header, format::kCryptHeaderSize);
    return header[format::kCryptHeaderSize - 1] == check;
}

void ZipCrypto::sealHeader(uint8_t* header, uint8_t check)
{
    header[format::kCryptHeaderSize - 1] = check;
    encrypt(header, format::kCryptHeaderSize);
}

size_t WinZipAes::keySize(int strength)
{
    switch (strength) {
    case 1: return 16;
    case 2: return 24;
    case 3: return 32;
    default: return 0;
    }
}

WinZipAes::WinZipAes(const uint8_t* aesKey, size_t keySize, std::string_view macKey)
    : m_mac(macKey)
{
    m_aes.setKey(aesKey, keySize);
}

std::optional<WinZipAes> WinZipAes::open(std::string_view password, int strength, const uint8_t* salt, const uint8_t* verifier)
{
    const size_t key = keySize(strength);
    if (key == 0)
        return std::nullopt;
    // The buffer is sized for the largest key: the AES key comes first, then the MAC key, then the
    // verifier. Strength 1 fills 16 + 16 bytes plus the verifier.
    uint8_t derived[2 * 32 + kVerifierSize];
    pbkdf2HmacSha1(password, std::string_view(reinterpret_cast<const char*>(salt), saltSize(strength)), 1000, derived,
                   2 * key + kVerifierSize);
    if (std::memcmp(derived + 2 * key, verifier, kVerifierSize) != 0)
        return std::nullopt;
    return WinZipAes(derived, key, std::string_view(reinterpret_cast<const char*>(derived + key), key));
}

void WinZipAes::decrypt(uint8_t* data, size_t size)
{
    // The code covers the encrypted bytes, so the MAC takes them before they are replaced in
    // place.
    m_mac.update(data, size);
    for (size_t i = 0; i < size; ++i) {
        // A new key stream block is made only when the current one is used up, so calls of any
        // size continue one stream.
        if (m_used == 16) {
            // The counter is a little-endian number starting at 1.
            for (uint8_t& b : m_counter)
                if (++b != 0)
                    break;
            m_aes.encryptBlock(m_counter, m_stream);
            m_used = 0;
        }
        data[i] ^= m_stream[m_used++];
    }
}

bool WinZipAes::authentic(const uint8_t* storedCode)
{
    const Sha1Digest code = m_mac.finish();
    return std::memcmp(code.data(), storedCode, kCodeSize) == 0;
}

} // namespace kvr::zipcore
