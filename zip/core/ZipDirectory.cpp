#include "zip/core/ZipDirectory.h"
#include "zip/core/ZipFormat.h"

#include "platform/plain/DosTime.h"
#include "zip/core/StubSettings.h"
#include "platform/plain/Text.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace kvr::zipcore {

namespace {

using namespace format;

constexpr size_t kMaxEntries = 10'000'000;   // more than any real archive; a bound for hostile counts
constexpr size_t kMaxLocalEntries = 1'000'000;

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t u64(const uint8_t* p) { return u32(p) | uint64_t(u32(p + 4)) << 32; }

// Code page 437's upper half, which DOS and Windows archivers wrote names in.
constexpr char16_t kCp437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

} // namespace

std::string fromCp437(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto b = static_cast<uint8_t>(ch);
        plain::appendUtf8(out, b < 0x80 ? char32_t(b) : char32_t(kCp437[b - 0x80]));
    }
    return out;
}

namespace {

std::string fromLatin1(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes)
        plain::appendUtf8(out, static_cast<uint8_t>(ch));
    return out;
}

bool allAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

// What the extra fields of one record tell (central or local).
struct Extras {
    std::optional<uint64_t> size, compressedSize, offset;  // Zip64
    int64_t time = 0;
    int64_t ntfsTime = 0;
    std::string unicodeName;
    bool aes = false;
    uint16_t aesVersion = 0;
    uint8_t aesStrength = 0;
    uint16_t aesMethod = 0;
};

// Zip64 values are present only for the fields whose 32-bit value is all ones, in this order.
Extras parseExtras(const uint8_t* p, size_t len, bool wantSize, bool wantCompressed, bool wantOffset, std::string_view rawName)
{
    Extras x;
    size_t pos = 0;
    while (pos + 4 <= len) {
        const uint16_t id = u16(p + pos);
        const uint16_t size = u16(p + pos + 2);
        const uint8_t* d = p + pos + 4;
        if (pos + 4 + size > len)
            break;
        switch (id) {
        case 0x0001: {
            size_t at = 0;
            if (wantSize && at + 8 <= size) {
                x.size = u64(d + at);
                at += 8;
            }
            if (wantCompressed && at + 8 <= size) {
                x.compressedSize = u64(d + at);
                at += 8;
            }
            if (wantOffset && at + 8 <= size)
                x.offset = u64(d + at);
            break;
        }
        case kExtendedTimeField:
            if (size >= 5 && (d[0] & 1))
                x.time = u32(d + 1);
            break;
        case 0x000a:
            for (size_t at = 4; at + 4 <= size;) {
                const uint16_t tag = u16(d + at);
                const uint16_t tagSize = u16(d + at + 2);
                at += 4;
                if (tag == 1 && tagSize >= 24 && at + 8 <= size) {
                    const uint64_t filetime = u64(d + at);
                    x.ntfsTime = static_cast<int64_t>(filetime / 10000000) - 11644473600LL;  // 100 ns since 1601
                    break;
                }
                at += tagSize;
            }
            break;
        case 0x7075:
            // Version 1, the CRC of the stored name it stands for, then the UTF-8 name.
            if (size >= 5 && d[0] == 1) {
                const uint32_t crc = static_cast<uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(rawName.data()), static_cast<uInt>(rawName.size())));
                const std::string_view name(reinterpret_cast<const char*>(d + 5), size - 5);
                if (u32(d + 1) == crc && plain::isValidUtf8(name) && !name.empty())
                    x.unicodeName = name;
            }
            break;
        case 0x9901:
            if (size >= 7 && d[2] == 'A' && d[3] == 'E') {
                x.aes = true;
                x.aesVersion = u16(d);
                x.aesStrength = d[4];
                x.aesMethod = u16(d + 5);
            }
            break;
        default:
            break;
        }
        pos += 4 + size;
    }
    return x;
}

