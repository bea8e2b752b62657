/*
 * Recovers a zip archive's entries from their local headers alone and streams out one entry's
 * data. scanLocalHeaders searches the file front to back for local header signatures and reads
 * each 30-byte header. It takes the entry's compressed size from the header, or by inflating its
 * deflate stream to the end mark, or from a data descriptor that matches. It then resumes
 * searching after that data. A LocalEntryReader built from one such entry needs a successful open,
 * which checks the method and the password, before read decrypts and inflates the data and finally
 * compares its length and CRC with the entry's.
 */
#include "zip/LocalScan.h"

#include <QtEndian>

#include <zip.h>
#include <zlib.h>

namespace kvr::zip {

namespace {

constexpr quint32 kSigLocal = 0x04034b50;
constexpr quint32 kSigDescriptor = 0x08074b50;
constexpr quint32 kSigCentral = 0x02014b50;
constexpr qint64 kBuffer = 64 * 1024;
// Caps the list so that a file full of chance signature bytes cannot grow it without bound.
constexpr int kMaxEntries = 1000000;

quint16 u16(const char* p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const char* p) { return qFromLittleEndian<quint32>(p); }

// The traditional PKWARE cipher.
struct ZipCrypto {
    // Every cipher starts from these keys; init then feeds the password through update before any
    // byte is decrypted.
    quint32 k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
    static quint32 crcByte(quint32 crc, quint8 b) { return static_cast<quint32>(get_crc_table()[(crc ^ b) & 0xff]) ^ (crc >> 8); }
    void update(quint8 c)
    {
        k0 = crcByte(k0, c);
        // Unsigned arithmetic, so the multiply wraps modulo 2^32 as the cipher requires.
        k1 = (k1 + (k0 & 0xff)) * 134775813u + 1;
        k2 = crcByte(k2, static_cast<quint8>(k1 >> 24));
    }
    quint8 decryptByte(quint8 c)
    {
        const quint32 t = (k2 | 2) & 0xffff;  // unsigned: the product overflows an int
        // The keys advance on the plain byte, so each byte must be decrypted exactly once and in
        // file order.
        const quint8 plain = c ^ static_cast<quint8>((t * (t ^ 1)) >> 8);
        update(plain);
        return plain;
    }
    void init(const QByteArray& password)
    {
        for (char ch : password)
            update(static_cast<quint8>(ch));
    }
};

// The end of a deflate stream that starts at `offset`: its compressed and plain sizes and CRC.
bool measureDeflate(QFile& f, qint64 offset, qint64* compressed, qint64* plain, quint32* crc)
{
    if (!f.seek(offset))
        return false;
    z_stream zs{};
    // Negative window bits select raw deflate, with no zlib header or trailer around the stream.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return false;
    QByteArray in;
    char out[64 * 1024];
    uLong c = crc32(0, nullptr, 0);
    int rc = Z_OK;
    qint64 fed = 0;
    // Stops at the stream's end mark, on any inflate error, or when the file runs out.
    while (rc == Z_OK) {
        if (zs.avail_in == 0) {
            in = f.read(kBuffer);
            if (in.isEmpty())
                break;
            fed += in.size();
            zs.next_in = reinterpret_cast<Bytef*>(in.data());
            zs.avail_in = static_cast<uInt>(in.size());
        }
        zs.next_out = reinterpret_cast<Bytef*>(out);
        zs.avail_out = sizeof(out);
        rc = inflate(&zs, Z_NO_FLUSH);
        c = crc32(c, reinterpret_cast<const Bytef*>(out), static_cast<uInt>(sizeof(out) - zs.avail_out));
    }
    // The compressed size is the bytes read minus those left unconsumed. For example, 131072 read
    // with 4000 still in avail_in gives 127072.
    const bool ended = rc == Z_STREAM_END;
    *compressed = fed - zs.avail_in;
    *plain = static_cast<qint64>(zs.total_out);
    *crc = static_cast<quint32>(c);
    inflateEnd(&zs);
    return ended;
}

// A data descriptor after `from` whose compressed size matches the distance to it.
bool findDescriptor(QFile& f, qint64 from, LocalEntry* e)
{
    qint64 pos = from;
    const qint64 size = f.size();
    while (pos < size && f.seek(pos)) {
        // Reads 16 bytes past the step of kBuffer, so a descriptor straddling two windows is still
        // seen whole.
        const QByteArray buf = f.read(kBuffer + 16);
        if (buf.size() < 16)
            return false;
        for (qsizetype i = 0; i + 16 <= buf.size(); ++i) {
            const quint32 sig = u32(buf.constData() + i);
            if (sig == kSigLocal || sig == kSigCentral)
                return false;  // the next entry: this one's end is lost
            if (sig != kSigDescriptor)
                continue;
            const qint64 at = pos + i;
            // Accepts a descriptor only when its size field equals its distance from the data's
            // start, which rules out signature bytes inside the data. Data from 200 with a
            // descriptor at 1000 needs a field of 800.
            if (u32(buf.constData() + i + 8) == static_cast<quint32>(at - from)) {
                e->crc = u32(buf.constData() + i + 4);
                e->compressedSize = at - from;
                e->size = u32(buf.constData() + i + 12);
                return true;
            }
        }
        pos += kBuffer;
    }
    return false;
}

} // namespace

QList<LocalEntry> scanLocalHeaders(const QString& path)
{
    QList<LocalEntry> entries;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    const qint64 size = f.size();
    qint64 pos = 0;
    // A header needs 30 bytes, so a shorter tail holds no entry.
    while (pos + 30 <= size && entries.size() < kMaxEntries) {
        // Find the next local header signature from pos.
        if (!f.seek(pos))
            break;
        // The 3 extra bytes overlap the next window, because the advance below is buf.size() - 3.
        // A signature split across windows is still found.
        const QByteArray buf = f.read(kBuffer + 3);
        qsizetype hit = -1;
        for (qsizetype i = 0; i + 4 <= buf.size(); ++i)
            if (u32(buf.constData() + i) == kSigLocal) {
                hit = i;
                break;
            }
        if (hit < 0) {
            // Fewer than 4 bytes are left, so no signature can follow.
            if (buf.size() <= 3)
                break;
            pos += buf.size() - 3;
            continue;
        }
        const qint64 at = pos + hit;
        if (!f.seek(at))
            break;
        const QByteArray h = f.read(30);
        if (h.size() < 30)
            break;
        LocalEntry e;
        e.flags = u16(h.constData() + 6);
        e.method = u16(h.constData() + 8);
        // The date sits in the high half and the time in the low half.
        e.dosDateTime = (static_cast<quint32>(u16(h.constData() + 12)) << 16) | u16(h.constData() + 10);
        e.crc = u32(h.constData() + 14);
        const quint32 csize = u32(h.constData() + 18);
        const quint32 usize = u32(h.constData() + 22);
        const quint16 nameLen = u16(h.constData() + 26);
        const quint16 extraLen = u16(h.constData() + 28);
        e.dataOffset = at + 30 + nameLen + extraLen;
        e.rawName = f.read(nameLen);
        // A short name or data beyond the file means the signature was chance bytes, so the search
        // resumes one byte further.
        if (e.rawName.size() != nameLen || e.dataOffset > size) {
            pos = at + 1;
            continue;
        }
        const bool descriptor = e.flags & 0x0008;
        // The header's sizes count unless the descriptor flag is set and the size is 0 or the
        // 0xFFFFFFFF zip64 placeholder.
        if (!descriptor || (csize != 0 && csize != 0xFFFFFFFFu)) {
            e.compressedSize = csize;
            e.size = usize;
        } else if (e.method == 8 && !e.encrypted()) {
            qint64 c = 0;
            qint64 u = 0;
            quint32 crc = 0;
            // When it fails, compressedSize stays -1 and the entry is kept with its end unknown.
            if (measureDeflate(f, e.dataOffset, &c, &u, &crc)) {
                e.compressedSize = c;
                e.size = u;
                e.crc = crc;
            }
        } else {
            findDescriptor(f, e.dataOffset, &e);
        }
        // -1 makes open refuse an entry whose data runs past the file.
        if (e.compressedSize >= 0 && e.dataOffset + e.compressedSize > size)
            e.compressedSize = -1;  // cut short
        entries.append(e);
        // With the end unknown, the search goes on right after the header, through the lost
        // entry's data.
        pos = e.compressedSize >= 0 ? e.dataOffset + e.compressedSize : e.dataOffset;
    }
    return entries;
}

struct LocalEntryReader::State {
    QFile file;
    LocalEntry entry;
    ZipCrypto crypto;
    z_stream zs{};
    // Set only after inflateInit2 succeeds, so the destructor frees only a stream that was
    // initialised.
    bool inflating = false;
    bool ended = false;
    // Bytes not yet read from the file. open subtracts the 12-byte encryption header from it.
    qint64 remaining = 0;  // compressed bytes left
    qint64 produced = 0;
    uLong crc = crc32(0, nullptr, 0);
    QByteArray in;
    qsizetype inPos = 0;
};

LocalEntryReader::LocalEntryReader(const QString& path, const LocalEntry& entry)
    : d(std::make_unique<State>())
{
    d->file.setFileName(path);
    d->entry = entry;
}

LocalEntryReader::~LocalEntryReader()
{
    if (d->inflating)
        inflateEnd(&d->zs);
}

int LocalEntryReader::open(const QByteArray& password)
{
    const LocalEntry& e = d->entry;
    // Checks the method and encryption before touching the file, so unsupported entries are
    // reported without reading.
    if (e.method == 99)
        return m_error = ZIP_ER_ENCRNOTSUPP;  // AES
    if (e.method != 0 && e.method != 8)
        return m_error = ZIP_ER_COMPNOTSUPP;
    if (e.encrypted() && (e.flags & 0x0040))
        return m_error = ZIP_ER_ENCRNOTSUPP;  // strong encryption
    // Entries whose end was never found are refused here.
    if (e.compressedSize < 0 || !d->file.open(QIODevice::ReadOnly) || !d->file.seek(e.dataOffset))
        return m_error = ZIP_ER_INCONS;
    d->remaining = e.compressedSize;
    if (e.encrypted()) {
        if (password.isEmpty())
            return m_error = ZIP_ER_NOPASSWD;
        if (d->remaining < 12)
            return m_error = ZIP_ER_INCONS;
        d->crypto.init(password);
        const QByteArray header = d->file.read(12);
        if (header.size() != 12)
            return m_error = ZIP_ER_READ;
        quint8 last = 0;
        for (char c : header)
            last = d->crypto.decryptByte(static_cast<quint8>(c));
        // With a descriptor the CRC is unknown when the header is written, so the time's high byte
        // serves as the check byte.
        const quint8 check = (e.flags & 0x0008) ? static_cast<quint8>((e.dosDateTime >> 8) & 0xff) : static_cast<quint8>(e.crc >> 24);
        // A one-byte check lets about 1 in 256 wrong passwords through. Those show up later as a
        // data or CRC error.
        if (last != check)
            return m_error = ZIP_ER_WRONGPASSWD;
        d->remaining -= 12;
    }
    if (e.method == 8) {
        if (inflateInit2(&d->zs, -MAX_WBITS) != Z_OK)
            return m_error = ZIP_ER_INTERNAL;
        d->inflating = true;
    }
    return 0;
}

qint64 LocalEntryReader::read(char* out, qint64 max)
{
    State& s = *d;
    // Refills from the file up to the bytes remaining and decrypts the new chunk in place before
    // any inflate sees it.
    auto fill = [&]() -> bool {
        if (s.inPos < s.in.size())
            return true;
        if (s.remaining <= 0)
            return false;
        s.in = s.file.read(std::min(s.remaining, kBuffer));
        s.inPos = 0;
        if (s.in.isEmpty())
            return false;
        s.remaining -= s.in.size();
        if (s.entry.encrypted())
            for (char& c : s.in)
                c = static_cast<char>(s.crypto.decryptByte(static_cast<quint8>(c)));
        return true;
    };
    auto finish = [&]() -> qint64 {
        // Checks the byte count and CRC against the header or descriptor figures once the data is
        // exhausted.
        if (s.produced != s.entry.size || static_cast<quint32>(s.crc) != s.entry.crc) {
            m_error = ZIP_ER_CRC;
            return -1;
        }
        return 0;
    };
    // Once the end is reached, each further call repeats the check and returns 0 or -1.
    if (s.ended)
        return finish();
    qint64 n = 0;
    if (s.entry.method == 0) {
        if (!fill()) {
            s.ended = true;
            return finish();
        }
        n = std::min<qint64>(max, s.in.size() - s.inPos);
        memcpy(out, s.in.constData() + s.inPos, static_cast<size_t>(n));
        s.inPos += n;
    } else {
        // Loops until at least one byte comes out, because inflate may consume input and still
        // produce nothing.
        while (n == 0) {
            const bool have = fill();
            s.zs.next_in = have ? reinterpret_cast<Bytef*>(s.in.data() + s.inPos) : nullptr;
            s.zs.avail_in = have ? static_cast<uInt>(s.in.size() - s.inPos) : 0;
            // avail_out is a uInt, so one call writes at most 1 GiB.
            const qint64 room = std::min<qint64>(max, 1 << 30);
            s.zs.next_out = reinterpret_cast<Bytef*>(out);
            s.zs.avail_out = static_cast<uInt>(room);
            const uInt before = s.zs.avail_in;
            const int rc = inflate(&s.zs, Z_NO_FLUSH);
            // Advances the input position by exactly what inflate consumed, keeping the rest for
            // the next call.
            s.inPos += before - s.zs.avail_in;
            n = room - s.zs.avail_out;
            if (rc == Z_STREAM_END) {
                s.ended = true;
                break;
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                m_error = ZIP_ER_COMPRESSED_DATA;
                return -1;
            }
            // No output and no consumed input means the data is cut short or inflate is stuck.
            if (n == 0 && (!have || before == s.zs.avail_in)) {
                m_error = ZIP_ER_EOF;  // the data ends before the stream's end mark, or stalls
                return -1;
            }
        }
    }
    s.produced += n;
    s.crc = crc32(s.crc, reinterpret_cast<const Bytef*>(out), static_cast<uInt>(n));
    // Bytes produced together with the end mark are returned first, and the next call does the
    // check.
    if (n == 0 && s.ended)
        return finish();
    return n;
}

} // namespace kvr::zip
