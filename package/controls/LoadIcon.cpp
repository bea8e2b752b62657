#include "package/controls/LoadIcon.h"

#include "package/Lg_Kvr.h"
#include "platform/Drives.h"
#include "platform/Process.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QtEndian>

namespace kvr {

namespace {

constexpr char kLibraryMagic[] = "KVRICON1";
constexpr int kMagicSize = 8;
const char* const kIconProperty = "kvrIcon";

// Linux path of a file named the system's way (a Windows path, else a name beside the program).
QString resolveIconFile(const QString& fileName)
{
    if (fileName.contains(QStringLiteral(":\\")))
        return platform::nativePath(fileName);
    if (fileName.startsWith(u'/'))
        return fileName;
    QString relative = fileName;
    relative.replace(u'\\', u'/');
    return QDir(platform::programFolder()).filePath(relative);
}

QIcon iconFromImageData(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QIcon icon;
    // An ICO entry may carry several sizes of the same icon: keep them all.
    do {
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    } while (reader.jumpToNextImage());
    return icon;
}

QIcon iconFromLibrary(const QByteArray& file, int index)
{
    if (index < 0 || file.size() < kMagicSize + 4)
        return {};
    const auto* bytes = reinterpret_cast<const uchar*>(file.constData());
    const quint32 count = qFromLittleEndian<quint32>(bytes + kMagicSize);
    if (quint32(index) >= count)
        return {};
    const qsizetype entry = kMagicSize + 4 + qsizetype(index) * 8;
    if (entry + 8 > file.size())
        return {};
    const quint32 offset = qFromLittleEndian<quint32>(bytes + entry);
    const quint32 length = qFromLittleEndian<quint32>(bytes + entry + 4);
    if (length == 0 || qsizetype(offset) + qsizetype(length) > file.size())
        return {};
    return iconFromImageData(file.mid(offset, length));
}

bool isIcoFile(const QByteArray& file)
{
    // ICONDIR: reserved 0, type 1 (icon), at least one entry.
    return file.size() >= 6 && file.at(0) == 0 && file.at(1) == 0 && file.at(2) == 1 && file.at(3) == 0
        && (file.at(4) != 0 || file.at(5) != 0);
}

} // namespace

QIcon ExtractIcon(const QString& fileName, int iconIndex)
{
    QFile f(resolveIconFile(fileName));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    if (data.startsWith(kLibraryMagic))
        return iconFromLibrary(data, iconIndex);
    if (isIcoFile(data))
        return iconIndex == 0 ? iconFromImageData(data) : QIcon();
    return {};
}

void LoadCustomIcon(const QString& FileName, int IconIndex, QLabel* Image)
{
    QString file = FileName;
    if (!file.contains(QStringLiteral(":\\")))
        file = QDir(platform::programFolder()).filePath(QString(file).replace(u'\\', u'/'));
    if (!QFileInfo(resolveIconFile(file)).isFile())
        file = QDir(platform::programFolder()).filePath(IconeDefautN);
    Image->clear();
    Image->setProperty(kIconProperty, QVariant());
    const QIcon icon = ExtractIcon(file, IconIndex);
    if (icon.isNull())
        return;
    Image->setProperty(kIconProperty, QVariant::fromValue(icon));
    const QSize box = Image->size().isEmpty() ? QSize(32, 32) : Image->size();
    Image->setPixmap(icon.pixmap(icon.actualSize(box)));
}

QIcon imageIcon(const QLabel* Image)
{
    return Image->property(kIconProperty).value<QIcon>();
}

} // namespace kvr