// What an entry takes from its extra fields besides the Zip64 sizes.
void takeExtras(Entry& e, const Extras& x)
{
    e.extraTime = x.time ? x.time : x.ntfsTime;
    e.unicodeName = x.unicodeName;
    if (x.aes) {
        e.aesVersion = x.aesVersion;
        e.aesStrength = x.aesStrength;
        e.aesMethod = x.aesMethod;
    }
}

struct EndRecord {
    uint64_t position = 0;      // of the end record in the file
    uint64_t entries = 0;
    uint64_t cdSize = 0;
    uint64_t cdOffset = 0;      // as stored
    uint64_t end64Position = 0; // of the Zip64 end record, 0 without one
    bool zip64 = false;
    bool multiDisk = false;
    std::string comment;
};

// The end record candidates, last first: those whose comment reaches the end of the file exactly,
// then the others (bytes appended after an archive).
std::vector<EndRecord> endRecords(int fd, uint64_t fileSize, size_t* exactCount)
{
    std::vector<EndRecord> exact, loose;
    const size_t window = static_cast<size_t>(std::min<uint64_t>(fileSize, kEndSize + 65535 + 1024));
    std::vector<uint8_t> buf(window);
    const uint64_t start = fileSize - window;
    *exactCount = 0;
    if (window < kEndSize || readAt(fd, buf.data(), window, start) != static_cast<int64_t>(window))
        return {};
    for (size_t i = window - kEndSize + 1; i-- > 0;) {
        const uint8_t* p = buf.data() + i;
        if (u32(p) != kSigEnd)
            continue;
        EndRecord r;
        r.position = start + i;
        r.multiDisk = u16(p + 4) != 0 || u16(p + 6) != 0;
        r.entries = u16(p + 10);
        r.cdSize = u32(p + 12);
        r.cdOffset = u32(p + 16);
        const size_t commentLength = u16(p + 20);
        const size_t available = window - i - kEndSize;
        r.comment.assign(reinterpret_cast<const char*>(p + kEndSize), std::min(commentLength, available));
        (commentLength == available ? exact : loose).push_back(std::move(r));
        if (exact.size() + loose.size() >= 16)
            break;
    }
    *exactCount = exact.size();
    exact.insert(exact.end(), std::make_move_iterator(loose.begin()), std::make_move_iterator(loose.end()));
    return exact;
}

// Applies the Zip64 end record when a locator stands right before the end record. False when the
// locator points at nothing usable.
bool readZip64(int fd, EndRecord& r)
{
    if (r.position < 20)
        return true;
    uint8_t loc[20];
    if (readAt(fd, loc, 20, r.position - 20) != 20 || u32(loc) != kSigLocator)
        return true;
    // The record is where the locator says or, behind leading bytes, right before the locator.
    uint8_t rec[56];
    const uint64_t stored = u64(loc + 8);
    uint64_t at = 0;
    if (stored + 56 <= r.position - 20 && readAt(fd, rec, 56, stored) == 56 && u32(rec) == kSigEnd64)
        at = stored;
    else if (r.position >= 20 + 56 && readAt(fd, rec, 56, r.position - 20 - 56) == 56 && u32(rec) == kSigEnd64)
        at = r.position - 20 - 56;
    else
        return false;
    r.zip64 = true;
    r.end64Position = at;
    // The Zip64 record's disk numbers stand for the end record's, which may hold all ones.
    r.multiDisk = u32(loc + 4) != 0 || u32(loc + 16) > 1 || u32(rec + 16) != 0 || u32(rec + 20) != 0;
    r.entries = u64(rec + 32);
    r.cdSize = u64(rec + 40);
    r.cdOffset = u64(rec + 48);
    return true;
}

