#include "archive/StoredName.h"

#include "platform/CodePage.h"

#include <QStringList>

namespace kvr::archive {

namespace {

const QByteArray kUtf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");

bool isDeviceName(const QString& part)
{
    QString base = part.left(part.indexOf(u'.')).trimmed().toUpper();
    static const QStringList kDevices = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                         QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (kDevices.contains(base))
        return true;
    return base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))
        && base.at(3) >= u'1' && base.at(3) <= u'9';
}

bool isPlainPart(const QString& part)
{
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
        return false;
    for (QChar c : part) {
        if (c.unicode() < 32 || c == u':' || c == u'/' || c == u'\\')
            return false;
    }
    // Windows drops trailing dots and blanks, so "..." or ".. " would name the parent too.
    if (part.endsWith(u'.') || part.endsWith(u' '))
        return false;
    return !isDeviceName(part);
}

bool isPlainRelativePath(const QString& path)
{
    const QStringList parts = path.split(u'\\');
    return std::all_of(parts.begin(), parts.end(), isPlainPart);
}

bool hasDrivePrefix(const QString& name)
{
    return name.size() > 3 && name.at(0).isLetter() && name.at(0).unicode() < 128 && name.at(1) == u':'
        && name.at(2) == u'\\';
}

} // namespace

QByteArray storedNameBytes(const QString& name)
{
    const std::optional<QByteArray> ansi = platform::toCodePage(name);
    if (ansi && !ansi->startsWith(kUtf8Mark))
        return *ansi;
    return kUtf8Mark + name.toUtf8();
}

QString storedNameText(const QByteArray& bytes)
{
    if (bytes.startsWith(kUtf8Mark))
        return QString::fromUtf8(bytes.mid(kUtf8Mark.size()));
    return platform::fromCodePage(bytes);
}

std::optional<QString> restoreTargetName(const QString& storedName, const QString& destDir, bool fullPath)
{
    if (destDir.isEmpty()) {
        if (!hasDrivePrefix(storedName) || !isPlainRelativePath(storedName.mid(3)))
            return std::nullopt;
        return storedName;
    }
    if (fullPath) {
        if (!hasDrivePrefix(storedName) || !isPlainRelativePath(storedName.mid(3)))
            return std::nullopt;
        return destDir + storedName.mid(3);
    }
    const QString filePart = storedName.mid(storedName.lastIndexOf(u'\\') + 1);
    if (!isPlainPart(filePart))
        return std::nullopt;
    return destDir + filePart;
}

} // namespace kvr::archive
