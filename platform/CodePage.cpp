/*
 * Converts between QString and the code page one UTF-16 unit to one byte, through
 * plain::codePageByte and plain::codePageChar, so each result has as many bytes or characters as
 * its input has units. toCodePage refuses the whole text at the first unit without a byte, while
 * toCodePageLossy puts '?' there. fromUtf8Text decodes UTF-8 apart from the code page.
 */
#include "platform/CodePage.h"

#include "platform/plain/Text.h"

#include <QStringDecoder>

namespace kvr::platform {

namespace {

std::optional<char> byteOf(char16_t c)
{
    const std::optional<unsigned char> b = plain::codePageByte(c);
    return b ? std::optional<char>(static_cast<char>(*b)) : std::nullopt;
}

} // namespace

std::optional<QByteArray> toCodePage(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const std::optional<char> b = byteOf(c.unicode());
        if (!b)
            return std::nullopt;
        out.append(*b);
    }
    return out;
}

QByteArray toCodePageLossy(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(byteOf(c.unicode()).value_or('?'));
    return out;
}

QString fromCodePage(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        out.append(QChar(char16_t(plain::codePageChar(static_cast<unsigned char>(b)))));
    }
    return out;
}

QString fromUtf8Text(std::string_view utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

} // namespace kvr::platform
