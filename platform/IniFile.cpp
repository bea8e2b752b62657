/*
 * TIniFile keeps an INI file as its list of lines, read from disk and read again whenever the
 * file's inode, size or write time differ from those last seen; every read searches those lines,
 * matching section and key names case-insensitively. Each write becomes a Change that is applied
 * to the cached lines and queued. save() then takes a folder lock, reads the file afresh, replays
 * the queued changes onto it and replaces the file atomically in the encoding it was read in. An
 * Update groups writes: while it is open save() only marks that something changed, commit() saves
 * once, and an Update destroyed without commit drops its changes and forces a reread.
 */
#include "platform/IniFile.h"

#include "platform/AtomicWrite.h"
#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "platform/plain/FileLock.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <sys/stat.h>

namespace kvr::platform {

using FileStamp = TIniFile::FileStamp;

// plain::readProfileBytes finds the encoding and gives the text as UTF-8, which is then turned
// into a QString, so the caller learns how to write it back.
ProfileText readProfileText(const QByteArray& bytes)
{
    const plain::ProfileBytesText read = plain::readProfileBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return {fromUtf8Text(read.text), read.encoding};
}

QString decodeProfileText(const QByteArray& bytes) { return readProfileText(bytes).text; }

// The byte order mark of the encoding comes first; UTF-16 text follows in the chosen byte order,
// and for every other encoding the text follows as UTF-8.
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
    // A missing or unreadable file gives the default stamp, whose first field is false.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // The write time is combined into nanoseconds, for example 2 s and 500 ns gives 2000000500.
    return {true, static_cast<quint64>(st.st_ino), static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Any line starting with '[' that holds a ']' anywhere is a header, so "[a]b" counts.
bool isSectionLine(const QString& trimmed) { return trimmed.startsWith(u'[') && trimmed.contains(u']'); }

QString sectionName(const QString& trimmed)
{
    // The name is the text between '[' and the first ']', trimmed: "[ Data ]x" gives "Data".
    return trimmed.mid(1, trimmed.indexOf(u']') - 1).trimmed();
}

bool isComment(const QString& trimmed) { return trimmed.startsWith(u';'); }

// The key of a "key=value" line; empty for comments and lines without "=".
QString keyOfLine(const QString& line)
{
    // A line starting with ';' has no key even if it holds '='; otherwise the key is the trimmed
    // text before the first '=', so "a=b=c" has key "a".
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0 || isComment(line.trimmed()))
        return {};
    return line.left(eq).trimmed();
}

// Only the first header with a matching name is found, so a repeated section's later copies are
// never read or written.
qsizetype sectionStartIn(const QStringList& lines, const QString& section)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString t = lines.at(i).trimmed();
        if (isSectionLine(t) && sectionName(t).compare(section.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The end is exclusive: the index of the next header, or the line count when the section runs to
// the end.
qsizetype sectionEndIn(const QStringList& lines, qsizetype start)
{
    qsizetype i = start + 1;
    while (i < lines.size() && !isSectionLine(lines.at(i).trimmed()))
        ++i;
    return i;
}

// An empty or blank key never matches; within the section only the first line with the key is
// returned.
qsizetype findKeyIn(const QStringList& lines, const QString& section, const QString& key)
{
    const qsizetype start = sectionStartIn(lines, section);
    if (start < 0 || key.trimmed().isEmpty())
        return -1;
    const qsizetype end = sectionEndIn(lines, start);
    for (qsizetype i = start + 1; i < end; ++i)
        if (keyOfLine(lines.at(i)).compare(key.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// An existing line is replaced whole as "key=value", losing its spacing; a missing section is
// added at the end after a blank separator line unless the file is empty or already ends blank.
// For "[A]","x=1","","[B]" the new key goes in at index 2, before the blank line.
void setValueIn(QStringList& lines, const QString& section, const QString& key, const QString& value)
{
    const QString line = key + u'=' + value;
    const qsizetype i = findKeyIn(lines, section, key);
    if (i >= 0) {
        lines[i] = line;
        return;
    }
    const qsizetype start = sectionStartIn(lines, section);
    if (start < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(u'[' + section + u']');
        lines.append(line);
        return;
    }
    // Append after the section's last non-blank line.
    qsizetype end = sectionEndIn(lines, start);
    while (end > start + 1 && lines.at(end - 1).trimmed().isEmpty())
        --end;
    lines.insert(end, line);
}

// The header and every line up to the next header are removed, trailing blank lines and comments
// included.
bool eraseSectionIn(QStringList& lines, const QString& section)
{
    const qsizetype start = sectionStartIn(lines, section);
    if (start < 0)
        return false;
    lines.remove(start, sectionEndIn(lines, start) - start);
    return true;
}

bool deleteKeyIn(QStringList& lines, const QString& section, const QString& key)
{
    const qsizetype i = findKeyIn(lines, section, key);
    if (i < 0)
        return false;
    lines.removeAt(i);
    return true;
}

// The lines of the file as it is on disk and how it holds them; none for a missing file.
void readLines(const QString& native, QStringList& lines, ProfileEncoding& encoding)
{
    // A file that cannot be opened leaves no lines and UTF-8, so a file created by the first save
    // is UTF-8.
    lines.clear();
    encoding = ProfileEncoding::Utf8;
    QFile f(native);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    const plain::ProfileBytesText read = plain::readProfileBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    encoding = read.encoding;
    for (const std::string& line : plain::profileLines(read.text))
        lines.append(fromUtf8Text(line));
}

} // namespace

// The same replay serves both the cached lines, when a change is made, and the freshly read lines
// in save().
void TIniFile::Change::applyTo(QStringList& lines) const
{
    switch (kind) {
    case Kind::Set: setValueIn(lines, section, key, value); break;
    case Kind::DeleteKey: deleteKeyIn(lines, section, key); break;
    case Kind::EraseSection: eraseSectionIn(lines, section); break;
    case Kind::Clear: lines.clear(); break;
    }
}

TIniFile::TIniFile(const QString& fileName)
    : m_fileName(fileName), m_native(nativePath(fileName))
{
}

// Clearing m_loaded makes load() read the file whatever its stamp.
void TIniFile::Refresh() const
{
    m_loaded = false;
    load();
}

// During an Update the cache holds changes not yet on disk, so it is kept even if the file
// changed; otherwise an equal stamp skips the read.
void TIniFile::load() const
{
    if (m_loaded && m_updating)
        return;
    const FileStamp stamp = stampOf(m_native);
    if (m_loaded && stamp == m_stamp)
        return;
    m_loaded = true;
    m_stamp = stamp;
    readLines(m_native, m_lines, m_encoding);
}

void TIniFile::save()
{
    if (m_updating) {
        m_changed = true;
        return;
    }
    // On any refusal the cache is marked stale and the queued changes are dropped before
    // IniWriteError is thrown, so everything not yet on disk is forgotten.
    const auto refuse = [this](const QString& why) {
        m_loaded = false;
        m_changes.clear();
        throw IniWriteError(QStringLiteral("Unable to write to %1: %2").arg(m_fileName, why));
    };
    // Every program keeps this file: another may have saved its own values since this one read
    // it. Under the lock every program takes for its save, the file is read again and only the
    // changes made here are made to it, so that what the other saved stays.
    plain::FileLock lock;
    lock.lockFolder(QFile::encodeName(QFileInfo(m_native).absolutePath()).toStdString());
    QStringList lines;
    ProfileEncoding encoding = ProfileEncoding::Utf8;
    // The lines come from disk, not from the cache, so values another program saved since this one
    // read the file are kept.
    readLines(m_native, lines, encoding);
    for (const Change& change : m_changes) {
        change.applyTo(lines);
        // A file emptied is written anew as UTF-8; a binary one stays refused below.
        if (change.kind == Change::Kind::Clear && encoding != ProfileEncoding::Binary)
            encoding = ProfileEncoding::Utf8;
    }

    const QFileInfo existing(m_native);
    if (existing.exists() && !existing.permissions().testFlag(QFileDevice::WriteOwner))
        refuse(QStringLiteral("the file is read-only"));
    // Written back as it was read, the other file would lose what it holds.
    if (encoding == ProfileEncoding::Binary)
        refuse(QStringLiteral("it is not a text file (it holds binary data) and is left as it is"));
    // Every line, the last included, ends in CRLF.
    QString text;
    for (const QString& line : std::as_const(lines))
        text += line + QStringLiteral("\r\n");
    QString why;
    // A settings file may hold a password: one it creates is its user's alone.
    if (!writeFileAtomically(m_native, encodeProfileText(text, encoding), &why, 0600))
        refuse(why);
    // After a successful write the cache becomes the merged lines and the stamp is that of the new
    // file, so the next load() does not read it again.
    m_changes.clear();
    m_lines = lines;
    m_encoding = encoding;
    m_loaded = true;
    m_stamp = stampOf(m_native);
}

// The file is loaded before m_updating is set, since load() keeps a stale cache only while
// updating.
TIniFile::Update::Update(TIniFile& ini) : m_ini(ini)
{
    m_ini.load();
    m_ini.m_updating = true;
    m_ini.m_changed = false;
}

// Without commit(), m_changes is emptied and the next read reloads the file, so writes made during
// the Update leave no trace.
TIniFile::Update::~Update()
{
    if (m_done)
        return;
    m_ini.m_updating = false;
    m_ini.m_changes.clear();
    m_ini.m_loaded = false;  // the changes are forgotten: read the file again
}

// m_done is set first so the destructor does nothing even if save() throws; nothing is written
// when no change was made.
void TIniFile::Update::commit()
{
    m_done = true;
    m_ini.m_updating = false;
    if (m_ini.m_changed)
        m_ini.save();
}

// The value is everything after the first '=', trimmed, so leading and trailing spaces in a stored
// value are lost.
QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    load();
    const qsizetype i = findKeyIn(m_lines, section, key);
    if (i < 0)
        return def;
    const QString& line = m_lines.at(i);
    return line.mid(line.indexOf(u'=') + 1).trimmed();
}

// Decimal is tried first, then hex after "0x" (either case) or "$": "0x10" gives 16, "$1F" gives
// 31; empty or unparsable text gives def.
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

// Any non-zero integer is true; text such as "yes" does not parse and gives def.
bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

// CR and LF become spaces, so a value can never split into extra lines of the file.
void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    load();
    QString clean = value;
    clean.replace(u'\r', u' ');
    clean.replace(u'\n', u' ');
    change({Change::Kind::Set, section, key, clean});
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Each key is the text before the first '=' of a "key=value" entry from ReadSectionValues.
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

// Only lines with a key are listed, in file order and with duplicates kept; comments and lines
// without '=' are skipped.
QStringList TIniFile::ReadSectionValues(const QString& section) const
{
    load();
    QStringList out;
    const qsizetype start = sectionStartIn(m_lines, section);
    if (start < 0)
        return out;
    const qsizetype end = sectionEndIn(m_lines, start);
    for (qsizetype i = start + 1; i < end; ++i) {
        const QString& line = m_lines.at(i);
        const QString key = keyOfLine(line);
        if (!key.isEmpty())
            out.append(key + u'=' + line.mid(line.indexOf(u'=') + 1).trimmed());
    }
    return out;
}

// Nothing is recorded or written when the section is absent.
void TIniFile::EraseSection(const QString& section)
{
    load();
    if (sectionStartIn(m_lines, section) >= 0)
        change({Change::Kind::EraseSection, section, {}, {}});
}

// Clear is always recorded and written, even for an empty file.
void TIniFile::Clear()
{
    load();
    change({Change::Kind::Clear, {}, {}, {}});
}

void TIniFile::DeleteKey(const QString& section, const QString& key)
{
    load();
    if (findKeyIn(m_lines, section, key) >= 0)
        change({Change::Kind::DeleteKey, section, key, {}});
}

// Applying to the cache first lets reads within an Update see the change; save() then writes at
// once or, inside an Update, only marks the change.
void TIniFile::change(Change made)
{
    made.applyTo(m_lines);
    m_changes.push_back(std::move(made));
    save();
}

bool TIniFile::SectionExists(const QString& section) const
{
    load();
    return sectionStartIn(m_lines, section) >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    load();
    return findKeyIn(m_lines, section, key) >= 0;
}

} // namespace kvr::platform
