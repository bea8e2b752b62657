/*
 * Turns one icon of an icon file into images and installs them in the user's icon theme.
 * iconImages decodes every picture the bytes from IconLibrary hold. installThemeIcon saves each
 * square size once as a PNG.
 */
#include "package/IconImages.h"

#include "package/IconLibrary.h"
#include "platform/AtomicWrite.h"
#include "platform/Registry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSet>

namespace kvr {

QList<QImage> iconImages(const QString& iconFile, int index)
{
    QByteArray data = iconImageData(iconFilePath(iconFile), index);
    QList<QImage> images;
    // No icon data gives an empty list without building a reader.
    if (data.isEmpty())
        return images;
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    // An .ico file carries its icon in several sizes.
    do {
        const QImage image = reader.read();
        if (!image.isNull())
            images << image;
    } while (reader.jumpToNextImage());
    return images;
}

bool installThemeIcon(const QString& name, const QString& iconFile, int index)
{
    const QList<QImage> images = iconImages(iconFile, index);
    // An icon with no pictures gives false, since the loop below never runs.
    bool ok = !images.isEmpty();
    QSet<int> sizes;
    for (const QImage& image : images) {
        // The theme's folders hold square icons; of two pictures of one size the first counts.
        const int size = image.width();
        if (image.height() != size || sizes.contains(size))
            continue;
        sizes.insert(size);
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        image.save(&out, "PNG");
        const QString folder = platform::iconThemeFolder() + QStringLiteral("/%1x%1/apps").arg(size);
        const QString file = folder + u'/' + name + QStringLiteral(".png");
        QFile existing(file);
        // Matching bytes leave the file untouched, so an unchanged icon is never rewritten.
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == png)
            continue;
        existing.close();
        // `ok` comes last, so a failed earlier size still lets this size be written, while any
        // failure keeps the result false.
        ok = QDir().mkpath(folder) && platform::writeFileAtomically(file, png) && ok;
    }
    return ok;
}

} // namespace kvr