std::string parseCentral(const std::vector<uint8_t>& cd, uint64_t count, bool zip64, int64_t shift, uint64_t dataEnd,
                         std::vector<Entry>& entries)
{
    entries.clear();
    entries.reserve(static_cast<size_t>(std::min<uint64_t>(count, cd.size() / kCentralSize)));
    size_t pos = 0;
    while (pos < cd.size()) {
        if (entries.size() >= kMaxEntries)
            return "the central directory holds too many entries";
        if (pos + kCentralSize > cd.size() || u32(cd.data() + pos) != kSigCentral)
            return "damaged central directory";
        const uint8_t* p = cd.data() + pos;
        const size_t nameLength = u16(p + 28);
        const size_t extraLength = u16(p + 30);
        const size_t commentLength = u16(p + 32);
        if (pos + kCentralSize + nameLength + extraLength + commentLength > cd.size())
            return "damaged central directory";
        if (u16(p + 34) != 0)
            return "entries on other disks (multi-disk archives are not supported)";
        Entry e;
        e.index = static_cast<uint32_t>(entries.size());
        e.madeBy = u16(p + 4);
        e.flags = u16(p + 8);
        e.method = u16(p + 10);
        e.dosTime = uint32_t(u16(p + 14)) << 16 | u16(p + 12);
        e.crc = u32(p + 16);
        e.compressedSize = u32(p + 20);
        e.size = u32(p + 24);
        e.externalAttributes = u32(p + 38);
        uint64_t offset = u32(p + 42);
        e.rawName.assign(reinterpret_cast<const char*>(p + kCentralSize), nameLength);
        const Extras x = parseExtras(p + kCentralSize + nameLength, extraLength, e.size == 0xFFFFFFFFu,
                                     e.compressedSize == 0xFFFFFFFFu, offset == 0xFFFFFFFFu, e.rawName);
        if (x.size)
            e.size = *x.size;
        if (x.compressedSize)
            e.compressedSize = *x.compressedSize;
        if (x.offset)
            offset = *x.offset;
        takeExtras(e, x);
        // An entry whose data run past the directory fails when it is read; one whose header is
        // not even before it means the directory itself is wrong.
        const int64_t local = static_cast<int64_t>(offset) + shift;
        if (local < 0 || static_cast<uint64_t>(local) >= dataEnd)
            return "an entry lies outside the archive";
        e.localOffset = static_cast<uint64_t>(local);
        entries.push_back(std::move(e));
        pos += kCentralSize + nameLength + extraLength + commentLength;
    }
    // Without Zip64 records the count is kept in 16 bits: an archive of 70,000 entries counts 4,464.
    if (entries.size() != count && (zip64 || count != (entries.size() & 0xFFFF)))
        return "the end record counts " + std::to_string(count) + " entries, the central directory holds "
               + std::to_string(entries.size());
    return {};
}

// Marks the entries whose data overlap those of an earlier entry: the smallest span an entry can
// take (its local header's fixed part and its compressed data) may not meet another's.
void markOverlaps(std::vector<Entry>& entries, uint64_t dataEnd)
{
    const auto endOf = [dataEnd](const Entry& e) {
        return std::min(dataEnd, e.localOffset + kLocalSize + std::min(e.compressedSize, dataEnd));
    };
    // While the entries come in the order of their data, as writers lay them out, every span
    // claimed so far starts before the next one and only the last can reach it.
    size_t ordered = 0;
    uint64_t lastStart = 0, lastEnd = 0;
    for (; ordered < entries.size(); ++ordered) {
        Entry& e = entries[ordered];
        if (ordered > 0 && e.localOffset <= lastStart)
            break;
        if (ordered > 0 && lastEnd > e.localOffset) {
            e.overlapping = true;
            continue;
        }
        lastStart = e.localOffset;
        lastEnd = endOf(e);
    }
    if (ordered == entries.size())
        return;
    std::map<uint64_t, uint64_t> taken;  // start -> end of the spans claimed so far
    for (size_t i = 0; i < ordered; ++i)
        if (!entries[i].overlapping)
            taken.emplace(entries[i].localOffset, endOf(entries[i]));
    for (size_t i = ordered; i < entries.size(); ++i) {
        Entry& e = entries[i];
        const uint64_t start = e.localOffset;
        const uint64_t end = endOf(e);
        auto next = taken.lower_bound(start);
        const bool meetsNext = next != taken.end() && next->first < end;
        bool meetsPrevious = false;
        if (next != taken.begin()) {
            const auto previous = std::prev(next);
            meetsPrevious = previous->second > start;
        }
        if (meetsNext || meetsPrevious)
            e.overlapping = true;
        else
            taken.emplace(start, end);
    }
}

