/*
 * Turns names into the bytes a split archive stores, and back: code-page bytes when every
 * character fits and they do not begin with the mark, otherwise the mark followed by UTF-8.
 */
#include "archive/StoredName.h"

#include "archive/reader/RestoreName.h"
#include "platform/CodePage.h"

namespace kvr::archive {

namespace {

const QByteArray kUtf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");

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
    return QString::fromUtf8(archive::storedNameText(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
}

} // namespace kvr::archive
