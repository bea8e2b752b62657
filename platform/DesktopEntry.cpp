/*
 * Reads a desktop entry file into header comments and groups of key and raw-value pairs, lets
 * callers query and change them, and writes the whole file back through writeFileAtomically.
 * Values stay escaped in memory: setValue escapes with escapeValue and value unescapes with
 * unescapeValue, so untouched lines are saved as read. findGroup serves every lookup by group
 * name. quoteExecArgument and joinExec build Exec lines that splitExec takes apart again.
 */
#include "platform/DesktopEntry.h"

#include "platform/AtomicWrite.h"
#include "platform/CommandWords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kvr::platform {

namespace {

// A lone backslash at the end is kept, and an unknown escape keeps both characters. So "a\;b"
// comes back unchanged for a list reader, while "a\sb" becomes "a b".
QString unescapeValue(const QString& raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != u'\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const QChar n = raw.at(++i);
        switch (n.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        default: out += c; out += n; break;  // e.g. "\;" inside lists stays for the list reader
        }
    }
    return out;
}

// Spaces are escaped only at the ends, because load trims values: " a b " is stored as \sa b\s,
// and a single space as \s.
QString escapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case ' ':
            // Readers trim the value: keep blanks at either end.
            out += i == 0 || i == value.size() - 1 ? QStringLiteral("\\s") : QStringLiteral(" ");
            break;
        default: out += c; break;
        }
    }
    return out;
}

} // namespace

// Returns nullopt only when the file cannot be opened; any content that opens gives an entry, with
// the lines it cannot place dropped.
std::optional<DesktopEntry> DesktopEntry::load(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    DesktopEntry entry;
    Group* current = nullptr;
    for (const QByteArray& rawLine : f.readAll().split('\n')) {
        QString line = QString::fromUtf8(rawLine);
        // Splitting on LF and chopping one trailing CR lets CRLF files read the same as LF files.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            const QString name = trimmed.mid(1, trimmed.size() - 2);
            // A repeated group header reuses the first group of that name, so its keys join the
            // earlier group and the second header is not written back.
            current = entry.findGroup(name);
            if (!current) {
                entry.m_groups.append(Group{name, {}});
                // The address is taken right after the append because a pointer into m_groups may
                // not outlive a later append.
                current = &entry.m_groups.last();
            }
            continue;
        }
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) {
            // Comments stay where they are; blank lines are rewritten between groups only.
            if (!trimmed.isEmpty()) {
                if (current)
                    current->entries.append({QString(), line});
                else
                    entry.m_header << line;
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines before the first group, and lines with no '=' inside a group, are dropped and not
        // written back.
        if (!current || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // The first occurrence of a key counts.
        bool seen = key.isEmpty();
        for (const auto& e : std::as_const(current->entries))
            seen = seen || e.first == key;
        if (!seen)
            current->entries.append({key, line.mid(eq + 1).trimmed()});
    }
    return entry;
}

bool DesktopEntry::save(const QString& file) const
{
    QString text;
    for (const QString& h : m_header)
        text += h + u'\n';
    // Groups are separated by one blank line, and comment entries are written as their raw line,
    // so an entry loaded from "[A]", "#c", "k=v" saves as the same three lines.
    bool first = true;
    for (const Group& g : m_groups) {
        if (!first)
            text += u'\n';
        first = false;
        text += u'[' + g.name + QStringLiteral("]\n");
        for (const auto& [key, raw] : g.entries)
            text += (key.isEmpty() ? raw : key + u'=' + raw) + u'\n';
    }
    // writeFileAtomically needs the folder to exist. mkpath's result is not checked, so the
    // write's result is what the caller sees.
    QDir().mkpath(QFileInfo(file).absolutePath());
    return writeFileAtomically(file, text.toUtf8());
}

// A linear search by exact, case-sensitive name. Neither load nor setValue creates a second group
// of the same name.
DesktopEntry::Group* DesktopEntry::findGroup(const QString& name)
{
    for (Group& g : m_groups) {
        if (g.name == name)
            return &g;
    }
    return nullptr;
}

const DesktopEntry::Group* DesktopEntry::findGroup(const QString& name) const
{
    for (const Group& g : m_groups) {
        if (g.name == name)
            return &g;
    }
    return nullptr;
}

QString DesktopEntry::value(const QString& group, const QString& key, const QString& def) const
{
    if (const Group* g = findGroup(group)) {
        for (const auto& [k, raw] : g->entries) {
            // Comment entries have empty keys and an empty key never matches, so comments are
            // never returned as values. The raw text is unescaped on each call.
            if (k == key && !key.isEmpty())
                return unescapeValue(raw);
        }
    }
    return def;
}

bool DesktopEntry::contains(const QString& group, const QString& key) const
{
    if (const Group* g = findGroup(group)) {
        for (const auto& e : g->entries) {
            if (e.first == key && !key.isEmpty())
                return true;
        }
    }
    return false;
}

// An existing key is changed in place, keeping its position in the group. A new key goes to the
// group's end, and a new group to the file's end.
void DesktopEntry::setValue(const QString& group, const QString& key, const QString& value)
{
    Group* g = findGroup(group);
    if (!g) {
        m_groups.append(Group{group, {}});
        g = &m_groups.last();
    }
    for (auto& e : g->entries) {
        if (e.first == key) {
            e.second = escapeValue(value);
            return;
        }
    }
    g->entries.append({key, escapeValue(value)});
}

// Removes every entry of the key in the group; a missing group or key changes nothing.
void DesktopEntry::remove(const QString& group, const QString& key)
{
    if (Group* g = findGroup(group))
        g->entries.removeIf([&](const auto& e) { return e.first == key; });
}

QStringList DesktopEntry::groups() const
{
    QStringList names;
    for (const Group& g : m_groups)
        names << g.name;
    return names;
}

// Returns the keys in file order, with comment entries left out.
QStringList DesktopEntry::keys(const QString& group) const
{
    QStringList names;
    if (const Group* g = findGroup(group)) {
        for (const auto& e : g->entries) {
            if (!e.first.isEmpty())
                names << e.first;
        }
    }
    return names;
}

QString DesktopEntry::quoteExecArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString out;
    if (needsQuotes)
        out += u'"';
    for (const QChar c : argument) {
        if (c == u'%')
            out += QStringLiteral("%%");
        else if (needsQuotes && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            out += u'\\' + QString(c);
        else
            out += c;
    }
    if (needsQuotes)
        out += u'"';
    return out;
}

QString DesktopEntry::joinExec(const QStringList& arguments)
{
    QStringList quoted;
    for (const QString& a : arguments)
        quoted << quoteExecArgument(a);
    // Single spaces separate the arguments, and splitExec reads the result back into the same
    // list.
    return quoted.join(u' ');
}

QStringList DesktopEntry::splitExec(const QString& exec)
{
    CommandWords words;
    bool inQuotes = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        // Inside quotes a backslash takes the next character literally; outside quotes it is an
        // ordinary character. "%%" becomes '%' both in and out of quotes.
        if (inQuotes && c == u'\\' && i + 1 < exec.size()) {
            words.append(exec.at(++i));
        } else if (c == u'"') {
            inQuotes = !inQuotes;
            words.quote();
        } else if (!inQuotes && (c == u' ' || c == u'\t')) {
            words.endWord();
        } else if (c == u'%' && i + 1 < exec.size() && exec.at(i + 1) == u'%') {
            words.append(u'%');
            ++i;
        } else {
            words.append(c);
        }
    }
    return words.finish();
}

} // namespace kvr::platform
