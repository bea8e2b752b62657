#include "zip/NewArchive.h"

#include "zip/NativeTree.h"
#include "zip/core/ZipFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/random.h>

namespace kvr::zip {

namespace {

using namespace zipcore::format;
constexpr quint16 kMadeByUnix = (3 << 8) | 63;  // Unix, and the format's version 6.3, as libzip says
constexpr qint64 kMax32 = 0xFFFFFFFFLL;
constexpr qint64 kMax16 = 0xFFFF;

// Little-endian fields appended to a header: into room reserved beforehand, a byte at a time
// through QByteArray::append would cost more than the rest of a small file's entry.
struct Fields {
    char* at;
    void put16(quint32 v)
    {
        at[0] = char(v & 0xFF);
        at[1] = char((v >> 8) & 0xFF);
        at += 2;
    }
    void put32(quint32 v)
    {
        put16(v & 0xFFFF);
        put16(v >> 16);
    }
    void put64(quint64 v)
    {
        put32(quint32(v & 0xFFFFFFFFu));
        put32(quint32(v >> 32));
    }
    void bytes(const QByteArray& b)
    {
        std::memcpy(at, b.constData(), size_t(b.size()));
        at += b.size();
    }
};

// Appends `length` bytes to `b` and gives the fields written into them.
Fields grow(QByteArray& b, qsizetype length)
{
    const qsizetype from = b.size();
    b.resize(from + length);
    return {b.data() + from};
}

void put16(QByteArray& b, quint32 v) { grow(b, 2).put16(v); }
void put32(QByteArray& b, quint32 v) { grow(b, 4).put32(v); }
void put64(QByteArray& b, quint64 v) { grow(b, 8).put64(v); }

quint32 clamp32(qint64 v) { return v >= kMax32 ? 0xFFFFFFFFu : quint32(v); }

// Info-ZIP's extended time field with the modification time only, in both headers; none outside
// its range, where the DOS time stands alone.
bool hasExtendedTime(qint64 mtime) { return mtime > 0 && mtime <= 0x7FFFFFFF; }

constexpr qsizetype kZip64ExtraAtMost = 4 + 3 * 8;
constexpr qsizetype kTimeExtra = 9;
static_assert(kZip64ExtraAtMost + kTimeExtra <= qsizetype(kMaxExtraLength), "the extra fields of a record fit their length field");

void putExtendedTime(Fields& f, qint64 mtime)
{
    if (!hasExtendedTime(mtime))
        return;
    f.put16(kExtendedTimeField);
    f.put16(5);
    *f.at++ = char(1);
    f.put32(quint32(mtime));
}

// The UTF-8 flag where the name needs it: valid UTF-8 beyond ASCII. Other bytes are stored
// without it, as Info-ZIP stores them. An encrypted entry's figures follow its data too.
quint16 flagsOf(const QByteArray& name, bool encrypted)
{
    const bool ascii = std::all_of(name.cbegin(), name.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return (!ascii && isValidUtf8(name) ? kUtf8Flag : 0) | (encrypted ? kEncryptedFlag | kDescriptorFlag : 0);
}

quint16 versionNeeded(const QByteArray& name, quint16 method, bool zip64, bool encrypted)
{
    if (zip64)
        return 45;
    return method == 8 || encrypted || name.endsWith('/') ? 20 : 10;
}

// Bytes no one can foresee, for an encrypted entry's header.
bool randomBytes(quint8* out, size_t length)
{
    while (length > 0) {
        const ssize_t got = ::getrandom(out, length, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        length -= size_t(got);
    }
    return true;
}

// Room for a file's data of `size` bytes once deflated at worst, with the sync flushes of a file
// deflated in chunks.
qint64 packedAtMost(qint64 size, quint16 method) { return method == 0 ? size : size + (size >> 10) + (1 << 20); }

// The header an encrypted entry's data begins with, into `header` (its cipher then goes on with
// the data).
bool sealHeader(zipcore::ZipCrypto& cipher, quint32 dosTime, quint8* header)
{
    if (!randomBytes(header, kCryptHeaderSize - 1))
        return false;
    // The data's figures are not known before it: the check byte is the time's high byte.
    cipher.sealHeader(header, quint8((dosTime >> 8) & 0xFF));
    return true;
}

} // namespace

bool encryptEntryData(const QByteArray& password, quint32 dosTime, QByteArray& data)
{
    zipcore::ZipCrypto cipher(std::string_view(password.constData(), size_t(password.size())));
    QByteArray sealed(qsizetype(kCryptHeaderSize) + data.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<quint8*>(sealed.data());
    if (!sealHeader(cipher, dosTime, out))
        return false;
    std::memcpy(out + kCryptHeaderSize, data.constData(), size_t(data.size()));
    cipher.encrypt(out + kCryptHeaderSize, size_t(data.size()));
    data = std::move(sealed);
    return true;
}

NewArchive::NewArchive(const QString& nativePath, const QByteArray& password)
    : m_path(nativePath)
    , m_password(password)
{
}

NewArchive::~NewArchive() = default;

bool NewArchive::failed(Failure failure, int cause)
{
    if (m_failure == Failure::None) {
        m_failure = failure;
        const int error = cause != 0 ? cause : m_out ? m_out->systemError() : 0;
        m_error = error != 0 ? error : EIO;
    }
    return false;
}

bool NewArchive::open()
{
    m_out = std::make_unique<platform::MediumFile>(m_path);
    if (!m_out->open(QIODevice::WriteOnly)) {
        const int error = m_out->systemError() != 0 ? m_out->systemError() : errno;
        m_out.reset();
        return failed(Failure::Create, error);
    }
    struct stat st {};
    if (::fstat(m_out->descriptor(), &st) == 0) {
        m_device = st.st_dev;
        m_inode = st.st_ino;
    }
    return true;
}

bool NewArchive::put(const char* data, qint64 length)
{
    if (m_failure != Failure::None || !m_out)
        return false;
    if (length > 0 && m_out->write(data, length) != length)
        return failed(Failure::Write);
    return true;
}

QByteArray NewArchive::localHeader(const Written& w) const
{
    const int extra = (w.localZip64 ? 20 : 0) + (hasExtendedTime(w.mtime) ? kTimeExtra : 0);
    QByteArray h(qsizetype(kLocalSize) + w.name.size() + extra, Qt::Uninitialized);
    Fields f{h.data()};
    f.put32(kSigLocal);
    f.put16(versionNeeded(w.name, w.method, w.localZip64, w.encrypted));
    f.put16(flagsOf(w.name, w.encrypted));
    f.put16(w.method);
    f.put32(w.dosTime);
    f.put32(w.crc);
    f.put32(w.localZip64 ? 0xFFFFFFFFu : quint32(w.packed));
    f.put32(w.localZip64 ? 0xFFFFFFFFu : quint32(w.size));
    f.put16(quint32(w.name.size()));
    f.put16(quint32(extra));
    f.bytes(w.name);
    if (w.localZip64) {
        f.put16(kZip64Field);
        f.put16(16);
        f.put64(quint64(w.size));
        f.put64(quint64(w.packed));
    }
    putExtendedTime(f, w.mtime);
    return h;
}

bool NewArchive::putCryptHeader(const Written& w)
{
    quint8 header[kCryptHeaderSize];
    m_cipher.emplace(std::string_view(m_password.constData(), size_t(m_password.size())));
    if (!sealHeader(*m_cipher, w.dosTime, header))
        return failed(Failure::Write);
    return put(reinterpret_cast<const char*>(header), sizeof(header));
}

bool NewArchive::putEncrypted(const char* data, qint64 length)
{
    if (!m_cipher)
        return false;
    m_encrypted.resize(length);
    std::memcpy(m_encrypted.data(), data, size_t(length));
    m_cipher->encrypt(reinterpret_cast<quint8*>(m_encrypted.data()), size_t(length));
    return put(m_encrypted.constData(), length);
}

bool NewArchive::putDescriptor(const Written& w)
{
    m_cipher.reset();
    QByteArray d;
    put32(d, kSigDescriptor);
    put32(d, w.crc);
    if (w.localZip64) {
        put64(d, quint64(w.packed));
        put64(d, quint64(w.size));
    } else {
        put32(d, quint32(w.packed));
        put32(d, quint32(w.size));
    }
    return put(d.constData(), d.size());
}

bool NewArchive::refusesName(const QByteArray& name)
{
    // Its length would not fit its field, and every reader would find the records after it
    // damaged: the archive is not written rather than written so. The add leaves such names out
    // before they reach here.
    if (size_t(name.size()) <= kMaxNameLength)
        return false;
    failed(Failure::Write, ENAMETOOLONG);
    return true;
}

bool NewArchive::add(const NewEntry& entry, quint32 crc, qint64 size, QByteArrayView data, bool alreadyEncrypted)
{
    if (refusesName(entry.name))
        return false;
    Written w{entry};
    const bool encryptHere = w.encrypted && !alreadyEncrypted;
    w.crc = crc;
    w.size = size;
    w.packed = data.size() + (encryptHere ? qsizetype(kCryptHeaderSize) : 0);
    w.offset = position();
    w.localZip64 = size >= kMax32 || w.packed >= kMax32;
    const QByteArray header = localHeader(w);
    if (!put(header.constData(), header.size()))
        return false;
    if (encryptHere ? !putCryptHeader(w) || !putEncrypted(data.data(), data.size()) : !put(data.data(), data.size()))
        return false;
    if (w.encrypted && !putDescriptor(w))
        return false;
    m_entries.push_back(std::move(w));
    return true;
}

bool NewArchive::begin(const NewEntry& entry, qint64 sizeAtMost)
{
    if (refusesName(entry.name))
        return false;
    m_begun = Written{entry};
    m_begun.offset = position();
    const qint64 packed = packedAtMost(sizeAtMost, entry.method) + (entry.encrypted ? qint64(kCryptHeaderSize) : 0);
    m_begun.localZip64 = sizeAtMost >= kMax32 || packed >= kMax32;
    const QByteArray header = localHeader(m_begun);
    if (!put(header.constData(), header.size()))
        return false;
    m_dataAt = position();
    return !m_begun.encrypted || putCryptHeader(m_begun);
}

bool NewArchive::write(const char* data, qint64 length)
{
    return m_dataAt >= 0 && (m_begun.encrypted ? putEncrypted(data, length) : put(data, length));
}

bool NewArchive::finish(quint32 crc, qint64 size)
{
    if (m_dataAt < 0 || m_failure != Failure::None)
        return false;
    m_begun.crc = crc;
    m_begun.size = size;
    m_begun.packed = position() - m_dataAt;
    m_dataAt = -1;
    if (!m_begun.localZip64 && (m_begun.size >= kMax32 || m_begun.packed >= kMax32)) {
        // Larger than the header made room for: no reader could find the data's end. The cause
        // is named as it is: removing the temporary file may change errno.
        m_out.reset();
        return failed(Failure::Write, EFBIG);
    }
    // The figures go into the header written before the data.
    const QByteArray header = localHeader(m_begun);
    const qint64 end = position();
    if (!m_out->seek(m_begun.offset))
        return failed(Failure::Write);
    if (m_out->write(header.constData(), header.size()) != header.size() || !m_out->seek(end))
        return failed(Failure::Write);
    if (m_begun.encrypted && !putDescriptor(m_begun))
        return false;
    m_entries.push_back(std::move(m_begun));
    return true;
}

bool NewArchive::drop()
{
    if (m_dataAt < 0)
        return false;
    const qint64 start = m_begun.offset;
    m_dataAt = -1;
    m_cipher.reset();
    if (m_failure != Failure::None)
        return false;
    if (!m_out->truncate(start) || !m_out->seek(start))
        return failed(Failure::Write);
    return true;
}

bool NewArchive::commit()
{
    if (m_failure != Failure::None || !m_out || m_dataAt >= 0)
        return false;
    const qint64 directoryAt = position();
    QByteArray d;
    d.reserve((1 << 20) + 128 * 1024);  // written out at each megabyte: an entry's record is far smaller
    for (const Written& w : m_entries) {
        const bool bigSize = w.size >= kMax32;
        const bool bigPacked = w.packed >= kMax32;
        const bool farOffset = w.offset >= kMax32;
        const int zip64Fields = int(bigSize) + int(bigPacked) + int(farOffset);
        const int extra = (zip64Fields > 0 ? 4 + 8 * zip64Fields : 0) + (hasExtendedTime(w.mtime) ? kTimeExtra : 0);
        Fields f = grow(d, qsizetype(kCentralSize) + w.name.size() + extra);
        f.put32(kSigCentral);
        f.put16(kMadeByUnix);
        f.put16(versionNeeded(w.name, w.method, w.localZip64 || zip64Fields > 0, w.encrypted));
        f.put16(flagsOf(w.name, w.encrypted));
        f.put16(w.method);
        f.put32(w.dosTime);
        f.put32(w.crc);
        f.put32(clamp32(w.packed));
        f.put32(clamp32(w.size));
        f.put16(quint32(w.name.size()));
        f.put16(quint32(extra));
        f.put16(0);  // comment
        f.put16(0);  // disk
        f.put16(0);  // internal attributes
        f.put32(w.externalAttributes);
        f.put32(clamp32(w.offset));
        f.bytes(w.name);
        if (zip64Fields > 0) {
            f.put16(kZip64Field);
            f.put16(quint32(8 * zip64Fields));
            if (bigSize)
                f.put64(quint64(w.size));
            if (bigPacked)
                f.put64(quint64(w.packed));
            if (farOffset)
                f.put64(quint64(w.offset));
        }
        putExtendedTime(f, w.mtime);
        if (d.size() >= (1 << 20)) {
            if (!put(d.constData(), d.size()))
                return false;
            d.clear();
        }
    }
    if (!put(d.constData(), d.size()))
        return false;
    d.clear();
    const qint64 directorySize = position() - directoryAt;
    const auto count = static_cast<qint64>(m_entries.size());
    if (count >= kMax16 || directorySize >= kMax32 || directoryAt >= kMax32) {
        const qint64 recordAt = position();
        put32(d, kSigEnd64);
        put64(d, kEnd64Size - 12);  // the record's size after its signature and this field
        put16(d, 45);  // made by
        put16(d, 45);  // needed
        put32(d, 0);   // this disk
        put32(d, 0);   // the directory's disk
        put64(d, quint64(count));
        put64(d, quint64(count));
        put64(d, quint64(directorySize));
        put64(d, quint64(directoryAt));
        put32(d, kSigLocator);
        put32(d, 0);
        put64(d, quint64(recordAt));
        put32(d, 1);  // disks
    }
    put32(d, kSigEnd);
    put16(d, 0);
    put16(d, 0);
    put16(d, quint32(std::min(count, kMax16)));
    put16(d, quint32(std::min(count, kMax16)));
    put32(d, clamp32(directorySize));
    put32(d, clamp32(directoryAt));
    put16(d, 0);  // comment
    if (!put(d.constData(), d.size()))
        return false;
    if (!m_out->commit())
        return failed(m_out->failedStep() == plain::PartFile::Step::Rename ? Failure::Rename : Failure::Write);
    m_out.reset();
    return true;
}

} // namespace kvr::zip