// The central directory an end record stands for; the problem when it is not usable.
std::string tryEndRecord(int fd, EndRecord& r, std::vector<Entry>& entries, uint64_t& dataEnd)
{
    if (!readZip64(fd, r))
        return "damaged Zip64 end record";
    if (r.multiDisk)
        return "multi-disk archives are not supported";
    if (r.entries > kMaxEntries)
        return "the end record counts too many entries";
    // The central directory ends where the end records start. Its stored offset counts from the
    // start of the zip, which leading bytes (a self-extractor's stub) move.
    const uint64_t cdEnd = r.zip64 ? r.end64Position : r.position;
    if (r.cdSize > cdEnd)
        return "the central directory's size is wrong";
    int64_t shift = 0;
    uint64_t cdStart = r.cdOffset;
    const auto centralAt = [&](uint64_t at) {
        uint8_t sig[4];
        return readAt(fd, sig, 4, at) == 4 && u32(sig) == kSigCentral;
    };
    if (r.entries > 0 && (cdStart > cdEnd - r.cdSize || !centralAt(cdStart))) {
        const uint64_t guess = cdEnd - r.cdSize;
        if (centralAt(guess)) {
            shift = static_cast<int64_t>(guess) - static_cast<int64_t>(r.cdOffset);
            cdStart = guess;
        }
    }
    if (cdStart > cdEnd - r.cdSize)
        return "the central directory's offset is wrong";
    std::vector<uint8_t> cd(static_cast<size_t>(r.cdSize));
    if (readAt(fd, cd.data(), cd.size(), cdStart) != static_cast<int64_t>(cd.size()))
        return "read error";
    dataEnd = cdStart;
    std::string problem = parseCentral(cd, r.entries, r.zip64, shift, cdStart, entries);
    // Leading bytes move the entries as much as the directory; a directory found elsewhere for
    // another reason (a damaged end record) leaves the entries' offsets in doubt.
    if (problem.empty() && shift != 0 && !entries.empty()) {
        uint8_t sig[4];
        if (readAt(fd, sig, 4, entries.front().localOffset) != 4 || u32(sig) != kSigLocal)
            problem = "the central directory's offset is wrong";
    }
    return problem;
}

std::string readCentral(int fd, std::vector<EndRecord> candidates, size_t exact, Directory& dir)
{
    std::string firstProblem;
    std::optional<size_t> chosen;
    std::vector<Entry> entries;
    uint64_t dataEnd = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        // An archive may hold another one's end record in its comment: of the records that end
        // the file exactly, the outermost usable one is the archive's own.
        if (chosen && (i >= exact || candidates[i].position > candidates[*chosen].position))
            continue;
        std::vector<Entry> found;
        uint64_t end = 0;
        const std::string problem = tryEndRecord(fd, candidates[i], found, end);
        if (problem.empty()) {
            chosen = i;
            entries = std::move(found);
            dataEnd = end;
            if (i >= exact)
                break;
        } else if (firstProblem.empty()) {
            firstProblem = problem;
        }
    }
    if (!chosen)
        return firstProblem;
    dir.entries = std::move(entries);
    dir.comment = std::move(candidates[*chosen].comment);
    dir.dataEnd = dataEnd;
    markOverlaps(dir.entries, dataEnd);
    return {};
}

// The local-header scan: entries found front to back.

