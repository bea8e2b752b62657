/*
 * Builds the records of the split-archive format by hand, generates test data, and moves files in
 * and out through the test machine's DOS paths. Every integer is written by le32 in little-endian
 * order. A text record is a length followed by its bytes; the header holds the title, the total
 * size and the file count; an entry holds a name and a DOS date-time; a block holds a signed
 * length and its data; a segment holds a signature, its blocks and a zero. Tests join these pieces
 * and compare them byte for byte with what the writer produced. The data generators take a seed,
 * so each run yields the same bytes.
 */
#pragma once
// Building blocks for split-archive tests: records written by hand from the format, data sets,
// and file helpers on the test machine.

#include "platform/DosPath.h"
#include "platform/FileSystem.h"
#include "platform/Drives.h"
#include "tests/archive/Lzrw1KHTestEncoder.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QtEndian>

#include <zlib.h>

namespace kvr::test::archive {

// 2020-05-17 10:20:30 and neighbours, as DOS date-times.
constexpr quint32 dosTime(int year, int month, int day, int hour, int minute, int second)
{
    // Seconds are halved into bits 0-4 (30 s is stored as 15, and an odd second loses its last
    // one). Minutes take bits 5-10, hours 11-15, the day 16-20, the month 21-24, and the year
    // offset the bits from 25 up.
    return (quint32(year - 1980) << 25) | (quint32(month) << 21) | (quint32(day) << 16) | (quint32(hour) << 11)
        | (quint32(minute) << 5) | quint32(second / 2);
}
constexpr quint32 kDate = dosTime(2020, 5, 17, 10, 20, 30);
constexpr quint32 kOlder = dosTime(2019, 1, 2, 3, 4, 6);
constexpr quint32 kNewer = dosTime(2021, 8, 9, 11, 12, 14);

inline QByteArray le32(qint32 value)
{
    const qint32 le = qToLittleEndian(value);
    return QByteArray(reinterpret_cast<const char*>(&le), 4);
}
// A title "T" takes 4 + 1 bytes, so header("T", ...) is 13 bytes long.
inline QByteArray text(const QByteArray& t) { return le32(qint32(t.size())) + t; }
inline QByteArray header(const QByteArray& title, qint32 total, qint32 count)
{
    return text(title) + le32(total) + le32(count);
}
inline QByteArray entry(const QByteArray& name, quint32 date) { return text(name) + le32(qint32(date)); }
// A negative length marks a stored chunk: a 16384-byte chunk gets -16384 and takes 16388 bytes
// with its length.
inline QByteArray rawBlock(const QByteArray& chunk) { return le32(-qint32(chunk.size())) + chunk; }
inline QByteArray zlibBlock(const QByteArray& chunk, int level = 6)
{
    // compressBound is zlib's worst-case size; the buffer is cut back to the length compress2
    // reports.
    QByteArray out(compressBound(uLong(chunk.size())), Qt::Uninitialized);
    uLongf length = uLongf(out.size());
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(chunk.constData()),
              uLong(chunk.size()), level);
    out.resize(qsizetype(length));
    return le32(qint32(out.size())) + out;
}
inline QByteArray ec2(const QList<QByteArray>& blocks)
{
    // The length 4 takes in the literal's terminating NUL, so the signature is four bytes.
    QByteArray s("EC2", 4);
    for (const QByteArray& b : blocks)
        s += b;
    return s + le32(0);
}
// An "ECS" segment of LZRW1-KH blocks (already encoded).
inline QByteArray ecs(const QList<QByteArray>& blocks)
{
    QByteArray body;
    for (const QByteArray& b : blocks)
        body += le32(qint32(b.size())) + b;
    return QByteArray("ECS", 4) + le32(qint32(body.size())) + body;
}
// Volume 2 gives the text record "NEXT:DISK002", 16 bytes with its length.
inline QByteArray link(int volume) { return text("NEXT:DISK" + QByteArray::number(volume).rightJustified(3, '0')); }
inline QByteArray endMarker() { return le32(0); }

// Random bytes (incompressible) from a seed.
inline QByteArray noise(qsizetype size, quint32 seed)
{
    QByteArray b(size, Qt::Uninitialized);
    // A given seed always yields the same sequence, so the expected bytes can be rebuilt inside
    // the test.
    QRandomGenerator rng(seed);
    for (char& c : b)
        c = char(rng.bounded(256));
    return b;
}
// Text-like bytes that zlib shrinks well.
inline QByteArray prose(qsizetype size, quint32 seed)
{
    static const char* words[] = {"backup ", "disk ", "volume ", "archive ", "kelvaris ", "floppy ", "restore\r\n"};
    QRandomGenerator rng(seed);
    QByteArray b;
    // Whole words are added until the size is reached, then the excess is cut off.
    while (b.size() < size)
        b += words[rng.bounded(7)];
    b.truncate(size);
    return b;
}

inline QByteArray readDos(const QString& dosPath)
{
    QFile f(platform::nativePath(dosPath));
    // Gives an empty array both for a file that cannot be opened and for an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
inline bool writeDos(const QString& dosPath, const QByteArray& content, quint32 date = kDate)
{
    const QString native = platform::nativePath(dosPath);
    platform::forceDirectories(platform::dosParent(dosPath));
    QFile f(native);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        return false;
    f.close();
    // The date is set last, after the file is closed, so the write cannot change it. The result is
    // false if the open, the write or this step fails.
    return platform::setFileDosDateTime(dosPath, date);
}

} // namespace kvr::test::archive
