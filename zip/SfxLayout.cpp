#include "zip/SfxLayout.h"
#include "zip/core/ZipFormat.h"

#include "platform/CodePage.h"
#include "platform/MediumFile.h"
#include "zip/core/StubSettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <limits>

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
        e.localOffset = u32(p + 42);
        e.offsetField = pos + 42;
        if (e.localOffset == 0xFFFFFFFFu) {
            // zip64 extra field: sizes first when they overflow, then the offset.
            qsizetype x = pos + 46 + nameLen;
            const qsizetype xEnd = x + extraLen;
            while (x + 4 <= xEnd) {
                const quint16 id = u16(cd.constData() + x);
                const quint16 len = u16(cd.constData() + x + 2);
                if (id == 0x0001) {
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

bool copyRange(QFile& in, qint64 from, qint64 length, QIODevice& out)
{
    if (!in.seek(from))
        return false;
    QByteArray buf;
    while (length > 0) {
        buf = in.read(std::min<qint64>(length, 1 << 20));
        if (buf.isEmpty() || out.write(buf) != buf.size())
            return false;
        length -= buf.size();
    }
    return true;
}

// Writes the zip that `in` holds at `zipStart` (its offsets counting from `base`) to `out`,
// with every offset moved so it counts from `newBase` bytes before the zip's first byte.
QString writeShifted(QFile& in, const ZipTail& t, qint64 zipStart, qint64 newBase, QIODevice& out)
{
    const qint64 cdPos = cdPosition(t);
    if (cdPos < zipStart || t.cdSize > static_cast<quint64>(kMaxCentralDir))
        return QStringLiteral("central directory out of place");
    // Stored offsets are relative to this origin in the file.
    const qint64 origin = cdPos - static_cast<qint64>(t.cdOffset);
    const qint64 delta = newBase - (zipStart - origin);  // added to every stored offset
    if (!in.seek(cdPos))
        return QStringLiteral("seek");
    QByteArray cd = in.read(static_cast<qint64>(t.cdSize));
    if (cd.size() != static_cast<qsizetype>(t.cdSize))
        return QStringLiteral("short central directory");
    const auto entries = parseCentral(cd);
    if (!entries)
        return QStringLiteral("damaged central directory");
    auto shifted = [&](quint64 v, bool wide) -> std::optional<quint64> {
        const qint64 n = static_cast<qint64>(v) + delta;
        if (n < 0 || (!wide && n >= 0xFFFFFFFFLL))
            return std::nullopt;
        return static_cast<quint64>(n);
    };
    for (const CentralEntry& e : *entries) {
        const auto n = shifted(e.localOffset, e.offset64);
        if (!n)
            return QStringLiteral("offset out of range");
        if (e.offset64)
            qToLittleEndian<quint64>(*n, cd.data() + e.offsetField);
        else
            qToLittleEndian<quint32>(static_cast<quint32>(*n), cd.data() + e.offsetField);
    }
    // Local data: from the zip's first byte to the central directory.
    if (!copyRange(in, zipStart, cdPos - zipStart, out) || out.write(cd) != cd.size())
        return QStringLiteral("write");
    if (t.eocd64Pos >= 0) {
        if (!in.seek(t.eocd64Pos))
            return QStringLiteral("seek");
        QByteArray rec = in.read(t.locatorPos - t.eocd64Pos);
        QByteArray loc = in.read(20);
        const auto cdOff = shifted(u64(rec.constData() + 48), true);
        const auto recOff = shifted(u64(loc.constData() + 8), true);
        if (!cdOff || !recOff)
            return QStringLiteral("offset out of range");
        qToLittleEndian<quint64>(*cdOff, rec.data() + 48);
        qToLittleEndian<quint64>(*recOff, loc.data() + 8);
        if (out.write(rec) != rec.size() || out.write(loc) != loc.size())
            return QStringLiteral("write");
    }
    if (!in.seek(t.eocdPos))
        return QStringLiteral("seek");
    QByteArray eocd = in.readAll();
    const quint32 stored = u32(eocd.constData() + 16);
    if (stored != 0xFFFFFFFFu) {
        const auto n = shifted(stored, false);
        if (!n)
            return QStringLiteral("offset out of range");
        qToLittleEndian<quint32>(static_cast<quint32>(*n), eocd.data() + 16);
    }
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