// The end of a deflate stream starting at `offset`: its compressed and plain sizes and CRC.
bool measureDeflate(int fd, uint64_t offset, uint64_t fileSize, Entry& e)
{
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return false;
    std::vector<uint8_t> in(64 * 1024);
    std::vector<uint8_t> out(64 * 1024);
    uLong crc = crc32(0, nullptr, 0);
    int rc = Z_OK;
    uint64_t fed = 0;
    while (rc == Z_OK) {
        if (zs.avail_in == 0) {
            const uint64_t left = fileSize - std::min(fileSize, offset + fed);
            const int64_t got = readAt(fd, in.data(), static_cast<size_t>(std::min<uint64_t>(in.size(), left)), offset + fed);
            if (got <= 0)
                break;
            fed += static_cast<uint64_t>(got);
            zs.next_in = in.data();
            zs.avail_in = static_cast<uInt>(got);
        }
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        crc = crc32(crc, out.data(), static_cast<uInt>(out.size() - zs.avail_out));
    }
    const bool ended = rc == Z_STREAM_END;
    if (ended) {
        e.compressedSize = fed - zs.avail_in;
        e.size = zs.total_out;
        e.crc = static_cast<uint32_t>(crc);
    }
    inflateEnd(&zs);
    return ended;
}

// A data descriptor after `from` whose compressed size matches the distance to it.
bool findDescriptor(int fd, uint64_t from, uint64_t fileSize, Entry& e)
{
    constexpr size_t kBuffer = 64 * 1024;
    std::vector<uint8_t> buf(kBuffer + 16);
    for (uint64_t pos = from; pos < fileSize; pos += kBuffer) {
        const int64_t got = readAt(fd, buf.data(), buf.size(), pos);
        if (got < 16)
            return false;
        for (size_t i = 0; i + 16 <= static_cast<size_t>(got); ++i) {
            const uint32_t sig = u32(buf.data() + i);
            if (sig == kSigLocal || sig == kSigCentral)
                return false;  // the next entry: this one's end is lost
            if (sig != kSigDescriptor)
                continue;
            const uint64_t at = pos + i;
            if (u32(buf.data() + i + 8) == static_cast<uint32_t>(at - from)) {
                e.crc = u32(buf.data() + i + 4);
                e.compressedSize = at - from;
                e.size = u32(buf.data() + i + 12);
                return true;
            }
        }
    }
    return false;
}

std::vector<Entry> scanLocalHeaders(int fd, uint64_t from, uint64_t fileSize)
{
    std::vector<Entry> entries;
    constexpr size_t kBuffer = 64 * 1024;
    std::vector<uint8_t> buf(kBuffer + 3);
    uint64_t pos = from;
    while (pos + kLocalSize <= fileSize && entries.size() < kMaxLocalEntries) {
        const int64_t got = readAt(fd, buf.data(), buf.size(), pos);
        if (got < 4)
            break;
        int64_t hit = -1;
        for (int64_t i = 0; i + 4 <= got; ++i)
            if (u32(buf.data() + i) == kSigLocal) {
                hit = i;
                break;
            }
        if (hit < 0) {
            if (got <= 3)
                break;
            pos += static_cast<uint64_t>(got - 3);
            continue;
        }
        const uint64_t at = pos + static_cast<uint64_t>(hit);
        uint8_t h[kLocalSize];
        if (readAt(fd, h, kLocalSize, at) != static_cast<int64_t>(kLocalSize))
            break;
        Entry e;
        e.fromLocalHeader = true;
        e.index = static_cast<uint32_t>(entries.size());
        e.flags = u16(h + 6);
        e.method = u16(h + 8);
        e.dosTime = uint32_t(u16(h + 12)) << 16 | u16(h + 10);
        e.crc = u32(h + 14);
        const uint32_t compressed = u32(h + 18);
        const uint32_t size = u32(h + 22);
        const size_t nameLength = u16(h + 26);
        const size_t extraLength = u16(h + 28);
        const uint64_t dataOffset = at + kLocalSize + nameLength + extraLength;
        e.rawName.resize(nameLength);
        std::vector<uint8_t> extra(extraLength);
        if (dataOffset > fileSize || readAt(fd, e.rawName.data(), nameLength, at + kLocalSize) != static_cast<int64_t>(nameLength)
            || readAt(fd, extra.data(), extraLength, at + kLocalSize + nameLength) != static_cast<int64_t>(extraLength)) {
            pos = at + 1;
            continue;
        }
        e.localOffset = at;
        const Extras x = parseExtras(extra.data(), extra.size(), size == 0xFFFFFFFFu, compressed == 0xFFFFFFFFu, false, e.rawName);
        takeExtras(e, x);
        const bool descriptor = e.flags & kDescriptorFlag;
        e.endKnown = false;
        if (!descriptor || (compressed != 0 && compressed != 0xFFFFFFFFu)) {
            e.compressedSize = x.compressedSize.value_or(compressed);
            e.size = x.size.value_or(size);
            e.endKnown = true;
        } else if (e.method == 8 && !e.encrypted()) {
            e.endKnown = measureDeflate(fd, dataOffset, fileSize, e);
        } else {
            e.endKnown = findDescriptor(fd, dataOffset, fileSize, e);
        }
        if (e.endKnown && e.compressedSize > fileSize - dataOffset)
            e.endKnown = false;  // cut short, or a size past any file
        const uint64_t next = e.endKnown ? dataOffset + e.compressedSize : dataOffset;
        entries.push_back(std::move(e));
        pos = next;
    }
    return entries;
}

} // namespace

