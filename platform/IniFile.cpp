#include "platform/IniFile.h"

#include "platform/AtomicWrite.h"
#include "platform/CodePage.h"
#include "platform/Drives.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <sys/stat.h>

namespace kvr::platform {

using FileStamp = TIniFile::FileStamp;

ProfileText readProfileText(const QByteArray& bytes)
{
    const plain::ProfileBytesText read = plain::readProfileBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return {fromUtf8Text(read.text), read.encoding};
}

QString decodeProfileText(const QByteArray& bytes) { return readProfileText(bytes).text; }

QByteArray encodeProfileText(const QString& text, ProfileEncoding encoding)
{
    const std::string_view mark = plain::byteOrderMark(encoding);
    QByteArray bytes(mark.data(), static_cast<qsizetype>(mark.size()));
    switch (encoding) {
    case ProfileEncoding::Utf16LE:
    case ProfileEncoding::Utf16BE: {
        QStringEncoder utf16(encoding == ProfileEncoding::Utf16LE ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                             QStringEncoder::Flag::Stateless);
        return bytes + QByteArray(utf16.encode(text));
    }
    case ProfileEncoding::Utf8:
    case ProfileEncoding::Utf8Bom:
    case ProfileEncoding::CodePage:
    case ProfileEncoding::Binary:
        break;
    }
    return bytes + text.toUtf8();
}

namespace {

// Every write replaces the file through a rename, so inode, size and the nanosecond write time
// together tell whether another writer changed it since it was read.
FileStamp stampOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, static_cast<quint64>(st.st_ino), static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool isSectionLine(const QString& trimmed) { return trimmed.startsWith(u'[') && trimmed.contains(u']'); }

QString sectionName(const QString& trimmed)
{
    return trimmed.mid(1, trimmed.indexOf(u']') - 1).trimmed();
}

bool isComment(const QString& trimmed) { return trimmed.startsWith(u';'); }

// The key of a "key=value" line; empty for comments and lines without "=".
QString keyOfLine(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0 || isComment(line.trimmed()))
        return {};
    return line.left(eq).trimmed();
}

} // namespace

TIniFile::TIniFile(const QString& fileName)
    : m_fileName(fileName), m_native(nativePath(fileName))
{
}

void TIniFile::Refresh() const
{
    m_loaded = false;
    load();
}

void TIniFile::load() const
{
    if (m_loaded && m_updating)
        return;
    const FileStamp stamp = stampOf(m_native);
    if (m_loaded && stamp == m_stamp)
        return;
    m_loaded = true;
    m_stamp = stamp;
    m_lines.clear();
    m_encoding = ProfileEncoding::Utf8;
    QFile f(m_native);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    const plain::ProfileBytesText read = plain::readProfileBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    m_encoding = read.encoding;
    for (const std::string& line : plain::profileLines(read.text))
        m_lines.append(fromUtf8Text(line));
}

void TIniFile::save()
{
    if (m_updating) {
        m_changed = true;
        return;
    }
    const auto refuse = [this](const QString& why) {
        m_loaded = false;
        throw IniWriteError(QStringLiteral("Unable to write to %1: %2").arg(m_fileName, why));
    };
    const QFileInfo existing(m_native);
    if (existing.exists() && !existing.permissions().testFlag(QFileDevice::WriteOwner))
        refuse(QStringLiteral("the file is read-only"));
    // Written back as it was read, the other file would lose what it holds.
    if (m_encoding == ProfileEncoding::Binary)
        refuse(QStringLiteral("it is not a text file (it holds binary data) and is left as it is"));
    QString text;
    for (const QString& line : std::as_const(m_lines))
        text += line + QStringLiteral("\r\n");
    QString why;
    if (!writeFileAtomically(m_native, encodeProfileText(text, m_encoding), &why))
        refuse(why);
    m_stamp = stampOf(m_native);
}

TIniFile::Update::Update(TIniFile& ini) : m_ini(ini)
{
    m_ini.load();
    m_ini.m_updating = true;
    m_ini.m_changed = false;
}

