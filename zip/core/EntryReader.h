#pragma once
// Reads one entry's data: its local header, the decryption (traditional PKWARE or WinZip AES),
// stored or deflated data, and the checks at the end (size, CRC, AES authentication code).
// Reads only with pread, so readers of one archive may run on several threads at once.

#include "zip/core/ZipCipher.h"
#include "zip/core/ZipDirectory.h"

#include <zlib.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::zipcore {

enum class ReadStatus {
    Ok,
    NeedPassword,           // encrypted, and no password was given
    WrongPassword,          // the password check of the entry's cipher failed
    BadCrc,
    BadAuthentication,      // a WinZip AES entry's data do not match their authentication code
    Damaged,                // detail() says how
    UnsupportedMethod,
    UnsupportedEncryption,
    ReadFailed,             // the archive file could not be read
};

class EntryReader {
public:
    // `dataEnd`: no entry's data reach past this offset (the start of the central directory, or
    // the file's size).
    EntryReader(int fd, const Entry& entry, uint64_t dataEnd);
    ~EntryReader();
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;

    ReadStatus open(std::string_view password);
    // Bytes read into `out`; 0 at the end, once every check passed; -1 on a failure, which
    // status() and detail() describe.
    int64_t read(uint8_t* out, size_t max);
    ReadStatus status() const { return m_status; }
    const std::string& detail() const { return m_detail; }

private:
    int64_t fail(ReadStatus status, std::string detail = {});
    bool takeRaw(uint8_t* out, size_t size);
    bool fill();
    int64_t finish();

    int m_fd;
    const Entry& m_entry;
    uint64_t m_dataEnd;
    ReadStatus m_status = ReadStatus::Ok;
    std::string m_detail;
    bool m_opened = false;
    bool m_ended = false;

    std::vector<uint8_t> m_in;
    size_t m_pos = 0, m_end = 0;     // decrypted data waiting in m_in
    uint64_t m_next = 0;             // file offset of the next stored byte not yet read
    uint64_t m_payloadLeft = 0;      // encrypted or compressed payload bytes not yet read
    uint64_t m_dataOffset = 0;

    std::optional<ZipCrypto> m_crypto;
    std::optional<WinZipAes> m_aes;
    bool m_inflating = false;
    z_stream m_zs{};
    uint32_t m_crc = 0;
    uint64_t m_produced = 0;
};

} // namespace kvr::zipcore
