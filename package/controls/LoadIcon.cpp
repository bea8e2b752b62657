/*
 * Reads icons through the icon library's iconImageData and decodes the returned bytes with Qt's
 * image readers. LoadCustomIcon resolves the file name and falls back to the default icon beside
 * the programs. It then shows a pixmap and keeps the icon itself in a dynamic property of the
 * label, which imageIcon reads back.
 */
#include "package/controls/LoadIcon.h"

#include "package/IconLibrary.h"
#include "package/Lg_Kvr.h"
#include "platform/Process.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>

namespace kvr {

namespace {

const char* const kIconProperty = "kvrIcon";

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

} // namespace

QIcon ExtractIcon(const QString& fileName, int iconIndex)
{
    const QByteArray data = iconImageData(iconFilePath(fileName), iconIndex);
    return data.isEmpty() ? QIcon() : iconFromImageData(data);
}

void LoadCustomIcon(const QString& FileName, int IconIndex, QLabel* Image)
{
    QString file = FileName;
    // A name without ":\" is relative to the program folder, with backslashes turned into slashes:
    // "icons\a.ico" becomes "<program folder>/icons/a.ico".
    if (!file.contains(QStringLiteral(":\\")))
        file = QDir(platform::programFolder()).filePath(QString(file).replace(u'\\', u'/'));
    if (!QFileInfo(iconFilePath(file)).isFile())
        file = QDir(platform::programFolder()).filePath(IconeDefautN);
    Image->clear();
    // Cleared before loading, so a failed load leaves no stale icon behind for imageIcon.
    Image->setProperty(kIconProperty, QVariant());
    const QIcon icon = ExtractIcon(file, IconIndex);
    if (icon.isNull())
        return;
    Image->setProperty(kIconProperty, QVariant::fromValue(icon));
    // A label with no size yet gets a 32×32 box; actualSize never exceeds the box it is given.
    const QSize box = Image->size().isEmpty() ? QSize(32, 32) : Image->size();
    Image->setPixmap(icon.pixmap(icon.actualSize(box)));
}

QIcon imageIcon(const QLabel* Image)
{
    return Image->property(kIconProperty).value<QIcon>();
}

} // namespace kvr