int64_t readAt(int fd, void* data, size_t size, uint64_t offset)
{
    auto* p = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return done > 0 ? static_cast<int64_t>(done) : -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

bool Entry::isDirectory() const
{
    if (!rawName.empty() && (rawName.back() == '/' || (!unixHost() && rawName.back() == '\\')))
        return true;
    if (unixHost())
        return (unixMode() & 0170000) == 0040000;
    // MS-DOS attributes: the folder bit, on an entry without data.
    return !fromLocalHeader && (externalAttributes & 0x10) && size == 0 && compressedSize <= 2;
}

std::string Entry::diskName() const
{
    std::string name;
    if (utf8() || !unicodeName.empty())
        name = unicodeName.empty() ? rawName : unicodeName;
    else if (unixHost() || fromLocalHeader || plain::isValidUtf8(rawName) || allAscii(rawName))
        name = rawName;
    else
        name = fromCp437(rawName);
    if (!unixHost())
        std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::string Entry::displayName() const
{
    const std::string name = diskName();
    return plain::isValidUtf8(name) ? name : fromLatin1(name);
}

std::string Entry::shownName() const { return plain::replaceAll(displayName(), "/", "\\"); }

int64_t Entry::modTime() const
{
    if (extraTime != 0)
        return extraTime;
    return plain::secondsOfDosTime(dosTime).value_or(0);
}

Directory readDirectory(int fd)
{
    Directory dir;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        dir.problem = std::strerror(errno);
        return dir;
    }
    if (!S_ISREG(st.st_mode)) {
        dir.problem = "Not a regular file";
        return dir;
    }
    dir.fileSize = static_cast<uint64_t>(st.st_size);
    dir.dataEnd = dir.fileSize;
    size_t exact = 0;
    std::vector<EndRecord> candidates = endRecords(fd, dir.fileSize, &exact);
    const bool endFound = !candidates.empty();
    if (endFound) {
        dir.problem = readCentral(fd, std::move(candidates), exact, dir);
        if (dir.problem.empty())
            return dir;
    } else {
        dir.problem = "Not a zip archive";
    }
    // In one of our self-extracting programs the entries start behind the stub and its settings.
    dir.entries = scanLocalHeaders(fd, sfxZipStart(fd, dir.fileSize).value_or(0), dir.fileSize);
    dir.dataEnd = dir.fileSize;
    if (!endFound && !dir.entries.empty())
        dir.problem = "the end of the archive is missing";
    return dir;
}

ArchiveFile::ArchiveFile(const std::string& path)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = std::strerror(errno);
        return;
    }
    m_directory = readDirectory(m_fd);
}

ArchiveFile::~ArchiveFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace kvr::zipcore