TIniFile::Update::~Update()
{
    if (m_done)
        return;
    m_ini.m_updating = false;
    m_ini.m_loaded = false;  // the changes are forgotten: read the file again
}

void TIniFile::Update::commit()
{
    m_done = true;
    m_ini.m_updating = false;
    if (m_ini.m_changed)
        m_ini.save();
}

qsizetype TIniFile::sectionStart(const QString& section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString t = m_lines.at(i).trimmed();
        if (isSectionLine(t) && sectionName(t).compare(section.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

qsizetype TIniFile::sectionEnd(qsizetype start) const
{
    qsizetype i = start + 1;
    while (i < m_lines.size() && !isSectionLine(m_lines.at(i).trimmed()))
        ++i;
    return i;
}

qsizetype TIniFile::findKey(const QString& section, const QString& key) const
{
    const qsizetype start = sectionStart(section);
    if (start < 0 || key.trimmed().isEmpty())
        return -1;
    const qsizetype end = sectionEnd(start);
    for (qsizetype i = start + 1; i < end; ++i)
        if (keyOfLine(m_lines.at(i)).compare(key.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    load();
    const qsizetype i = findKey(section, key);
    if (i < 0)
        return def;
    const QString& line = m_lines.at(i);
    return line.mid(line.indexOf(u'=') + 1).trimmed();
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    const QString s = ReadString(section, key, QString());
    if (s.isEmpty())
        return def;
    bool ok = false;
    int v = s.toInt(&ok, 10);
    if (!ok && (s.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive) || s.startsWith(u'$')))
        v = s.mid(s.startsWith(u'$') ? 1 : 2).toInt(&ok, 16);
    return ok ? v : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    load();
    QString clean = value;
    clean.replace(u'\r', u' ');
    clean.replace(u'\n', u' ');
    const QString line = key + u'=' + clean;
    const qsizetype i = findKey(section, key);
    if (i >= 0) {
        m_lines[i] = line;
    } else {
        const qsizetype start = sectionStart(section);
        if (start < 0) {
            if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
                m_lines.append(QString());
            m_lines.append(u'[' + section + u']');
            m_lines.append(line);
        } else {
            // Append after the section's last non-blank line.
            qsizetype end = sectionEnd(start);
            while (end > start + 1 && m_lines.at(end - 1).trimmed().isEmpty())
                --end;
            m_lines.insert(end, line);
        }
    }
    save();
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    for (const QString& kv : ReadSectionValues(section))
        keys.append(kv.left(kv.indexOf(u'=')));
    return keys;
}

QStringList TIniFile::ReadSections() const
{
    load();
    QStringList names;
    for (const QString& line : std::as_const(m_lines)) {
        const QString t = line.trimmed();
        if (isSectionLine(t))
            names.append(sectionName(t));
    }
    return names;
}

QStringList TIniFile::ReadSectionValues(const QString& section) const
{
    load();
    QStringList out;
    const qsizetype start = sectionStart(section);
    if (start < 0)
        return out;
    const qsizetype end = sectionEnd(start);
    for (qsizetype i = start + 1; i < end; ++i) {
        const QString& line = m_lines.at(i);
        const QString key = keyOfLine(line);
        if (!key.isEmpty())
            out.append(key + u'=' + line.mid(line.indexOf(u'=') + 1).trimmed());
    }
    return out;
}

void TIniFile::EraseSection(const QString& section)
{
    load();
    const qsizetype start = sectionStart(section);
    if (start < 0)
        return;
    m_lines.remove(start, sectionEnd(start) - start);
    save();
}

void TIniFile::Clear()
{
    load();
    m_lines.clear();
    if (m_encoding != ProfileEncoding::Binary)
        m_encoding = ProfileEncoding::Utf8;
    save();
}

void TIniFile::DeleteKey(const QString& section, const QString& key)
{
    load();
    const qsizetype i = findKey(section, key);
    if (i < 0)
        return;
    m_lines.removeAt(i);
    save();
}

bool TIniFile::SectionExists(const QString& section) const
{
    load();
    return sectionStart(section) >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    load();
    return findKey(section, key) >= 0;
}

} // namespace kvr::platform
