/*
 * Reads and checks one zip entry's data in a fixed order: construct, open once with the password,
 * then call read until it returns 0 or -1. open reads the local header, sets up the traditional or
 * AES decryption and leaves the first decrypted payload bytes in m_in. read serves m_in, which
 * fill refills, and either copies the bytes as stored or inflates them, counting bytes and CRC as
 * it goes; finish then checks the AES code, the size and the CRC. A failure recorded by fail
 * stays, so every later read returns -1.
 */
#include "zip/core/EntryReader.h"
#include "zip/core/ZipFormat.h"

#include <algorithm>
#include <cstring>

namespace kvr::zipcore {

namespace {

// Upper bound of one file read and of the buffer.
constexpr size_t kChunk = 256 * 1024;
using format::kLocalSize;
using format::kSigLocal;
using format::kCryptHeaderSize;
using format::kDescriptorFlag;

// Little-endian fields, as zip headers store them.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

} // namespace

EntryReader::EntryReader(int fd, const Entry& entry, uint64_t dataEnd)
    : m_fd(fd), m_entry(entry), m_dataEnd(dataEnd)
{
}

EntryReader::~EntryReader()
{
    if (m_inflating)
        inflateEnd(&m_zs);
}

int64_t EntryReader::fail(ReadStatus status, std::string detail)
{
    m_status = status;
    m_detail = std::move(detail);
    return -1;
}

ReadStatus EntryReader::open(std::string_view password)
{
    const Entry& e = m_entry;
    const auto refuse = [&](ReadStatus s, std::string detail = {}) {
        fail(s, std::move(detail));
        return s;
    };
    if (m_opened)
        return refuse(ReadStatus::Damaged, "opened twice");
    m_opened = true;
    if (e.encrypted() && e.strongEncryption())
        return refuse(ReadStatus::UnsupportedEncryption);
    // An AES entry needs the encrypted flag, a strength with a known key size, and version 1 or 2.
    if (e.aes() && (!e.encrypted() || WinZipAes::keySize(e.aesStrength) == 0 || (e.aesVersion != 1 && e.aesVersion != 2)))
        return refuse(ReadStatus::UnsupportedEncryption);
    if (e.compressionMethod() != 0 && e.compressionMethod() != 8)
        return refuse(ReadStatus::UnsupportedMethod);
    if (!e.endKnown)
        return refuse(ReadStatus::Damaged, "the end of its data cannot be found");
    if (e.localOffset + kLocalSize > m_dataEnd)
        return refuse(ReadStatus::Damaged, "its local header lies outside the archive");

    // One read takes the local header and, for a small entry, all of its data.
    const uint64_t wanted = std::min<uint64_t>({kChunk, kLocalSize + e.rawName.size() + 1024 + std::min<uint64_t>(e.compressedSize, kChunk),
                                                m_dataEnd - e.localOffset});
    m_in.resize(static_cast<size_t>(wanted));
    const int64_t got = readAt(m_fd, m_in.data(), m_in.size(), e.localOffset);
    if (got < 0)
        return refuse(ReadStatus::ReadFailed, std::strerror(errno));
    if (got < static_cast<int64_t>(kLocalSize) || u32(m_in.data()) != kSigLocal)
        return refuse(ReadStatus::Damaged, "its local header is missing");
    // The local name and extra lengths decide where the data start; they may differ from the
    // central directory's.
    const size_t headerSize = kLocalSize + u16(m_in.data() + 26) + u16(m_in.data() + 28);
    const uint16_t localTime = u16(m_in.data() + 10);
    m_dataOffset = e.localOffset + headerSize;
    // Written as a subtraction, so a huge compressedSize cannot overflow the sum.
    if (m_dataOffset > m_dataEnd || e.compressedSize > m_dataEnd - m_dataOffset)
        return refuse(ReadStatus::Damaged, "its data reach past the end of the archive");
    // Bytes read past the header are the first data, cut at the entry's end; a read that ended
    // inside the header leaves the buffer empty.
    if (static_cast<uint64_t>(got) > headerSize) {
        m_pos = headerSize;
        m_end = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(got), headerSize + e.compressedSize));
    } else {
        m_pos = m_end = 0;
    }
    // m_next points just past the buffered data, where takeRaw and fill continue.
    m_next = m_dataOffset + (m_end - m_pos);

    size_t cryptoHeader = 0;
    size_t trailer = 0;
    if (e.encrypted()) {
        if (password.empty())
            return refuse(ReadStatus::NeedPassword);
        if (e.aes()) {
            const size_t salt = WinZipAes::saltSize(e.aesStrength);
            cryptoHeader = salt + WinZipAes::kVerifierSize;
            trailer = WinZipAes::kCodeSize;
            if (e.compressedSize < cryptoHeader + trailer)
                return refuse(ReadStatus::Damaged, "its encryption header is cut short");
            uint8_t header[16 + WinZipAes::kVerifierSize];
            // The crypto header is taken raw, from the buffer first and from the file for the
            // rest.
            if (!takeRaw(header, cryptoHeader))
                return m_status;
            m_aes = WinZipAes::open(password, e.aesStrength, header, header + salt);
            if (!m_aes)
                return refuse(ReadStatus::WrongPassword);
        } else {
            cryptoHeader = kCryptHeaderSize;
            if (e.compressedSize < cryptoHeader)
                return refuse(ReadStatus::Damaged, "its encryption header is cut short");
            uint8_t header[kCryptHeaderSize];
            if (!takeRaw(header, cryptoHeader))
                return m_status;
            m_crypto.emplace(password);
            // The decrypted header's last byte must equal the CRC's high byte.
            const uint8_t crcCheck = static_cast<uint8_t>(e.crc >> 24);
            m_crypto->decrypt(header, kCryptHeaderSize);
            // Writers of streamed entries check against the time's high byte instead.
            const bool streamed = e.flags & kDescriptorFlag;
            if (header[11] != crcCheck && !(streamed && header[11] == static_cast<uint8_t>(localTime >> 8)))
                return refuse(ReadStatus::WrongPassword);
        }
    }
    const uint64_t payload = e.compressedSize - cryptoHeader - trailer;
    // Buffered bytes beyond the payload, such as the AES trailer, are dropped before decryption.
    if (m_end - m_pos > payload)
        m_end = m_pos + static_cast<size_t>(payload);
    m_payloadLeft = payload - (m_end - m_pos);
    // Buffered payload is decrypted here and later chunks in fill, so each cipher sees each byte
    // once and in order.
    if (m_crypto)
        m_crypto->decrypt(m_in.data() + m_pos, m_end - m_pos);
    if (m_aes)
        m_aes->decrypt(m_in.data() + m_pos, m_end - m_pos);
    if (e.compressionMethod() == 8) {
        // Negative window bits select raw deflate without a zlib header, as zip stores it.
        if (inflateInit2(&m_zs, -MAX_WBITS) != Z_OK)
            return refuse(ReadStatus::Damaged, "out of memory");
        m_inflating = true;
    }
    m_crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    return ReadStatus::Ok;
}

