/*
 * Carries a file name's raw bytes as text that gives them back: valid UTF-8 becomes its
 * characters, and any other byte becomes a lone surrogate in U+DC80..U+DCFF. nameFromBytes builds
 * these escapes, and nameBytes turns them back into bytes. displayName and codePageReading write
 * them differently. forEachRun splits a name into text runs and escaped bytes for each of these
 * uses, and a name holding no escape goes straight through UTF-8.
 */
#include "platform/NameBytes.h"

#include "platform/plain/Text.h"

#include <string_view>

namespace kvr::platform {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// The byte a character stands for when it is one of the escapes, else -1.
int escapedByte(QChar c)
{
    const char16_t u = c.unicode();
    // Only U+DC80..U+DCFF count, so a U+DC00..U+DC7F in a name stays text; U+DCE9 gives 0xE9.
    return u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF ? int(u - kEscapeBase) : -1;
}

QChar escapeOf(unsigned char byte) { return QChar(char16_t(kEscapeBase + byte)); }

bool holdsEscapes(const QString& name)
{
    for (const QChar c : name)
        if (escapedByte(c) >= 0)
            return true;
    return false;
}

// Walks the name in runs of text between its escaped bytes.
template <typename Text, typename Byte>
void forEachRun(const QString& name, Text text, Byte byte)
{
    qsizetype from = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const int b = escapedByte(name.at(i));
        if (b < 0)
            continue;
        if (i > from)
            text(QStringView(name).mid(from, i - from));
        byte(b);
        from = i + 1;
    }
    // The text after the last escape, or the whole name when it held none.
    if (from < name.size())
        text(QStringView(name).mid(from));
}

// The name with each escaped byte replaced by what `shown` makes of it.
template <typename Shown>
QString withEscapesAs(const QString& name, Shown shown)
{
    if (!holdsEscapes(name))
        return name;
    QString out;
    forEachRun(name, [&](QStringView run) { out += run; }, [&](int byte) { out += shown(byte); });
    return out;
}

} // namespace

QString nameFromBytes(const QByteArray& bytes)
{
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // A name that is valid UTF-8 as a whole skips the walk character by character.
    if (plain::isValidUtf8(text))
        return QString::fromUtf8(bytes);
    QString out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        // When nextUtf8 takes a character from start, its bytes are decoded together; otherwise
        // the byte at start becomes an escape, so "a\xE9b" reads as a, U+DCE9, b.
        if (plain::nextUtf8(text, at))
            out += QString::fromUtf8(text.data() + start, static_cast<qsizetype>(at - start));
        else
            out += escapeOf(static_cast<unsigned char>(text[start]));
    }
    return out;
}

QByteArray nameBytes(const QString& name)
{
    if (!holdsEscapes(name))
        return name.toUtf8();
    QByteArray out;
    // Text runs go back as UTF-8 and each escape as its one byte, so a, U+DCE9, b gives 61 E9 62
    // again.
    forEachRun(name, [&](QStringView run) { out += run.toUtf8(); }, [&](int byte) { out += char(byte); });
    return out;
}

QStringList argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    // Starts at 1 to leave out the program's own name.
    for (int i = 1; i < argc; ++i)
        arguments << nameFromBytes(QByteArray(argv[i]));
    return arguments;
}

QString displayName(const QString& name)
{
    // Byte 0xE9 shows as \xE9, in upper-case hex.
    return withEscapesAs(name, [](int byte) { return QStringLiteral("\\x") + QString::number(byte, 16).toUpper(); });
}

QString codePageReading(const QString& name)
{
    return withEscapesAs(name, [](int byte) {
        const char32_t read = plain::codePageChar(static_cast<unsigned char>(byte));
        return QString::fromUcs4(&read, 1);
    });
}

} // namespace kvr::platform
