/*
 * Scans the version-block resource line by line as INI-style text. Section headers switch whether
 * the following lines count, and the first "Name=Value" line under [StringFileInfo] whose name
 * matches ends the scan.
 */
#include "package/controls/VerAbout.h"

#include <QFile>
#include <QTextStream>

namespace kvr {

namespace {
QString nameOf(TInfo info)
{
    switch (info) {
    case TInfo::CompanyName: return QStringLiteral("CompanyName");
    case TInfo::FileDescription: return QStringLiteral("FileDescription");
    case TInfo::FileVersion: return QStringLiteral("FileVersion");
    case TInfo::InternalName: return QStringLiteral("InternalName");
    case TInfo::LegalCopyright: return QStringLiteral("LegalCopyright");
    case TInfo::OriginalFilename: return QStringLiteral("OriginalFilename");
    case TInfo::ProductName: return QStringLiteral("ProductName");
    case TInfo::ProductVersion: return QStringLiteral("ProductVersion");
    }
    return {};
}
} // namespace

void GetVersionString(TInfo Info, QString& Value)
{
    QFile block{QLatin1String(VersionBlockResource)};
    if (!block.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QString name = nameOf(Info);
    QTextStream in(&block);
    bool inStrings = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            // Headers compare case-insensitively, and any other section ends the string lines
            // until [StringFileInfo] appears again.
            inStrings = line.compare(QLatin1String("[StringFileInfo]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines outside the section, lines without "=", and lines that begin with "=".
        if (!inStrings || eq <= 0 || line.left(eq).trimmed() != name)
            continue;
        const QString found = line.mid(eq + 1).trimmed();
        if (!found.isEmpty())
            Value = found;
        // The first line with the name ends the search even when its value is empty, so a later
        // line with the same name is never read.
        return;
    }
}

} // namespace kvr
