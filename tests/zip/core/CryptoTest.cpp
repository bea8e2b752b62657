// The ciphers and digests of the plain zip reader against the standards' own test vectors:
// SHA-1 (FIPS 180), HMAC-SHA1 (RFC 2202), PBKDF2-HMAC-SHA1 (RFC 6070), AES (FIPS-197 appendix C).
#include "zip/core/Aes.h"
#include "zip/core/Sha1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kvr::zipcore;

namespace {

// Writes each byte as two lowercase digits, high nibble first, so the byte 0xa9 becomes "a9", the
// form the expected digests below are written in.
std::string hex(const uint8_t* data, size_t size)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::vector<uint8_t> bytes(const std::string& hexText)
{
    std::vector<uint8_t> out;
    // Reads the text two characters at a time, so a trailing odd character is skipped; std::stoi
    // throws if a pair is not hex.
    for (size_t i = 0; i + 1 < hexText.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hexText.substr(i, 2), nullptr, 16)));
    return out;
}

std::string sha1Hex(const std::string& message)
{
    Sha1 h;
    h.update(message.data(), message.size());
    const Sha1Digest d = h.finish();
    return hex(d.data(), d.size());
}

TEST(Sha1, Fips180Vectors)
{
    EXPECT_EQ(sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million 'a' fed in uneven pieces crosses every block boundary case.
    Sha1 h;
    const std::string piece(997, 'a');
    // 1000000 bytes in pieces of 997 makes 1003 full pieces and a last one of 9, and since 997 is
    // not a multiple of 64 the piece ends fall at changing places within the blocks.
    size_t left = 1000000;
    while (left > 0) {
        const size_t n = std::min(left, piece.size());
        h.update(piece.data(), n);
        left -= n;
    }
    const Sha1Digest d = h.finish();
    EXPECT_EQ(hex(d.data(), d.size()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(HmacSha1, Rfc2202Vectors)
{
    struct Case {
        std::string key, data, mac;
    };
    // The fourth key is 80 bytes, longer than the 64-byte block of SHA-1.
    const Case cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    };
    for (const Case& c : cases) {
        HmacSha1 mac(c.key);
        mac.update(c.data.data(), c.data.size());
        const Sha1Digest d = mac.finish();
        EXPECT_EQ(hex(d.data(), d.size()), c.mac) << c.data;
        // The same key again, after finish.
        mac.update(c.data.data(), c.data.size());
        const Sha1Digest again = mac.finish();
        EXPECT_EQ(hex(again.data(), again.size()), c.mac);
    }
}

TEST(Pbkdf2HmacSha1, Rfc6070Vectors)
{
    struct Case {
        std::string password, salt;
        unsigned iterations;
        std::string key;
    };
    const Case cases[] = {
        {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const Case& c : cases) {
        // The output length is half the expected hex text: 40 digits give 20 bytes, and the 50
        // digits of the fourth case give 25, more than one 20-byte SHA-1 output.
        std::vector<uint8_t> out(c.key.size() / 2);
        pbkdf2HmacSha1(c.password, c.salt, c.iterations, out.data(), out.size());
        EXPECT_EQ(hex(out.data(), out.size()), c.key) << c.password << " " << c.iterations;
    }
}

TEST(Aes, Fips197AppendixC)
{
    const std::vector<uint8_t> plain = bytes("00112233445566778899aabbccddeeff");
    struct Case {
        std::string key, cipher;
    };
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> key = bytes(c.key);
        Aes aes;
        // ASSERT ends the test at once if a key length is refused, before encryptBlock runs with
        // no key set.
        ASSERT_TRUE(aes.setKey(key.data(), key.size()));
        uint8_t out[16];
        aes.encryptBlock(plain.data(), out);
        // Each hex digit carries 4 bits, so the 32-digit key reports 128 bits.
        EXPECT_EQ(hex(out, 16), c.cipher) << c.key.size() * 4 << " bits";
    }
    Aes aes;
    // A 15-byte key is not one of the AES key lengths of 16, 24 or 32 bytes tried above, so setKey
    // must refuse it.
    EXPECT_FALSE(aes.setKey(plain.data(), 15));
}

} // namespace