bool EntryReader::takeRaw(uint8_t* out, size_t size)
{
    const size_t fromBuffer = std::min(size, m_end - m_pos);
    std::memcpy(out, m_in.data() + m_pos, fromBuffer);
    m_pos += fromBuffer;
    const size_t rest = size - fromBuffer;
    if (rest == 0)
        return true;
    const int64_t got = readAt(m_fd, out + fromBuffer, rest, m_next);
    if (got != static_cast<int64_t>(rest)) {
        fail(got < 0 ? ReadStatus::ReadFailed : ReadStatus::Damaged, got < 0 ? std::strerror(errno) : "cut short");
        return false;
    }
    m_next += rest;
    return true;
}

bool EntryReader::fill()
{
    // Returning false with the status still Ok means the payload is used up, not that reading
    // failed.
    if (m_payloadLeft == 0)
        return false;
    const size_t size = static_cast<size_t>(std::min<uint64_t>(kChunk, m_payloadLeft));
    if (m_in.size() < size)
        m_in.resize(std::max(size, std::min<size_t>(kChunk, m_in.size() * 2)));
    const int64_t got = readAt(m_fd, m_in.data(), size, m_next);
    if (got != static_cast<int64_t>(size)) {
        fail(got < 0 ? ReadStatus::ReadFailed : ReadStatus::Damaged, got < 0 ? std::strerror(errno) : "cut short");
        return false;
    }
    m_next += size;
    m_payloadLeft -= size;
    if (m_crypto)
        m_crypto->decrypt(m_in.data(), size);
    if (m_aes)
        m_aes->decrypt(m_in.data(), size);
    m_pos = 0;
    m_end = size;
    return true;
}

