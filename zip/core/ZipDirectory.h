#pragma once
// The directory of a zip archive, read in plain C++ (no framework): the end records (Zip64
// included), the central directory, and the offset of a zip that sits behind a self-extractor
// stub or other leading bytes. When the central directory cannot be used (wrong offsets, counts
// or sizes, a missing end record), the entries are found by their local headers instead.
//
// Names are kept as stored; Entry tells what they mean on a Linux disk and how to show them.

#include "zip/core/ZipFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::zipcore {

struct Entry {
    std::string rawName;          // the stored bytes
    uint32_t index = 0;           // position in the central directory (or among the local headers)
    uint16_t madeBy = 0;          // "version made by": the host in the high byte
    uint16_t flags = 0;
    uint16_t method = 0;          // as stored (99: WinZip AES, the real method in aesMethod)
    uint32_t dosTime = 0;         // DOS date in the high half, time in the low half, local
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0;     // of the local header in the file (leading bytes counted)
    uint32_t externalAttributes = 0;
    int64_t extraTime = 0;        // modification time of the extra fields (UTC seconds), 0 none
    std::string unicodeName;      // Info-ZIP's Unicode path field, when it is for this name
    uint16_t aesVersion = 0;      // 1: AE-1, 2: AE-2
    uint8_t aesStrength = 0;      // 1, 2, 3: AES-128, 192, 256
    uint16_t aesMethod = 0;
    bool fromLocalHeader = false; // found by its local header: the host is unknown
    bool overlapping = false;     // its data overlap those of an earlier entry (a zip bomb)
    bool endKnown = true;         // false: a local-header entry whose data's end was not found

    int host() const { return madeBy >> 8; }
    // Names made on Unix are bytes, a backslash being a character; attributes are Unix modes.
    bool unixHost() const { return !fromLocalHeader && (host() == 3 || host() == 19); }
    bool encrypted() const { return flags & format::kEncryptedFlag; }
    bool strongEncryption() const { return flags & 0x0040; }
    bool utf8() const { return flags & format::kUtf8Flag; }
    bool aes() const { return method == 99; }
    int compressionMethod() const { return aes() ? aesMethod : method; }
    uint32_t unixMode() const { return unixHost() ? externalAttributes >> 16 : 0; }
    bool isLink() const { return (unixMode() & 0170000) == 0120000; }
    bool isDirectory() const;
    // The name as a Linux path below the extraction folder: the bytes as stored, UTF-8 when the
    // name is flagged so or given by its Unicode field, code page 437 read into UTF-8 for
    // non-UTF-8 names of other hosts; folders separated by '/' (a backslash too, unless made on
    // Unix).
    std::string diskName() const;
    // The same as valid UTF-8 for showing: bytes that are no UTF-8 read as Latin-1.
    std::string displayName() const;
    // The same with backslashes between its folders, as the system's windows and messages show
    // paths ("Sub\a.txt").
    std::string shownName() const;
    // Seconds since 1970 (UTC): the extra fields' time, else the DOS time's; 0 when unknown.
    int64_t modTime() const;
};

struct Directory {
    std::vector<Entry> entries;
    std::string comment;          // as stored
    uint64_t fileSize = 0;
    uint64_t dataEnd = 0;         // no entry's data reach past this: the central directory's start
    // Empty when the central directory was read; else why it could not be used (the entries, if
    // any, then come from the local headers), or why the file is no archive at all.
    std::string problem;
    bool readable() const { return problem.empty(); }
};

// Reads the directory of the file open at `fd` (read with pread only, so the descriptor can be
// shared by threads).
Directory readDirectory(int fd);

// An archive file open for reading, with its directory.
class ArchiveFile {
public:
    explicit ArchiveFile(const std::string& path);
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Why the file could not be opened.
    const std::string& error() const { return m_error; }
    const Directory& directory() const { return m_directory; }

private:
    int m_fd = -1;
    std::string m_error;
    Directory m_directory;
};

// Reads exactly `size` bytes at `offset`; fewer only at the end of the file or on an error.
int64_t readAt(int fd, void* data, size_t size, uint64_t offset);


// Text in code page 437, which DOS and Windows archivers wrote names and comments in, as UTF-8.
std::string fromCp437(std::string_view bytes);

} // namespace kvr::zipcore
