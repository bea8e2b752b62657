/*
 * Reads the bytes of one icon from either the program's own icon container or a plain .ico file.
 * Which format it is comes from the file's leading bytes, not from its name. iconFilePath turns a
 * system-style name into a Linux path, and iconImageData reads that path.
 */
#include "package/IconLibrary.h"

#include "platform/Drives.h"
#include "platform/Process.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

namespace kvr {

namespace {

constexpr char kLibraryMagic[] = "KVRICON1";
constexpr int kMagicSize = 8;

QByteArray libraryEntry(const QByteArray& file, int index)
{
    // A container needs at least its magic and the four-byte count.
    if (index < 0 || file.size() < kMagicSize + 4)
        return {};
    const auto* bytes = reinterpret_cast<const uchar*>(file.constData());
    const quint32 count = qFromLittleEndian<quint32>(bytes + kMagicSize);
    if (quint32(index) >= count)
        return {};
    // Each table entry is eight bytes after the 12-byte header. For example, index 2 starts at 8 +
    // 4 + 2×8 = 28 and ends at byte 35.
    const qsizetype entry = kMagicSize + 4 + qsizetype(index) * 8;
    if (entry + 8 > file.size())
        return {};
    const quint32 offset = qFromLittleEndian<quint32>(bytes + entry);
    const quint32 length = qFromLittleEndian<quint32>(bytes + entry + 4);
    // A zero length marks an empty slot. The sum is taken as qsizetype before it is compared with
    // the file size.
    if (length == 0 || qsizetype(offset) + qsizetype(length) > file.size())
        return {};
    return file.mid(offset, length);
}

bool isIcoFile(const QByteArray& file)
{
    // ICONDIR: reserved 0, type 1 (icon), at least one entry.
    return file.size() >= 6 && file.at(0) == 0 && file.at(1) == 0 && file.at(2) == 1 && file.at(3) == 0
        && (file.at(4) != 0 || file.at(5) != 0);
}

} // namespace

QString iconFilePath(const QString& fileName)
{
    // A ":\" marks a Windows drive path, which goes through the drive table.
    if (fileName.contains(QStringLiteral(":\\")))
        return platform::nativePath(fileName);
    if (fileName.startsWith(u'/'))
        return fileName;
    QString relative = fileName;
    // Backslashes become slashes, so "sub\x.ico" resolves to sub/x.ico under the program folder.
    relative.replace(u'\\', u'/');
    return QDir(platform::programFolder()).filePath(relative);
}

QByteArray iconImageData(const QString& nativeFile, int index)
{
    QFile f(nativeFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    if (data.startsWith(kLibraryMagic))
        return libraryEntry(data, index);
    if (isIcoFile(data))
        return index == 0 ? data : QByteArray();
    return {};
}

} // namespace kvr