int64_t EntryReader::finish()
{
    const Entry& e = m_entry;
    m_ended = true;
    if (m_aes) {
        uint8_t code[WinZipAes::kCodeSize];
        // The authentication code is the last bytes of the entry's stored data, after the payload.
        const int64_t got = readAt(m_fd, code, sizeof code, m_dataOffset + e.compressedSize - sizeof code);
        if (got != static_cast<int64_t>(sizeof code))
            return fail(got < 0 ? ReadStatus::ReadFailed : ReadStatus::Damaged, "cut short");
        if (!m_aes->authentic(code))
            return fail(ReadStatus::BadAuthentication);
    }
    // Example: an entry recorded as 100 bytes that inflated to 90 fails here, even if its CRC
    // matched.
    if (m_produced != e.size)
        return fail(ReadStatus::Damaged, "its size differs from the size recorded");
    // AE-2 entries record no CRC: their authentication code stands for it.
    const bool crcRecorded = !(m_aes && e.aesVersion == 2);
    if (crcRecorded && m_crc != e.crc)
        return fail(ReadStatus::BadCrc);
    return 0;
}

int64_t EntryReader::read(uint8_t* out, size_t max)
{
    if (m_status != ReadStatus::Ok || !m_opened)
        return -1;
    if (m_ended)
        return 0;
    // Capped so that max and the buffered count fit zlib's uInt fields.
    max = std::min<size_t>(max, size_t(1) << 30);
    size_t n = 0;
    if (!m_inflating) {
        if (m_pos == m_end && !fill()) {
            if (m_status != ReadStatus::Ok)
                return -1;
            return finish();
        }
        n = std::min(max, m_end - m_pos);
        std::memcpy(out, m_in.data() + m_pos, n);
        m_pos += n;
    } else {
        while (n == 0) {
            // When fill finds nothing more without failing, inflate still runs with no input, to
            // give out what it holds.
            if (m_pos == m_end && !fill() && m_status != ReadStatus::Ok)
                return -1;
            const size_t before = m_end - m_pos;
            m_zs.next_in = m_in.data() + m_pos;
            m_zs.avail_in = static_cast<uInt>(before);
            m_zs.next_out = out;
            m_zs.avail_out = static_cast<uInt>(max);
            const int rc = inflate(&m_zs, Z_NO_FLUSH);
            m_pos += before - m_zs.avail_in;
            n = max - m_zs.avail_out;
            if (rc == Z_STREAM_END) {
                // At the stream's end, this call's bytes are returned first; the next call meets
                // the end again with nothing new and runs finish.
                if (n == 0) {
                    m_crc = static_cast<uint32_t>(crc32(m_crc, out, 0));
                    return finish();
                }
                break;
            }
            // Z_BUF_ERROR only means no progress was possible with these buffers; the loop refills
            // and tries again.
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                return fail(ReadStatus::Damaged, "its compressed data are damaged");
            // No input, no output and no payload left: the deflate stream stops before its end.
            if (n == 0 && before == 0 && m_payloadLeft == 0)
                return fail(ReadStatus::Damaged, "its compressed data end early");
        }
    }
    m_produced += n;
    if (m_produced > m_entry.size)
        return fail(ReadStatus::Damaged, "it holds more data than the size recorded");
    m_crc = static_cast<uint32_t>(crc32(m_crc, out, static_cast<uInt>(n)));
    return static_cast<int64_t>(n);
}

} // namespace kvr::zipcore
