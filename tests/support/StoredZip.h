#pragma once
// A zip archive of stored (uncompressed) files made by Info-ZIP's zip, so that a test can change
// a byte of a file's data where it knows it lies; and bytes changed inside the data of one entry
// of any archive.

#include "tests/support/Patience.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>

#include <utility>

namespace kvr::test {

// Writes the files into the folder and zips them, in this order, into <folder>/set.zip.
inline void storedZip(const QString& folder, const QList<std::pair<QString, QByteArray>>& files)
{
    QDir().mkpath(folder);
    QStringList arguments{QStringLiteral("-0qX"), QStringLiteral("set.zip")};
    for (const auto& [name, bytes] : files) {
        QFile f(folder + u'/' + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        arguments << name;
    }
    QProcess zip;
    zip.setWorkingDirectory(folder);
    zip.start(QStringLiteral("zip"), arguments);
    zip.waitForFinished(kvr::test::patient(60000));
}

// Changes `count` bytes in the middle of the data of the entry stored as `name`, found by its
// local header; false when there is no such entry or its data are shorter.
inline bool damageEntry(const QString& zip, const QByteArray& name, int count = 16)
{
    QFile f(zip);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = f.readAll();
    const auto u16 = [&](qsizetype at) { return quint32(uchar(bytes[at])) | quint32(uchar(bytes[at + 1])) << 8; };
    const QByteArrayView signature("PK\x03\x04");
    for (qsizetype at = bytes.indexOf(signature); at >= 0 && at + 30 <= bytes.size(); at = bytes.indexOf(signature, at + 4)) {
        const quint32 size = u16(at + 18) | u16(at + 20) << 16;
        const qsizetype nameLength = u16(at + 26);
        if (bytes.mid(at + 30, nameLength) != name || size < quint32(count))
            continue;
        const qsizetype from = at + 30 + nameLength + u16(at + 28) + qsizetype(size - quint32(count)) / 2;
        for (qsizetype i = from; i < from + count; ++i)
            bytes[i] = char(bytes[i] ^ 0x5a);
        return f.seek(0) && f.write(bytes) == bytes.size();
    }
    return false;
}

// unzip -t's status on the archive.
inline int unzipTest(const QString& zip)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip});
    unzip.waitForFinished(kvr::test::patient(60000));
    return unzip.exitCode();
}

// Each entry of an archive as python's zipfile reads it, in the archive's order: the bytes of its
// name as stored (UTF-8 under the UTF-8 flag, else given back from code page 437) and its data;
// nothing when zipfile finds an entry damaged.
inline QList<std::pair<QByteArray, QByteArray>> storedEntries(const QString& zip)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import sys, zipfile\n"
                                                                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                                                                  "assert z.testzip() is None\n"
                                                                                  "for i in z.infolist():\n"
                                                                                  "    raw = i.orig_filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')\n"
                                                                                  "    print(raw.hex(), z.read(i).hex())\n"),
                                             zip});
    python.waitForFinished(60000);
    QList<std::pair<QByteArray, QByteArray>> out;
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return out;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2)
            out.append({QByteArray::fromHex(fields[0]), QByteArray::fromHex(fields[1])});
    }
    return out;
}

} // namespace kvr::test
