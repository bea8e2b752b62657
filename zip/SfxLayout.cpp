#include "zip/SfxLayout.h"
#include "zip/core/ZipFormat.h"

#include "platform/CodePage.h"
#include "platform/MediumFile.h"
#include "zip/core/StubSettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <QScopeGuard>

#include <cerrno>
#include <limits>

#include <unistd.h>

namespace kvr::zip {

namespace {

using zipcore::kSfxMagic;
using zipcore::StubSettings;

static_assert(SFXAskCmdLine == StubSettings::AskCmdLine && SFXAskFiles == StubSettings::AskFiles && SFXAutoRun == StubSettings::AutoRun
              && SFXHideOverWriteBox == StubSettings::HideOverWriteBox && SFXNoSuccessMsg == StubSettings::NoSuccessMsg);
static_assert(OvrConfirm == StubSettings::OverwriteConfirm && OvrAlways == StubSettings::OverwriteAlways);

constexpr quint32 kSigEocd = zipcore::format::kSigEnd;
constexpr quint32 kSigEocd64 = zipcore::format::kSigEnd64;
using zipcore::format::kSigCentral;
using zipcore::format::kSigLocal;
using zipcore::format::kSigLocator;
constexpr qint64 kMaxCentralDir = 512LL * 1024 * 1024;

quint16 u16(const char* p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const char* p) { return qFromLittleEndian<quint32>(p); }
quint64 u64(const char* p) { return qFromLittleEndian<quint64>(p); }

// The end records of a zip found in a file, positions absolute in that file.
struct ZipTail {
    qint64 eocdPos = -1;
    qint64 eocd64Pos = -1;    // -1 without zip64 records
    qint64 locatorPos = -1;
    quint64 cdOffset = 0;     // as stored
    quint64 cdSize = 0;
    quint64 entries = 0;
};

std::optional<ZipTail> findTail(QFile& f)
{
    const qint64 size = f.size();
    const qint64 window = std::min<qint64>(size, 22 + 65535);
    if (window < 22 || !f.seek(size - window))
        return std::nullopt;
    const QByteArray buf = f.read(window);
    if (buf.size() != window)
        return std::nullopt;
    ZipTail t;
    for (qint64 i = window - 22; i >= 0; --i) {
        const char* p = buf.constData() + i;
        if (u32(p) != kSigEocd)
            continue;
        if (i + 22 + u16(p + 20) != window)  // the comment must reach the end exactly
            continue;
        t.eocdPos = size - window + i;
        t.entries = u16(p + 10);
        t.cdSize = u32(p + 12);
        t.cdOffset = u32(p + 16);
        break;
    }
    if (t.eocdPos < 0)
        return std::nullopt;
    if (t.eocdPos >= 20 && f.seek(t.eocdPos - 20)) {
        const QByteArray loc = f.read(20);
        if (loc.size() == 20 && u32(loc.constData()) == kSigLocator) {
            // The zip64 record sits right before its locator.
            t.locatorPos = t.eocdPos - 20;
            const qint64 pos = t.locatorPos - 56;
            if (pos >= 0 && f.seek(pos)) {
                const QByteArray rec = f.read(56);
                if (rec.size() == 56 && u32(rec.constData()) == kSigEocd64) {
                    t.eocd64Pos = pos;
                    t.entries = u64(rec.constData() + 32);
                    t.cdSize = u64(rec.constData() + 40);
                    t.cdOffset = u64(rec.constData() + 48);
                }
            }
        }
    }
    return t;
}

// Where the central directory starts in the file: the stored offset may or may not count from
// the file's start, so it is the place right before the end records.
qint64 cdPosition(const ZipTail& t)
{
    const qint64 end = t.eocd64Pos >= 0 ? t.eocd64Pos : (t.locatorPos >= 0 ? t.locatorPos : t.eocdPos);
    return end - static_cast<qint64>(t.cdSize);
}

struct CentralEntry {
    qsizetype start = 0;          // in the central directory buffer
    qsizetype length = 0;         // of the whole record
    quint64 localOffset = 0;
    qsizetype offsetField = -1;   // position of the 4-byte or 8-byte offset field in the buffer
    bool offset64 = false;
};

std::optional<QList<CentralEntry>> parseCentral(const QByteArray& cd)
{
    QList<CentralEntry> list;
    qsizetype pos = 0;
    while (pos + 46 <= cd.size()) {
        const char* p = cd.constData() + pos;
        if (u32(p) != kSigCentral)
            return std::nullopt;
        const quint16 nameLen = u16(p + 28);
        const quint16 extraLen = u16(p + 30);
        const quint16 commentLen = u16(p + 32);
        const qsizetype total = 46 + nameLen + extraLen + commentLen;
        if (pos + total > cd.size())
            return std::nullopt;
        CentralEntry e;
        e.start = pos;
        e.length = total;
        e.localOffset = u32(p + 42);
        e.offsetField = pos + 42;
        if (e.localOffset == 0xFFFFFFFFu) {
            // zip64 extra field: sizes first when they overflow, then the offset.
            qsizetype x = pos + 46 + nameLen;
            const qsizetype xEnd = x + extraLen;
            while (x + 4 <= xEnd) {
                const quint16 id = u16(cd.constData() + x);
                const quint16 len = u16(cd.constData() + x + 2);
                if (id == zipcore::format::kZip64Field) {
                    qsizetype f = x + 4;
                    if (u32(p + 24) == 0xFFFFFFFFu)
                        f += 8;
                    if (u32(p + 20) == 0xFFFFFFFFu)
                        f += 8;
                    if (f + 8 > x + 4 + len)
                        return std::nullopt;
                    e.localOffset = u64(cd.constData() + f);
                    e.offsetField = f;
                    e.offset64 = true;
                    break;
                }
                x += 4 + len;
            }
            if (!e.offset64)
                return std::nullopt;
        }
        list.append(e);
        pos += total;
    }
    return list;
}

// A central record whose offset no longer fits its 32 bits: the offset goes into its Zip64 field
// (after the sizes the field holds, before a disk number), which is added when the record has
// none; the 32-bit field says to look there, and the version needed is Zip64's. False when the
// record's extra fields would outgrow their length field.
bool moveOffsetToZip64(QByteArray& record, quint64 offset)
{
    using namespace zipcore::format;
    const char* p = record.constData();
    const qsizetype nameLen = u16(p + 28);
    const qsizetype extraLen = u16(p + 30);
    const qsizetype extraAt = 46 + nameLen;
    QByteArray value(8, '\0');
    qToLittleEndian<quint64>(offset, value.data());
    qsizetype grown = 0;
    for (qsizetype x = extraAt; x + 4 <= extraAt + extraLen;) {
        const quint16 id = u16(record.constData() + x);
        const quint16 len = u16(record.constData() + x + 2);
        if (id == kZip64Field) {
            const qsizetype sizes = 8 * ((u32(p + 24) == 0xFFFFFFFFu) + (u32(p + 20) == 0xFFFFFFFFu));
            if (sizes > len || len + 8 > 0xFFFF)
                return false;
            record.insert(x + 4 + sizes, value);
            qToLittleEndian<quint16>(quint16(len + 8), record.data() + x + 2);
            grown = 8;
            break;
        }
        x += 4 + len;
    }
    if (grown == 0) {
        QByteArray field(4, '\0');
        qToLittleEndian<quint16>(kZip64Field, field.data());
        qToLittleEndian<quint16>(8, field.data() + 2);
        record.insert(extraAt + extraLen, field + value);
        grown = 12;
    }
    if (size_t(extraLen + grown) > kMaxExtraLength)
        return false;
    char* q = record.data();
    qToLittleEndian<quint16>(quint16(extraLen + grown), q + 30);
    qToLittleEndian<quint32>(0xFFFFFFFFu, q + 42);
    if (u16(q + 6) < 45)
        qToLittleEndian<quint16>(45, q + 6);
    return true;
}

// Copies `length` bytes of `in` from `from` to `out` at its position. What the file system keeps
// as holes (a sparse file) stays holes, except on a simulated medium, which counts every byte:
// they read as zeros all the same, and need neither the time nor the room to be written.
bool copyRange(QFile& in, qint64 from, qint64 length, platform::MediumFile& out)
{
    const int fd = in.handle();
    // The descriptor's position is the QFile's: it is put back when the holes have been looked for.
    const off_t kept = ::lseek(fd, 0, SEEK_CUR);
    const auto restore = qScopeGuard([&] { ::lseek(fd, kept, SEEK_SET); });
    const qint64 end = from + length;
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (qint64 at = from; at < end;) {
        qint64 data = at;
        if (out.room() < 0) {
            const off_t found = ::lseek(fd, at, SEEK_DATA);
            // Only ENXIO says that no data follows: a hole to the end. A file system that cannot
            // tell (EINVAL, EIO...) has its bytes copied as data, read and written every one.
            data = found >= 0 ? std::min<qint64>(found, end) : errno == ENXIO ? end : at;
            if (found < 0 && errno == ENXIO && end > in.size())
                return false;  // no hole: the file ends before the range does
        }
        if (data > at) {
            // The last byte of a hole is written, so that the file reaches past it.
            if (!out.seek(out.pos() + (data - at - 1)) || out.write("\0", 1) != 1)
                return false;
            at = data;
            continue;
        }
        // Where the data ends; not known (the search failed): data to the end of the range.
        const off_t hole = out.room() < 0 ? ::lseek(fd, at, SEEK_HOLE) : -1;
        const qint64 dataEnd = hole < 0 ? end : std::min<qint64>(std::max<qint64>(hole, at + 1), end);
        while (at < dataEnd) {
            const ssize_t n = ::pread(fd, buf.data(), size_t(std::min<qint64>(dataEnd - at, buf.size())), off_t(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || out.write(buf.constData(), n) != n)
                return false;
            at += n;
        }
    }
    return true;
}

// The Zip64 end record and its locator for a directory of `entries` records, `cdSize` bytes at
// `cdOffset`, the record itself at `recordAt`.
QByteArray zip64EndRecords(quint64 entries, quint64 cdSize, quint64 cdOffset, quint64 recordAt)
{
    using namespace zipcore::format;
    QByteArray b(qsizetype(kEnd64Size + kLocatorSize), '\0');
    char* p = b.data();
    qToLittleEndian<quint32>(kSigEnd64, p);
    qToLittleEndian<quint64>(kEnd64Size - 12, p + 4);  // the record's size after this field
    qToLittleEndian<quint16>(45, p + 12);              // made by
    qToLittleEndian<quint16>(45, p + 14);              // needed
    qToLittleEndian<quint64>(entries, p + 24);
    qToLittleEndian<quint64>(entries, p + 32);
    qToLittleEndian<quint64>(cdSize, p + 40);
    qToLittleEndian<quint64>(cdOffset, p + 48);
    p += kEnd64Size;
    qToLittleEndian<quint32>(kSigLocator, p);
    qToLittleEndian<quint64>(recordAt, p + 8);
    qToLittleEndian<quint32>(1, p + 16);  // disks
    return b;
}

// Writes the zip that `in` holds at `zipStart` (its offsets counting from `base`) to `out`,
// with every offset moved so it counts from `newBase` bytes before the zip's first byte. Offsets
// moved past 4 GiB (a stub in front of a zip just under it) take Zip64 fields and end records.
QString writeShifted(QFile& in, const ZipTail& t, qint64 zipStart, qint64 newBase, platform::MediumFile& out)
{
    constexpr qint64 kMax32 = 0xFFFFFFFFLL;
    const qint64 cdPos = cdPosition(t);
    if (cdPos < zipStart || t.cdSize > static_cast<quint64>(kMaxCentralDir))
        return QStringLiteral("central directory out of place");
    // Stored offsets are relative to this origin in the file.
    const qint64 origin = cdPos - static_cast<qint64>(t.cdOffset);
    const qint64 delta = newBase - (zipStart - origin);  // added to every stored offset
    if (!in.seek(cdPos))
        return QStringLiteral("seek");
    const QByteArray cd = in.read(static_cast<qint64>(t.cdSize));
    if (cd.size() != static_cast<qsizetype>(t.cdSize))
        return QStringLiteral("short central directory");
    const auto entries = parseCentral(cd);
    if (!entries)
        return QStringLiteral("damaged central directory");
    QByteArray moved;
    moved.reserve(cd.size());
    for (const CentralEntry& e : *entries) {
        const qint64 n = static_cast<qint64>(e.localOffset) + delta;
        if (n < 0)
            return QStringLiteral("offset out of range");
        QByteArray record = cd.mid(e.start, e.length);
        const qsizetype field = e.offsetField - e.start;
        if (e.offset64)
            qToLittleEndian<quint64>(static_cast<quint64>(n), record.data() + field);
        else if (n < kMax32)
            qToLittleEndian<quint32>(static_cast<quint32>(n), record.data() + field);
        else if (!moveOffsetToZip64(record, static_cast<quint64>(n)))
            return QStringLiteral("extra fields too long");
        moved.append(record);
    }
    // Local data: from the zip's first byte to the central directory.
    if (!copyRange(in, zipStart, cdPos - zipStart, out) || out.write(moved) != moved.size())
        return QStringLiteral("write");
    const qint64 cdOffset = newBase + (cdPos - zipStart);
    const qint64 cdSize = moved.size();
    const qint64 recordAt = cdOffset + cdSize;
    const bool zip64 = t.eocd64Pos >= 0 || cdOffset >= kMax32 || cdSize >= kMax32 || t.entries >= 0xFFFF;
    if (t.eocd64Pos >= 0) {
        if (!in.seek(t.eocd64Pos))
            return QStringLiteral("seek");
        QByteArray rec = in.read(t.locatorPos - t.eocd64Pos);
        QByteArray loc = in.read(20);
        if (rec.size() != t.locatorPos - t.eocd64Pos || loc.size() != 20)
            return QStringLiteral("short end records");
        qToLittleEndian<quint64>(static_cast<quint64>(cdSize), rec.data() + 40);
        qToLittleEndian<quint64>(static_cast<quint64>(cdOffset), rec.data() + 48);
        qToLittleEndian<quint64>(static_cast<quint64>(recordAt), loc.data() + 8);
        if (out.write(rec) != rec.size() || out.write(loc) != loc.size())
            return QStringLiteral("write");
    } else if (zip64) {
        const QByteArray records = zip64EndRecords(t.entries, static_cast<quint64>(cdSize), static_cast<quint64>(cdOffset),
                                                   static_cast<quint64>(recordAt));
        if (out.write(records) != records.size())
            return QStringLiteral("write");
    }
    if (!in.seek(t.eocdPos))
        return QStringLiteral("seek");
    QByteArray eocd = in.readAll();
    if (eocd.size() < 22)
        return QStringLiteral("short end record");
    // A field a Zip64 record stands for keeps saying so; the others take their value when it fits.
    const auto put32 = [&](qsizetype at, qint64 value) {
        const bool kept = zip64 && u32(eocd.constData() + at) == 0xFFFFFFFFu;
        qToLittleEndian<quint32>(kept || value >= kMax32 ? 0xFFFFFFFFu : static_cast<quint32>(value), eocd.data() + at);
    };
    put32(12, cdSize);
    put32(16, cdOffset);
    if (out.write(eocd) != eocd.size())
        return QStringLiteral("write");
    return {};
}

// The first byte of the zip inside a file: the lowest local header the directory points at.
std::optional<qint64> zipStartOf(QFile& f, const ZipTail& t)
{
    const qint64 cdPos = cdPosition(t);
    if (cdPos < 0 || t.cdSize > static_cast<quint64>(kMaxCentralDir) || !f.seek(cdPos))
        return std::nullopt;
    const QByteArray cd = f.read(static_cast<qint64>(t.cdSize));
    const auto entries = parseCentral(cd);
    if (!entries || entries->isEmpty())
        return std::nullopt;
    const qint64 origin = cdPos - static_cast<qint64>(t.cdOffset);
    quint64 lowest = std::numeric_limits<quint64>::max();
    for (const CentralEntry& e : *entries)
        lowest = std::min(lowest, e.localOffset);
    const qint64 start = origin + static_cast<qint64>(lowest);
    if (start < 0 || !f.seek(start) || u32(f.read(4).constData()) != kSigLocal)
        return std::nullopt;
    return start;
}

struct Located {
    ZipTail tail;
    qint64 zipStart = 0;
    QByteArray settings;
};

std::optional<Located> locate(QFile& f)
{
    const auto tail = findTail(f);
    if (!tail)
        return std::nullopt;
    const auto start = zipStartOf(f, *tail);
    if (!start)
        return std::nullopt;
    const std::optional<std::string> settings = zipcore::stubSettingsText(f.handle(), static_cast<quint64>(*start));
    if (!settings)
        return std::nullopt;
    Located l{*tail, *start, QByteArray::fromStdString(*settings)};
    return l;
}

} // namespace

QByteArray SfxSettings::serialize() const
{
    QJsonObject o;
    o.insert(QStringLiteral("options"), static_cast<int>(options.toInt()));
    o.insert(QStringLiteral("overwrite"), static_cast<int>(overWriteMode));
    o.insert(QStringLiteral("caption"), caption);
    o.insert(QStringLiteral("defaultDir"), defaultDir);
    o.insert(QStringLiteral("commandLine"), commandLine);
    o.insert(QStringLiteral("message"), message);
    o.insert(QStringLiteral("icon"), QString::fromLatin1(icon.toBase64()));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<SfxSettings> SfxSettings::parse(const QByteArray& data)
{
    const std::optional<StubSettings> read = zipcore::parseStubSettings(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    if (!read)
        return std::nullopt;
    SfxSettings s;
    s.options = SFXOpts::fromInt(read->options);
    s.overWriteMode = read->overwrite == OvrAlways ? OvrAlways : OvrConfirm;
    s.caption = platform::fromUtf8Text(read->caption);
    s.defaultDir = platform::fromUtf8Text(read->defaultDir);
    s.commandLine = platform::fromUtf8Text(read->commandLine);
    s.message = platform::fromUtf8Text(read->message);
    s.icon = QByteArray::fromStdString(read->icon);
    return s;
}

SfxResult writeSfx(const QString& stubPath, const QString& zipPath, const SfxSettings& settings, const QString& exePath)
{
    QFile stub(stubPath);
    if (!stub.open(QIODevice::ReadOnly))
        return {false, stubPath + QStringLiteral(": ") + stub.errorString()};
    QFile zip(zipPath);
    if (!zip.open(QIODevice::ReadOnly))
        return {false, zipPath + QStringLiteral(": ") + zip.errorString()};
    const auto tail = findTail(zip);
    if (!tail)
        return {false, QStringLiteral("not a zip archive")};
    const auto start = zipStartOf(zip, *tail);
    if (!start)
        return {false, QStringLiteral("damaged zip archive")};

    platform::MediumFile out(exePath);
    if (!out.open(QIODevice::WriteOnly))
        return {false, out.errorString()};
    const QByteArray payload = settings.serialize();
    QByteArray trailer(4, '\0');
    qToLittleEndian<quint32>(static_cast<quint32>(payload.size()), trailer.data());
    trailer.append(kSfxMagic, 8);
    if (!copyRange(stub, 0, stub.size(), out) || out.write(payload) != payload.size()
        || out.write(trailer) != trailer.size())
        return {false, out.errorString()};
    const qint64 newBase = stub.size() + payload.size() + trailer.size();
    const QString err = writeShifted(zip, *tail, *start, newBase, out);
    if (!err.isEmpty()) {
        out.cancel();
        return {false, err};
    }
    if (!out.commit())
        return {false, out.errorString()};
    QFile::setPermissions(exePath, QFile::permissions(exePath) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    return {true, {}};
}

SfxResult unwrapSfx(const QString& exePath, const QString& zipPath, SfxSettings* settings)
{
    QFile exe(exePath);
    if (!exe.open(QIODevice::ReadOnly))
        return {false, exe.errorString()};
    const auto where = locate(exe);
    if (!where)
        return {false, QStringLiteral("not a self-extracting program of ours")};
    const auto parsed = SfxSettings::parse(where->settings);
    if (!parsed)
        return {false, QStringLiteral("damaged self-extractor settings")};
    platform::MediumFile out(zipPath);
    if (!out.open(QIODevice::WriteOnly))
        return {false, out.errorString()};
    const QString err = writeShifted(exe, where->tail, where->zipStart, 0, out);
    if (!err.isEmpty()) {
        out.cancel();
        return {false, err};
    }
    if (!out.commit())
        return {false, out.errorString()};
    if (settings)
        *settings = *parsed;
    return {true, {}};
}

std::optional<SfxSettings> readSfxSettings(const QString& exePath)
{
    QFile exe(exePath);
    if (!exe.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto where = locate(exe);
    if (!where)
        return std::nullopt;
    return SfxSettings::parse(where->settings);
}

} // namespace kvr::zip
